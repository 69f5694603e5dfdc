// Faults the browser once had: saving over an archive another program changed, names with
// control characters, an empty directory left by an extraction of nothing, a relative path, and
// a damaged archive that could not be saved at all.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QStatusBar>
#include <functional>

#include "browser/drag_directory.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/files.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using vct::testing::ArchiveBuilder;
using vct::testing::readFile;

// Answers every box with the button whose text is `button` and rejects other dialogs; what each
// box said is kept, with its object name in front. One at a time: the first one made answers.
struct BoxAnswers {
    // The callback holds `this`, so the object must stay where it was made. `button` is captured
    // by value because the parameter is gone when the first box appears.
    explicit BoxAnswers(QString button)
        : answerer(nullptr, [this, button](QWidget* w) {
              auto* box = qobject_cast<QMessageBox*>(w);
              if (!box) {
                  static_cast<QDialog*>(w)->reject();
                  return;
              }
              // `said`, `buttons` and `detail` each get one entry for a box, so the same index in
              // the three lists speaks of the same box.
              said << box->objectName() + ": " + box->text();
              buttons << QStringList();
              for (QAbstractButton* b : box->buttons()) buttons.back() << b->text();
              // Sorted, so that expectations do not depend on the order in which the box lists its
              // buttons.
              buttons.back().sort();
              detail << box->detailedText();
              for (QAbstractButton* b : box->buttons())
                  if (b->text() == button) return b->click();
              // No button has that text: the box is still closed, so the test goes on to its
              // expectations instead of hanging.
              box->reject();
          }) {}
    // The lists are declared before `answerer`, so they exist before it can call back and outlive
    // it.
    QStringList said, detail;
    QList<QStringList> buttons;
    ModalAnswerer answerer;
};

class BrowserFault : public BrowserTest {};

struct ChangeCase {
    // Becomes the end of the test's name, so it may hold only what GoogleTest allows there:
    // letters and digits.
    const char* name;
    bool inPlace;  // cp over it, or mv another file over it
    // In sorted order, as BoxAnswers keeps them.
    QStringList buttons;
};

