// Taking members out: the chosen ones or all, into the proposed or a chosen directory, through
// the core's member writer, on a thread that can be stopped between members; and dragging rows
// out as files.
#include <QAbstractButton>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QUrl>
#include <chrono>
#include <thread>

#include "browser/texts.h"
#include "browser_fixture.h"
#include "common/translations.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "vct/archive_creator.h"
#include "vct/io.h"

namespace uitest {
namespace {

using vct::testing::ArchiveBuilder;
using vct::testing::Files;
using vct::testing::filesIn;

// Builds the content an extraction is expected to leave, keyed by file name, so that one
// comparison with filesIn() checks names and bytes together. An empty `only` means no filter, not
// no members; a name in it that the sample lacks adds nothing and raises no error.
Files sampleFiles(const QStringList& only = {}) {
    Files files;
    for (const SampleMember& m : sampleMembers())
        if (only.isEmpty() || only.contains(QString::fromStdString(m.name)))
            files[m.name] = m.bytes;
    return files;
}

class BrowserExtract : public BrowserTest {};

TEST_F(BrowserExtract, SelectedMembersBecomeByteIdenticalFiles) {
    open(writeSample());
    const QStringList chosen{"TITLE.PNG", "表紙.TXT", "DATA.BIN"};
    select(chosen);
    // act() returns what the browser said while the action ran, so an empty list means no member
    // was reported as left out.
    EXPECT_TRUE(act("ActionExtractSelected", {.out = dir / "out"}).isEmpty());
    // The whole directory is compared, so a member that was not chosen would fail this as surely
    // as a missing one.
    EXPECT_EQ(filesIn(dir / "out"), sampleFiles(chosen));
    EXPECT_TRUE(child<QStatusBar>("StatusBar")->currentMessage().startsWith("Extracted 3 members"));
}

TEST_F(BrowserExtract, AllGoIntoTheProposedDirectoryByDefault) {
    open(writeSample());
    QString proposed;
    // No `out` is given, so the form is accepted with the directory it came up with: SAMPLE.VCT
    // proposes SAMPLE beside the archive.
    act("ActionExtractAll", {.proposed = &proposed});
    EXPECT_EQ(proposed, path("SAMPLE"));
    EXPECT_EQ(filesIn(dir / "SAMPLE"), sampleFiles());
}

TEST_F(BrowserExtract, ReturnInTheDirectoryFieldExtractsInsteadOfBrowsing) {
    open(writeSample());
    int asked = 0;
    // The name is tested first, so `asked` counts the extraction form and nothing else: 1 the
    // first time, 2 if it comes back. Rejecting the other dialogs lets the test end with a failed
    // expectation instead of waiting in a modal loop.
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        if (w->objectName() != "ExtractDialog" || ++asked > 1) {
            static_cast<QDialog*>(w)->reject();  // a directory dialog, or the form came back
            return;
        }
        auto* edit = w->findChild<QLineEdit*>("ExtractDirectory");
        edit->setText(path("typed"));
        // Posted: a file dialog opened by the key must be answered by the next check.
        post([edit] { QTest::keyClick(edit, Qt::Key_Return); });
    });
    action("ActionExtractAll")->trigger();
    // The members are written on another thread, so the files may be compared only after the job
    // has ended.
    ASSERT_TRUE(idle(browser));
    // Has to stop the test here, because the message of the next check calls back(), which needs
    // at least one element.
    ASSERT_FALSE(answerer.seen.empty());
    EXPECT_EQ(answerer.seen.size(), 1u) << answerer.seen.back().className.toStdString();
    EXPECT_EQ(filesIn(dir / "typed"), sampleFiles());
}

TEST_F(BrowserExtract, MembersThatCannotBeWrittenAreLeftOutAndNamed) {
    const auto archive = dir / "DAMAGED.VCT";
    // One good member stands between two bad ones, to show that a bad one does not end the run:
    // A/B has a separator in its name, and LOST claims 5 bytes at 9000, far beyond the end of so
    // small an archive.
    ArchiveBuilder()
        .member("A/B", "TXT", "refused")
        .member("OK", "TXT", "written")
        .member("LOST", "DAT", "", 9000, 5)
        .write(archive);
    open(archive);
    const QStringList said = act("ActionExtractAll", {.out = dir / "out"});
    EXPECT_EQ(filesIn(dir / "out"), (Files{{"OK.TXT", "written"}}));
    // The count comes first, then one line for each member left out, in the order of the archive
    // and with its own reason.
    EXPECT_EQ(said.join("|"),
              "2 members were left out.\n"
              "A/B.TXT is refused: name holds a \\, / or :.\n"
              "LOST.DAT cannot be read: its bytes lie outside the archive.");
}