class SaveOverAChangedArchive : public BrowserFault,
                                public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SaveOverAChangedArchive, IsRefusedAndTheOtherProgramsArchiveKept) {
    const fs::path archive = writeSample("SV.VCT");
    open(archive);
    // A change has to be pending, or there would be nothing to save and nothing to lose.
    select({"SE1.WAV"});
    act("ActionRename", {.text = "SE2.WAV"});
    ASSERT_EQ(names().count("SE2.WAV"), 1);

    const fs::path other = dir / "OTHER.VCT";
    vct::testing::threeMembers().write(other);
    // Copying over the file keeps its inode, so a descriptor opened earlier now reads the other
    // archive's bytes. Renaming puts a new inode at the path, and the earlier descriptor goes on
    // reading the old bytes.
    if (GetParam().inPlace) {
        fs::copy_file(other, archive, fs::copy_options::overwrite_existing);
    } else {
        fs::copy_file(other, dir / "NEW.VCT");
        fs::rename(dir / "NEW.VCT", archive);
    }
    // Read after the change and before the save, so both answers below are compared with what the
    // other program left.
    const std::string theirs = readFile(archive);
    {
        // Has a scope of its own, because the first answerer made is the one that answers: this
        // one must be gone before the "Reload" one is created.
        BoxAnswers cancel("Cancel");
        action("ActionSave")->trigger();
        ASSERT_EQ(cancel.said.size(), 1);
        EXPECT_EQ(cancel.said.front(),
                  "ChangedOnDiskBox: SV.VCT was changed by another program after it was opened.");
        EXPECT_EQ(cancel.buttons.front(), GetParam().buttons);
    }
    // Cancel touches neither side: the other program's file stays as it is, and the rename is
    // still pending.
    EXPECT_EQ(readFile(archive), theirs);
    EXPECT_TRUE(browser.isWindowModified());

    BoxAnswers reload("Reload");
    action("ActionSave")->trigger();
    EXPECT_EQ(readFile(archive), theirs);
    // Reload gives up the rename and shows the three members of the other archive, so the window
    // has nothing left to save.
    EXPECT_EQ(names(), (QStringList{"BG01.BMP", "SE1.WAV", "表.TXT"}));
    EXPECT_FALSE(browser.isWindowModified());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SaveOverAChangedArchive,
    ::testing::Values(
        // Its members' bytes are gone: Save As would write the other archive's bytes.
        ChangeCase{"RewrittenInPlace", true, {"Cancel", "Reload"}},
        ChangeCase{"ReplacedByAnother", false, {"Cancel", "Reload", "Save As…"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same changes made after the window's look, while the archive is written: found when it is
// swapped in, the other program's file kept and the same question asked.
TEST_P(SaveOverAChangedArchive, WhileItIsWrittenIsRefusedToo) {
    const fs::path archive = writeSample("SV.VCT");
    const fs::path other = dir / "OTHER.VCT";
    vct::testing::threeMembers().write(other);
    // The change runs when the new archive is about to take its place, after the check made at the
    // start of the save has passed.
    vct::testing::ChangesAtTheSwap io([&] {
        if (GetParam().inPlace) {
            fs::copy_file(other, archive, fs::copy_options::overwrite_existing);
        } else {
            fs::copy_file(other, dir / "NEW.VCT");
            fs::rename(dir / "NEW.VCT", archive);
        }
    });
    // A browser of its own, since the io is handed over at construction.
    TBrowser saving(nullptr, io);
    saving.show();
    ASSERT_TRUE(saving.openArchive(QString::fromStdString(archive.string())));
    saving.findChild<browser::MemberTable*>("MemberTable")->selectRow(0);
    {
        ModalAnswerer rename(nullptr, [](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("RenameEdit");
            // In a lambda a fatal assertion leaves only the lambda, not the test.
            ASSERT_TRUE(edit);
            edit->setText("RENAMED.TXT");
            static_cast<QDialog*>(w)->accept();
        });
        saving.findChild<QAction*>("ActionRename")->trigger();
    }
    // Confirms that the rename took effect; without a change the save below would not reach the
    // swap.
    ASSERT_TRUE(saving.isWindowModified());
    BoxAnswers cancel("Cancel");
    saving.findChild<QAction*>("ActionSave")->trigger();
    // Unlike in the test above, the change is found by the job that writes, so the question comes
    // only while that job is waited for.
    ASSERT_TRUE(idle(saving));
    ASSERT_EQ(cancel.said.size(), 1);
    EXPECT_EQ(cancel.said.front(),
              "ChangedOnDiskBox: SV.VCT was changed by another program after it was opened.");
    EXPECT_EQ(cancel.buttons.front(), GetParam().buttons);
    // The other program's archive is at the path whole, whichever way it got there.
    EXPECT_EQ(readFile(archive), readFile(other));
    // In the replacing case NEW.VCT was renamed away, so these two names are the whole directory.
    EXPECT_EQ(vct::testing::namesIn(dir.path()), (std::vector<std::string>{"OTHER.VCT", "SV.VCT"}))
        << "no temporary left";
}

TEST_F(BrowserFault, SaveAsAfterTheArchiveWasReplacedWritesTheBytesOpened) {
    const fs::path archive = writeSample("SV.VCT");
    // Read before the file is replaced, as it can no longer be read through the path afterwards.
    const std::string ours = readFile(archive);
    open(archive);
    select({"DATA.BIN"});
    action("ActionRemove")->trigger();
    vct::testing::threeMembers().write(dir / "NEW.VCT");
    // The rename takes away only the name: the file opened before lives on for as long as a
    // descriptor refers to it.
    fs::rename(dir / "NEW.VCT", archive);
    QString proposed;
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        // Two dialogs come one after the other: the warning, answered with "Save As…", and then
        // the file dialog, whose proposal is noted before another name is typed over it.
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Save As…") return b->click();
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(w))
            proposed = dialog->selectedFiles().value(0);
        typeInto(w, {dir / "MINE.VCT"});
    });
    // Has to exist before the save asks for a name. SV.VCT is at the path and SV (2).VCT is taken,
    // so the first free name is SV (3).VCT.
    vct::testing::writeFile(dir / "SV (2).VCT", "taken");
    action("ActionSave")->trigger();
    ASSERT_TRUE(idle(browser));
    // Not the file it warns about: a name no file has beside it.
    EXPECT_EQ(fs::path(proposed.toStdString()).filename(), "SV (3).VCT");
    EXPECT_EQ(names().size(), 7);
    EXPECT_FALSE(browser.isWindowModified());
    EXPECT_EQ(browser.windowTitle(), "MINE.VCT[*] – Quillmere archive browser");
    // The kept members came from the file opened, not from the one now at its path.
    EXPECT_EQ(readFile(dir / "MINE.VCT").substr(0, 20), ours.substr(0, 20));
    // Searched for in the whole file, because removing a member may move the bytes of the others.
    EXPECT_NE(readFile(dir / "MINE.VCT").find(sampleMembers()[1].bytes), std::string::npos);
}

// Whether some installed font has a glyph for each of the symbols, asked of every font in turn.
bool someFontHasTheSymbols() {
    const QFontDatabase::WritingSystem any = QFontDatabase::Any;
    for (const QString& family : QFontDatabase::families(any)) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        // One font must have the three together. Each symbol is U+2400 plus the code of its
        // character: tab 9 gives U+2409, line feed 10 gives U+240A, carriage return 13 gives
        // U+240D.
        if (raw.supportsCharacter(U'\u2409') && raw.supportsCharacter(U'\u240A') &&
            raw.supportsCharacter(U'\u240D'))
            return true;
    }
    return false;
}

// As symbols where a font draws them, as escapes where none would (the fonts installed with the
// package have none of them).
TEST_F(BrowserFault, ControlCharactersInNamesShowAsVisibleSymbols) {
    // The answer depends on the fonts of the machine, so the test finds it out by itself and
    // expects the matching form throughout.
    const bool symbols = someFontHasTheSymbols();
    EXPECT_EQ(browser::drawsControlSymbols(QGuiApplication::font()), symbols);
    const auto shown = [&](const char* withSymbols, const char* withEscapes) {
        return QString::fromUtf8(symbols ? withSymbols : withEscapes);
    };
    // The archive's own name has a tab too, so that the window title is covered as well as the
    // rows.
    const fs::path archive = dir / "S\tV.VCT";
    ArchiveBuilder().member("A\tB", "TXT", "tab").member("C\rD\n", "TXT", "cr lf").write(archive);
    open(archive);
    EXPECT_EQ(names(),
              (QStringList{shown("A␉B.TXT", "A<HT>B.TXT"), shown("C␍D␊.TXT", "C<CR>D<LF>.TXT")}));
    // "[*]" is Qt's placeholder for the mark of a modified window, and windowTitle() returns it as
    // it was set.
    EXPECT_EQ(browser.windowTitle(),
              shown("S␉V.VCT", "S<HT>V.VCT") + "[*] – Quillmere archive browser");
    // The row is looked up by the name it shows, not by the one stored in the archive.
    previewOf(shown("A␉B.TXT", "A<HT>B.TXT"));
    EXPECT_EQ(child<QLabel>("PreviewTitle")->text(), shown("A␉B.TXT", "A<HT>B.TXT") + ", 3 bytes");
    // The filter still matches the name itself.
    child<QLineEdit>("FilterEdit")->setText("*\t*");
    // The pattern holds a real tab, so it finds the first member; the second has a carriage return
    // and a line feed but no tab.
    EXPECT_EQ(names(), (QStringList{shown("A␉B.TXT", "A<HT>B.TXT")}));
}