// The browser extracts through the same service as the command line: the session's edits as
// they stand, a link at a member's name replaced rather than written through, the temporaries
// of ended runs swept.
TEST_F(BrowserExtract, ExtractsTheEditsWithTheRunsRules) {
    open(writeSample());
    vct::testing::writeFile(dir / "new.txt", "replaced bytes\n");
    select({"README.TXT"});
    // Replaced and renamed in the session but not saved, so the archive on disk still holds the
    // old bytes and the old name.
    ASSERT_TRUE(act("ActionReplace", {.files = {dir / "new.txt"}}).isEmpty());
    select({"BG01.BMP"});
    ASSERT_TRUE(act("ActionRename", {.text = "BG99.BMP"}).isEmpty());
    std::filesystem::create_directories(dir / "out");
    vct::testing::writeFile(dir / "target", "not to be written through");
    // Stands at the name of a member about to be extracted; opening it for writing would follow it
    // and overwrite `target`.
    std::filesystem::create_symlink(dir / "target", dir / "out" / "TITLE.PNG");
    // ".qm-1-" has 6 characters and ".tmp" has 4, so filling with TemporaryNameLength - 10 zeros
    // makes the name exactly as long as a temporary's.
    const std::string stale = ".qm-1-" + std::string(vct::TemporaryNameLength - 10, '0') + ".tmp";
    vct::testing::writeFile(dir / "out" / stale, "left by a killed run");
    // TITLE.PNG already exists in `out` as the link, and "Replace" answers the question about it.
    EXPECT_TRUE(act("ActionExtractAll", {.out = dir / "out", .existing = {"Replace"}}).isEmpty());
    Files expected = sampleFiles();
    expected["README.TXT"] = "replaced bytes\n";
    // Copied before the old key is erased. at() throws if the sample no longer has BG01.BMP, where
    // [] would quietly expect an empty file.
    expected["BG99.BMP"] = expected.at("BG01.BMP");
    expected.erase("BG01.BMP");
    EXPECT_EQ(filesIn(dir / "out"), expected);
    EXPECT_EQ(vct::testing::readFile(dir / "target"), "not to be written through");
}

TEST_F(BrowserExtract, AFailedWriteEndsTheExtractionAndSaysWhere) {
    open(writeSample());
    // A directory holding a file stands where the third member's file goes.
    std::filesystem::create_directories(dir / "out" / "PHOTO.JPG");
    // The file inside keeps the directory from being removed as an empty one to make room for the
    // member.
    vct::testing::writeFile(dir / "out" / "PHOTO.JPG" / "keep", "kept");
    const QString said = act("ActionExtractAll", {.out = dir / "out"}).join("|");
    // Only the start is compared, since the reason after the colon comes from the system.
    EXPECT_TRUE(said.startsWith("Extraction ended after 2 members.\n" + path("out/PHOTO.JPG") +
                                " cannot be written: "))
        << said.toStdString();
    EXPECT_EQ(vct::testing::readFile(dir / "out" / "PHOTO.JPG" / "keep"), "kept");
    // The two members written before the failure stay, the later ones are not tried, and no
    // temporary remains beside them.
    EXPECT_EQ(vct::testing::namesIn(dir / "out"),
              (std::vector<std::string>{"BG01.BMP", "PHOTO.JPG", "TITLE.PNG"}));
}

TEST_F(BrowserExtract, ADirectoryThatCannotBeCreatedStopsItBeforeTheFirstMember) {
    open(writeSample());
    // Neither level exists. Only the last one would be created, so the missing parent `two` makes
    // it fail.
    const QStringList said = act("ActionExtractAll", {.out = dir / "two" / "levels"});
    EXPECT_EQ(said.join("|"), "Nothing is extracted.\nThe directory " + path("two/levels") +
                                  " cannot be created: No such file or directory");
    // The parent is not made on the way either, so a mistyped path leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "two"));
}

// Creating each member's file takes a while, so that the user can press Stop in the middle.
class SlowIo : public vct::Io {
public:
    // Sleeps in the calling thread before the real call. With one file created for each of 60
    // members that is at least 60 × 20 ms = 1.2 s, long enough to act in the middle; on the
    // window's own thread it would hold up the events the tests count.
    int openat(int dirFd, const char* name, int flags, mode_t mode) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return vct::Io::openat(dirFd, name, flags, mode);
    }
};