TEST(VisibleName, GivesEachControlCharacterItsSymbolOrItsEscape) {
    // The cases take in both ends of the range: 0x00 gives U+2400 and 0x1F gives U+241F. 0x7F lies
    // outside that run and has its own symbol, U+2421. The NUL is added as a QChar, since inside a
    // literal it would end the string.
    const struct {
        QString name, symbols, escapes;
    } cases[] = {
        {"PLAIN.TXT", "PLAIN.TXT", "PLAIN.TXT"},
        {QString::fromUtf8("A\x01\x1F\x7F.TXT"), QString::fromUtf8("A␁␟␡.TXT"),
         "A<SOH><US><DEL>.TXT"},
        {QString(QChar(0)) + "\x1B", QString::fromUtf8("␀␛"), "<NUL><ESC>"},
        {QString::fromUtf8("表紙\r"), QString::fromUtf8("表紙␍"), QString::fromUtf8("表紙<CR>")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browser::visibleName(c.name, true), c.symbols) << c.name.toStdString();
        EXPECT_EQ(browser::visibleName(c.name, false), c.escapes) << c.name.toStdString();
    }
}

TEST_F(BrowserFault, ExtractingOnlyUnreadableMembersCreatesNoDirectory) {
    const fs::path archive = dir / "LOST.VCT";
    ArchiveBuilder().member("OK", "TXT", "fine").member("LOST", "DAT", "", 9000, 5).write(archive);
    open(archive);
    // OK.TXT could be extracted but is not chosen, so nothing is left to write.
    select({"LOST.DAT"});
    const QStringList said = act("ActionExtractSelected", {.out = dir / "out"});
    EXPECT_EQ(said.join("|"),
              "Nothing is extracted: no chosen member can be read and written as a file.\n"
              "LOST.DAT");
    EXPECT_FALSE(fs::exists(dir / "out"));
    // The directory that would be proposed for LOST.VCT must not appear either.
    EXPECT_FALSE(fs::exists(dir / "LOST"));
}

TEST_F(BrowserFault, ARelativePathProposesAnAbsoluteDirectory) {
    writeSample();
    const fs::path before = fs::current_path();
    // The working directory belongs to the process, so it is changed just for the opening and put
    // back at once.
    fs::current_path(dir.path());
    open("SAMPLE.VCT");
    fs::current_path(before);  // what is extracted must not depend on where the program started
    QString proposed;
    act("ActionExtractAll", {.proposed = &proposed});
    // Had the path been kept relative, the proposal would now be resolved against `before` and
    // miss the archive's directory.
    EXPECT_EQ(proposed, path("SAMPLE"));
    EXPECT_EQ(vct::testing::namesIn(dir / "SAMPLE").size(), sampleMembers().size());
}

TEST_F(BrowserFault, SaveOfADamagedArchiveNamesEveryMemberThatCannotGoInAndMayLeaveThemOut) {
    const fs::path archive = dir / "DAMAGED.VCT";
    // The bad members lie on either side of the archive's bytes: LOST1 starts at 9000, past the
    // end, and LOST2 at -4, before the start. Both must be named, not just the first one met.
    ArchiveBuilder()
        .member("LOST1", "DAT", "", 9000, 5)
        .member("OK", "TXT", "kept")
        .member("LOST2", "DAT", "", -4, 5)
        .write(archive);
    open(archive);
    select({"OK.TXT"});
    // Gives the save something to do; the member renamed is the one that can be kept.
    act("ActionRename", {.text = "OK2.TXT"});
    const std::string before = readFile(archive);
    const QString said =
        "UnsavableMembersBox: 2 members cannot go into the archive: their bytes lie outside the "
        "archive they come from.";
    {
        BoxAnswers cancel("Cancel");
        action("ActionSave")->trigger();
        // Compared as whole lists, so a second box would fail the test too.
        EXPECT_EQ(cancel.said, QStringList{said});
        EXPECT_EQ(cancel.detail, QStringList{"LOST1.DAT\nLOST2.DAT"});
    }
    // Cancel leaves the damaged archive byte for byte as it was, with no temporary beside it.
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(vct::testing::namesIn(dir.path()), (std::vector<std::string>{"DAMAGED.VCT"}));

    BoxAnswers leave("Leave Them Out");
    action("ActionSave")->trigger();
    ASSERT_TRUE(idle(browser));
    EXPECT_EQ(leave.said, QStringList{said});
    // After the save the window shows what was written, so the two members left out are gone from
    // it as well.
    EXPECT_EQ(names(), (QStringList{"OK2.TXT"}));
    EXPECT_FALSE(browser.isWindowModified());
    EXPECT_TRUE(child<QStatusBar>("StatusBar")->currentMessage().startsWith("Saved 1 member"));
}

struct SweepCase {
    const char* name;
    // Sets up whatever stands at `dir` before the sweep. A descriptor whose lock must last through
    // the sweep goes into `held`, which the test closes at the end.
    std::function<void(const fs::path& dir, std::vector<int>& held)> make;
    bool removed;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.name;
}

class DragSweep : public ::testing::TestWithParam<SweepCase> {};

// A drag directory of a process that ended is one whose lock file nobody holds.
TEST_P(DragSweep, RemovesOnlyDirectoriesWhoseOwnerEnded) {
    vct::testing::TempDir tmp;
    // Has the form of a drag directory's name, so that the sweep considers it and the lock alone
    // decides.
    const fs::path dir = tmp / "Quillmere-abc123";
    std::vector<int> held;
    GetParam().make(dir, held);
    // Made before the sweep, which so meets a directory in use by this very process as well as the
    // case's own.
    const auto own = browser::DragDirectory::create(QString::fromStdString(tmp.path().string()));
    ASSERT_TRUE(own);
    // sweep() returns how many directories it removed; the one in use must not be among them.
    EXPECT_EQ(browser::DragDirectory::sweep(QString::fromStdString(tmp.path().string())),
              GetParam().removed ? 1 : 0);
    // symlink_status looks at the entry itself. Plain exists() would follow the link of the "Link"
    // case and tell about its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(dir)), !GetParam().removed);
    EXPECT_TRUE(fs::exists(own->path().toStdString() + "/.lock"));
    for (const int fd : held) ::close(fd);
}

// Builds a drag directory with a file in it and a lock file, held or not. Without `hold` the lock
// file remains but nobody has it locked, as after a crash.
void withLock(const fs::path& dir, std::vector<int>& held, bool hold) {
    fs::create_directories(dir / "1");
    vct::testing::writeFile(dir / "1" / "BIG.DAT", "left by a crash");
    const int fd = ::open((dir / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (!hold) {
        ::close(fd);
        return;
    }
    // A flock lock belongs to the open file description, so the sweep, which opens the file anew,
    // is refused even within this process. That is how one process can play the running owner.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    held.push_back(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, DragSweep,
    ::testing::Values(SweepCase{"Ended", [](auto& d, auto& h) { withLock(d, h, false); }, true},
                      SweepCase{"Running", [](auto& d, auto& h) { withLock(d, h, true); }, false},
                      SweepCase{"NoLock",
                                [](auto& d, auto&) {
                                    // Without a lock file nothing shows that the owner has ended,
                                    // so the directory stays.
                                    fs::create_directories(d / "1");
                                    vct::testing::writeFile(d / "1" / "X.DAT", "x");
                                },
                                false},
                      SweepCase{"Link",
                                [](auto& d, auto& h) {
                                    // The link leads to a directory that looks just like the
                                    // "Ended" one, so a sweep that followed it would take it for
                                    // removable. Being a link is what keeps it.
                                    withLock(d.parent_path() / "elsewhere", h, false);
                                    fs::create_directory_symlink(d.parent_path() / "elsewhere", d);
                                },
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uitest