TEST(BrowserStop, StopEndsTheExtractionBetweenMembersAndTheWindowAnswersMeanwhile) {
    vct::testing::TempDir dir;
    ArchiveBuilder builder;
    Files members;
    // The stems run from M100 to M159, so they have equal length and sort in the order they are
    // added. Neighbours are filled with different letters (i = 0 gives 'a', i = 27 gives 'b'), so
    // bytes written under the wrong name would be noticed.
    for (int i = 0; i < 60; ++i) {
        const std::string stem = "M" + std::to_string(100 + i);
        const std::string bytes(1000, char('a' + i % 26));
        builder.member(stem, "DAT", bytes);
        members[stem + ".DAT"] = bytes;
    }
    builder.write(dir / "SLOW.VCT");
    // Declared before the browser, which uses it and is destroyed first.
    SlowIo io;
    TBrowser browser(nullptr, io);
    browser.show();
    ASSERT_TRUE(browser.openArchive(QString::fromStdString((dir / "SLOW.VCT").string())));
    int ticks = 0;
    QTimer ticker;
    // Runs in this thread's event loop, so it counts only while the window is free to handle
    // events.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // Stopped as a user does: once the progress dialog has shown up, with its button.
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        // Comes after the extraction form below: the same answerer first accepts the form and then
        // meets the progress dialog.
        if (qobject_cast<QProgressDialog*>(w)) {
            w->findChild<QPushButton*>()->click();
            return;
        }
        w->findChild<QLineEdit*>("ExtractDirectory")
            ->setText(QString::fromStdString((dir / "out").string()));
        static_cast<QDialog*>(w)->accept();
    });
    browser.findChild<QAction*>("ActionExtractAll")->trigger();
    ASSERT_TRUE(idle(browser));
    const Files written = filesIn(dir / "out");
    // How many members get written depends on timing, so the bounds are checked: at least one and
    // fewer than 60. The status text is then compared with the number really found.
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), members.size());
    // A stop must not cut a member short: each file that exists holds its full 1000 bytes. at()
    // throws for a name that is no member's.
    for (const auto& [name, bytes] : written) EXPECT_EQ(bytes, members.at(name)) << name;
    EXPECT_GT(ticks, 2);  // the window went on handling events while members were written
    const QString said = browser.findChild<QStatusBar*>("StatusBar")->currentMessage();
    EXPECT_EQ(said, QString("Stopped after %1 of 60 members.").arg(written.size()));
}

// A browser on 60 small members whose files take a while to create.
class SlowBrowser : public ::testing::Test {
protected:
    SlowBrowser() : browser(nullptr, io) {
        ArchiveBuilder builder;
        for (int i = 0; i < 60; ++i) builder.member("M" + std::to_string(100 + i), "DAT", "bytes");
        builder.write(dir / "SLOW.VCT");
        browser.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function with a
        // value and does not compile in a constructor.
        EXPECT_TRUE(browser.openArchive(QString::fromStdString((dir / "SLOW.VCT").string())));
    }
    // The order of these three matters: the browser is built last from the other two and destroyed
    // first, while its io and the archive's directory still exist.
    vct::testing::TempDir dir;
    SlowIo io;
    TBrowser browser;
};

TEST_F(SlowBrowser, ClosingDuringAJobStopsItAndClosesOnceItReportedBack) {
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        // Left alone, so that it is close() that ends the job and not the Stop button.
        if (qobject_cast<QProgressDialog*>(w)) return;
        w->findChild<QLineEdit*>("ExtractDirectory")
            ->setText(QString::fromStdString((dir / "out").string()));
        static_cast<QDialog*>(w)->accept();
    });
    browser.findChild<QAction*>("ActionExtractAll")->trigger();
    // trigger() has returned with the job still running; without that, the close below would test
    // nothing.
    ASSERT_TRUE(browser.busy());
    // close() returns false when the window refuses the event. The request is remembered, and the
    // window closes by itself when the job has reported back.
    EXPECT_FALSE(browser.close());  // the member under way is finished first
    EXPECT_TRUE(browser.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isVisible(); }, PatienceMs));
    EXPECT_FALSE(browser.busy());
    // Fewer than 60 files show that the job was cut short rather than waited for to its end.
    EXPECT_LT(filesIn(dir / "out").size(), 60u);
}

TEST_F(SlowBrowser, DraggedFilesAreWrittenOffTheWindowThreadWithProgress) {
    auto* table = browser.findChild<browser::MemberTable*>("MemberTable");
    table->selectAll();
    int ticks = 0;
    QString progress;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        // Looked up on each tick because the dialog may not exist yet or may be hidden; the last
        // text seen while it was visible is kept for the check below.
        if (auto* dialog = browser.findChild<QProgressDialog*>("JobProgress");
            dialog && dialog->isVisible())
            progress = dialog->labelText();
    });
    ticker.start(10);
    // The drag waits for its files; without the button held it is not started when they are
    // ready, and the next drag of the same rows takes them.
    EXPECT_EQ(table->dragMimeData(), nullptr);
    ASSERT_TRUE(idle(browser));
    EXPECT_GT(ticks, 2);  // the window went on handling events while the files were written
    EXPECT_EQ(progress, "Preparing the dragged files");
    EXPECT_EQ(browser.findChild<QStatusBar*>("StatusBar")->currentMessage(),
              "The files are ready: drag the rows again to drop them.");
    // The same selection again, now with its files ready. The caller owns the data returned.
    std::unique_ptr<QMimeData> mime(table->dragMimeData());
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->urls().size(), 60);
}

TEST_F(BrowserExtract, DraggedRowsAreFilesInAPrivateDirectoryRemovedOnClose) {
    open(writeSample());
    select({"README.TXT", "BG01.BMP"});
    EXPECT_EQ(table()->dragMimeData(), nullptr);
    ASSERT_TRUE(idle(browser));
    std::unique_ptr<QMimeData> mime(table()->dragMimeData());
    ASSERT_TRUE(mime);
    Files dragged;
    std::filesystem::path where;
    for (const QUrl& url : mime->urls()) {
        // The files are read back through the URLs, as a drop target would do it.
        const std::filesystem::path file = url.toLocalFile().toStdString();
        where = file.parent_path();
        dragged[file.filename().string()] = vct::testing::readFile(file);
    }
    EXPECT_EQ(dragged, sampleFiles({"README.TXT", "BG01.BMP"}));
    // The files lie two levels deep: `where` holds those of this drag, and its parent is the
    // private directory, which is not the one the archive is in.
    EXPECT_NE(where.parent_path(), dir.path());
    // Masking leaves just the bits of group and others: 0700 gives none, while 0750 would leave
    // 0050 and fail.
    EXPECT_EQ(std::filesystem::status(where.parent_path()).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // Nothing was edited, so the window has no question to ask and closes at once.
    ASSERT_TRUE(browser.close());
    EXPECT_FALSE(std::filesystem::exists(where));
}

// The browser says what the core says, in the user's language: one text for each problem.
class BrowserTexts : public ::testing::Test {
protected:
    // The default locale and the loaded translation belong to the whole process, so later tests
    // would run in Japanese if they were not put back.
    ~BrowserTexts() override { inLocale(before_); }
    static void inLocale(const QLocale& locale) {
        // Set before the translation is loaded, because loadTranslation() is given no locale and
        // has to find the new default.
        QLocale::setDefault(locale);
        loadTranslation();
    }
    // A default-constructed QLocale is a copy of the current default, taken here before a test
    // changes it.
    const QLocale before_;
};

TEST_F(BrowserTexts, AreTheCoresInEveryLanguage) {
    using browser::Texts;
    const vct::Message lost{vct::Stage::WriteMember, vct::Problem::OutsideArchive, 0, "A.VCT",
                            "LOST.DAT"};
    // In the C locale the texts are compared with the core's own functions, so rewording a problem
    // in one place alone fails here.
    inLocale(QLocale::c());
    EXPECT_EQ(Texts::nameProblem(vct::NameProblem::HasSeparator).toStdString(),
              vct::describe(vct::NameProblem::HasSeparator));
    EXPECT_EQ(
        Texts::message(lost).toStdString(),
        "LOST.DAT cannot be read: " + std::string(vct::textOf(vct::Problem::OutsideArchive)) + ".");
    // The core's description starts with two characters that the browser's text does not have,
    // hence substr(2).
    EXPECT_EQ(Texts::createResult({vct::Problem::TooManyMembers}).toStdString(),
              vct::describe(vct::CreateResult{vct::Problem::TooManyMembers}).substr(2));
    // Written out in full here, since a text without a translation would fall back to its source
    // and has to be noticed.
    inLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(Texts::nameProblem(vct::NameProblem::HasSeparator),
              "名前に \\、/ または : が含まれています");
    EXPECT_EQ(Texts::message(lost), "LOST.DAT を読めません: バイトがアーカイブの外にあります。");
    EXPECT_EQ(Texts::createResult({vct::Problem::TooManyMembers}),
              "メンバーが 8,191 個を超えています");
}

}  // namespace
}  // namespace uitest
