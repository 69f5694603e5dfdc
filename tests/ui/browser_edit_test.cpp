// Editing an archive in the browser: replace, add, remove and rename members, names checked as
// create checks them, Undo, and saving what the command line then reads back.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QUrl>

#include "browser/rename_dialog.h"
#include "browser/save.h"
#include "browser/texts.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"
#include "support/files.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using browser::MemberModel;
using vct::testing::ArchiveBuilder;
using vct::testing::Files;
using vct::testing::filesIn;
using vct::testing::readFile;
using vct::testing::writeFile;

// One row of the long listing, its fields in the order of the columns. The defaulted comparison
// lets whole listings be compared as vectors, so a wrong order fails as well as a wrong value.
struct Listed {
    qint64 offset, size;
    QString name;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Listed. Without it a failed comparison prints the raw bytes of the struct.
void PrintTo(const Listed& l, std::ostream* os) {
    *os << l.offset << " " << l.size << " " << l.name.toStdString();
}

// Runs the command line program to its end and hands back standard output followed by standard
// error in one string, so that a failed expectation can print what went wrong. The exit code goes
// out through `status`.
QString cli(const QStringList& args, int& status) {
    QProcess process;
    process.start(QStringLiteral(QUILLMERE_CLI_PROGRAM), args);
    // Has to come before the exit code and the output are read: start() returns at once, and
    // neither is complete until the process has ended.
    process.waitForFinished(PatienceMs);
    status = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// What `quillmere-cli list --long` says of an archive.
std::vector<Listed> listLong(const fs::path& archive) {
    int status = -1;
    const QString out = cli({"list", "--long", QString::fromStdString(archive.string())}, status);
    EXPECT_EQ(status, 0) << out.toStdString();
    std::vector<Listed> listed;
    // Offset, size, exactly two spaces, then the rest of the line as the name, so a name's own
    // spaces are kept. "  340  15  README.TXT" gives 340, 15 and README.TXT.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\s+(\\d+)  (.*)$"));
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty parts were dropped in the split, so the last line is the totals and not what follows
    // the final newline. The check is needed because removeLast() may not be called on an empty
    // list.
    if (!lines.isEmpty()) lines.removeLast();  // the totals
    for (const QString& l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
        // return. A line that does not match still adds a row of 0, 0 and an empty name, which the
        // caller's comparison then shows too.
        EXPECT_TRUE(m.hasMatch()) << l.toStdString();
        listed.push_back({m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3)});
    }
    return listed;
}

// Adds to the browser fixture what the editing tests share: files to put into an archive, and the
// size column beside the names.
class BrowserEdit : public BrowserTest {
protected:
    // Writes the file under "in", apart from the archives and from the "out" folders whose whole
    // contents are compared. A second call with the same name overwrites the first file.
    fs::path file(const std::string& name, const std::string& bytes) {
        fs::create_directories(dir / "in");
        writeFile(dir / "in" / name, bytes);
        return dir / "in" / name;
    }
    // The sizes as the table shows them, as text and in row order. Tests that need the number of
    // bytes read the column's SortRole instead.
    QStringList sizes() { return column(MemberModel::SizeColumn); }
};

// Makes the four kinds of edit in one session, saves once, then works out the whole layout by hand
// and compares it with what the separate command line program lists and extracts.
TEST_F(BrowserEdit, ReplaceAddRemoveRenameAndSaveGiveWhatTheCommandLineReads) {
    const fs::path archive = writeSample();
    // Taken before the window opens the file, for the comparison after the save: the 20 bytes in
    // front of the first record must come through unchanged although the number of members does
    // not.
    const std::string oldHeader = readFile(archive).substr(0, 20);
    open(archive);
    select({"README.TXT"});
    EXPECT_TRUE(
        act("ActionReplace", {.files = {file("any name.txt", "replaced bytes\n")}}).isEmpty());
    EXPECT_TRUE(act("ActionAdd",
                    {.files = {file("NEW1.DAT", "new one"), file("新規.TXT", cp932("新しい"))}})
                    .isEmpty());
    // Selection decides what the next action works on, so each select() has to come right before
    // its action. Adding files moves the selection to what was added.
    select({"DATA.BIN"});
    action("ActionRemove")->trigger();
    select({"BG01.BMP"});
    EXPECT_TRUE(act("ActionRename", {.text = "BG99.BMP"}).isEmpty());
    EXPECT_TRUE(browser.isWindowModified());
    EXPECT_TRUE(act("ActionSave").isEmpty());
    EXPECT_FALSE(browser.isWindowModified());

    Files expected;
    std::vector<Listed> order;
    // The eight of the sample less one removed and two added make nine, so the first member's
    // bytes start at 20 + 10 * 32 = 340.
    qint64 offset = 20 + 10 * 32;  // nine members and the terminator
    // Notes one member both for the listing and for the extracted files, and moves the offset on
    // by its size. It must be called in directory order, since each member is expected to start
    // where the one before it ends.
    const auto expect = [&](const QString& name, const std::string& bytes) {
        expected[name.toStdString()] = bytes;
        order.push_back({offset, qint64(bytes.size()), name});
        offset += qint64(bytes.size());
    };
    // Walks the sample in its own order because edits keep places: the removed member leaves no
    // gap, the renamed and the replaced one stay where they were, and added members follow at the
    // end.
    for (const SampleMember& m : sampleMembers()) {
        const QString name = QString::fromStdString(m.name);
        if (name == "DATA.BIN") continue;
        // A replaced member keeps its own name. The file it was replaced from is called "any
        // name.txt", and that name must turn up nowhere.
        expect(name == "BG01.BMP" ? "BG99.BMP" : name,
               name == "README.TXT" ? "replaced bytes\n" : m.bytes);
    }
    expect("NEW1.DAT", "new one");
    expect("新規.TXT", cp932("新しい"));
    EXPECT_EQ(listLong(archive), order);
    int status = -1;
    const QString out = cli({"extract", "-q", "-o", QString::fromStdString((dir / "out").string()),
                             QString::fromStdString(archive.string())},
                            status);
    EXPECT_EQ(status, 0) << out.toStdString();
    // Compares the folder as a whole, so a file too many, such as the removed DATA.BIN or the old
    // BG01.BMP, fails as surely as a missing one.
    EXPECT_EQ(filesIn(dir / "out"), expected);
    EXPECT_EQ(readFile(archive).substr(0, 20), oldHeader);
    // The window shows the saved archive, with nothing to undo.
    EXPECT_EQ(names().size(), 9);
    EXPECT_FALSE(action("ActionUndo")->isEnabled());
}

// The field is 5 + 15 + 3 + 1 = 24 bytes. The explicit length 5 is needed because a string made
// from the bare literal would end at the NUL and lose "CD".
TEST_F(BrowserEdit, KeptMembersKeepTheirRawNameFields) {
    // "AB", a NUL that cuts the name short, "CD" and spaces; extension, and byte 23 set.
    std::string field = std::string("AB\0CD", 5) + std::string(15, ' ') + "TXT" + "\x7F";
    const fs::path archive = dir / "RAW.VCT";
    // Two records and the terminator put the first data byte at 20 + 3 * 32 = 116, and the raw
    // record is pointed there for 4 bytes. The builder is given no bytes for it, so they are
    // patched in below.
    ArchiveBuilder().rawRecord(field, 20 + 3 * 32, 4).member("OTHER", "DAT", "data").write(archive);
    std::string bytes = readFile(archive);
    bytes += "abcd";  // the raw record's bytes, after the other member's
    bytes.replace(20 + 3 * 32, 8, "abcddata");
    writeFile(archive, bytes);
    open(archive);
    // The name shown ends at the NUL, without "CD" and without the extension. That is why the
    // shown name could not serve to rebuild the field when saving.
    ASSERT_EQ(names(), (QStringList{"AB", "OTHER.DAT"}));
    EXPECT_TRUE(act("ActionAdd", {.files = {file("ADDED.TXT", "added")}}).isEmpty());
    EXPECT_TRUE(act("ActionSave").isEmpty());
    const std::string saved = readFile(archive);
    // The 24 bytes after the header are the first record's name field. They must match in full,
    // with the bytes behind the NUL and the last one, which no name in the window reveals.
    EXPECT_EQ(saved.substr(20, 24), field);
    EXPECT_EQ(names(), (QStringList{"AB", "OTHER.DAT", "ADDED.TXT"}));
}

// A name to type in the rename dialog and the reason that must come back. Both are UTF-8, and the
// test converts them with fromUtf8.
struct NameCase {
    const char* name;
    const char* why;  // the refusal's reason
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

// Takes everything from BrowserEdit and adds the parameter, so each name is tried on a freshly set
// up fixture.
class BrowserRename : public BrowserEdit, public ::testing::WithParamInterface<NameCase> {};

TEST_P(BrowserRename, RefusesWhatCreateRefusesAndChangesNothing) {
    open(writeSample());
    const QStringList before = names();
    select({"README.TXT"});
    const QStringList said = act("ActionRename", {.text = QString::fromUtf8(GetParam().name)});
    // ASSERT, because front() below may not be called on an empty list. Exactly one message is
    // allowed: a refusal must not be followed by a second box.
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.front(),
              QString("Rename refused: %1: %2")
                  .arg(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().why)));
    // A refused rename has to leave no trace: neither a changed row nor a window that would ask
    // about saving when it is closed.
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(browser.isWindowModified());
}

// The first stem is 20 bytes, one over the limit of 19. NOEXTENSION has no dot at all and
// LONG.TEXT has four bytes after it, and both get the same reason. The Hangul name has the right
// shape but no bytes in code page 932.
INSTANTIATE_TEST_SUITE_P(
    Names, BrowserRename,
    ::testing::Values(NameCase{"A_NAME_OF_TWENTY_BYT.TXT",
                               "name has more than 19 bytes before its last dot"},
                      NameCase{"NOEXTENSION", "name needs exactly 3 bytes after its last dot"},
                      NameCase{"LONG.TEXT", "name needs exactly 3 bytes after its last dot"},
                      NameCase{"AB .TXT", "name has a space just before its last dot"},
                      NameCase{"A:B.TXT", "name holds a \\, / or :"},
                      NameCase{"한글.TXT", "name cannot be written in code page 932"}));

// The stem is selected, the name is checked as it is typed with the reason and the stem's bytes
// shown, and OK waits for a name that can go in: what was typed is never thrown away.
TEST(RenameDialog, ChecksTheNameAsItIsTyped) {
    // The check passed in refuses names of more than 12 characters, whatever their stem. The
    // dialog is thus seen to follow the answer it is given: A_LONGER_NAME has a stem of 13 bytes,
    // within 19, and is refused all the same.
    browser::RenameDialog dialog("BG01.BMP", [](const QString& name) {
        browser::Refusal r;
        if (name.size() > 12)
            r = {vct::Problem::RefusedName, vct::NameProblem::StemTooLong, 0, name};
        return r;
    });
    auto* edit = dialog.findChild<QLineEdit*>("RenameEdit");
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Typing straight away replaces the stem and leaves ".BMP" standing, so the extension survives
    // an ordinary rename.
    EXPECT_EQ(edit->selectedText(), "BG01");
    EXPECT_EQ(dialog.findChild<QLabel*>("RenameBytes")->text(), "4 of 19 bytes before the dot");
    EXPECT_TRUE(ok->isEnabled());
    edit->setText("A_LONGER_NAME.BMP");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>("RenameWhy")->text(),
              "A_LONGER_NAME.BMP: name has more than 19 bytes before its last dot");
    // The count follows the text even while the name is refused: 13 bytes for A_LONGER_NAME, after
    // 4 for BG01.
    EXPECT_EQ(dialog.findChild<QLabel*>("RenameBytes")->text(), "13 of 19 bytes before the dot");
    edit->setText("SHORT.BMP");
    EXPECT_TRUE(ok->isEnabled());
    // The reason must go as soon as the name is good again, or it would stand beside an enabled
    // OK.
    EXPECT_EQ(dialog.findChild<QLabel*>("RenameWhy")->text(), "");
}

// The names of the selected rows, sorted, because the selection model does not promise them in
// table order. Whoever compares with this must sort the expected names as well.
QStringList selectedNames(browser::MemberTable* table) {
    QStringList names;
    for (const QModelIndex& i : table->selectionModel()->selectedRows(MemberModel::NameColumn))
        names << i.data().toString();
    std::sort(names.begin(), names.end());
    return names;
}

// One way of answering the two awkward files, with what must follow from it. `clash` is also the
// text of the button to press and the name of the test.
struct AddRow {
    const char* clash;               // the answer to "SE1.WAV is there"
    const char* renamedTo;           // typed for the long name; empty gives the rename up
    std::vector<const char*> added;  // the rows after the archive's own, in order
    int boxes;  // the clash question, a rename given up, the box of what is left out
    // Whether SE1.WAV shows another size afterwards. It keeps its row either way and is never
    // among `added`.
    bool se1Replaced;
};
void PrintTo(const AddRow& r, std::ostream* os) {
    *os << r.clash;
}

class BrowserAdd : public BrowserEdit, public ::testing::WithParamInterface<AddRow> {};

// Five files, one of a member's name and one whose name no record holds: the good ones go in
// however the other two are answered, the clash asks Replace or Skip, the long name is offered a
// rename, and what is left out is said in one box. What was added is selected.
TEST_P(BrowserAdd, TakesEveryFileThatCanGoIn) {
    const AddRow& row = GetParam();
    open(writeSample());
    const QStringList before = names();
    // The row is looked up before the edit and used again after it, which holds because a replaced
    // member stays in place and new ones go behind the old.
    const int se1 = int(before.indexOf("SE1.WAV"));
    const QString se1Size = sizes()[se1];
    const QStringList said =
        act("ActionAdd",
            {.files = {file("ONE.TXT", "1"), file("SE1.WAV", "new bytes"), file("TWO.TXT", "2"),
                       file("A_NAME_OF_TWENTY_BYT.WAV", "long"), file("THREE.TXT", "3")},
             .text = QString::fromUtf8(row.renamedTo),
             .existing = {row.clash}});
    // Skipping and renaming gives two boxes, the clash and what is left out. Replacing and giving
    // up the rename gives three, with the refused name in between. ASSERT guards the said[0] and
    // back() that follow.
    ASSERT_EQ(said.size(), row.boxes) << said.join("|").toStdString();
    EXPECT_EQ(said[0], "A member named SE1.WAV is in the archive already.");
    QStringList added;
    for (const char* name : row.added) added << QString::fromUtf8(name);
    // Checks order as well as content: SHORTER.WAV stands between TWO.TXT and THREE.TXT, where the
    // file with the long name stood among those chosen.
    EXPECT_EQ(names(), before + added);
    EXPECT_EQ(sizes()[se1] != se1Size, row.se1Replaced);
    EXPECT_TRUE(said.back().startsWith("These files are not added:\n"))
        << said.back().toStdString();
    // Sorted only now, after the rows were compared in their real order, to match what
    // selectedNames() returns.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(selectedNames(table()), added);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BrowserAdd,
    ::testing::Values(
        AddRow{"Skip", "SHORTER.WAV", {"ONE.TXT", "TWO.TXT", "SHORTER.WAV", "THREE.TXT"}, 2, false},
        AddRow{"Replace", "", {"ONE.TXT", "TWO.TXT", "THREE.TXT"}, 3, true}),
    [](const auto& info) { return std::string(info.param.clash); });

// After Delete the next member is selected; a member renamed out of the filter's reach is said.
TEST_F(BrowserEdit, TheUserKeepsTheirPlaceThroughDeleteAndRename) {
    open(writeSample());
    const QStringList all = names();
    select({all[2], all[3]});
    action("ActionRemove")->trigger();
    // With rows 2 and 3 gone, the former row 4 has moved up to row 2 and takes the selection.
    EXPECT_EQ(selectedNames(table()), QStringList{all[4]});
    child<QLineEdit>("FilterEdit")->setText("*.TXT");
    const QString text = names().front();
    select({text});
    // The new name no longer fits *.TXT, so the row vanishes from the filtered table. The status
    // line is where the user learns that the member still exists.
    act("ActionRename", {.text = "RENAMED.DAT"});
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(),
              text + " is renamed RENAMED.DAT, which the filter hides.");
}

// File ▸ New Archive makes an archive of the kind chosen with no member, opened to be filled;
// Check says what the members as they stand would give; Reload reads the archive again.
TEST_F(BrowserEdit, NewArchiveCheckAndReload) {
    const fs::path made = dir / "MADE.VCT";
    {
        // One answerer serves both dialogs, told apart by type: the input dialog asks for the
        // kind, and the other one is given the path. Its block ends before act() is used below.
        ModalAnswerer answerer(nullptr, [&](QWidget* w) {
            if (auto* input = qobject_cast<QInputDialog*>(w)) {
                // Takes the second kind on offer, not the first, so that a choice which is ignored
                // shows in the header bytes checked below.
                input->setTextValue(input->comboBoxItems().value(1));
                return input->accept();
            }
            typeInto(w, {made});
        });
        action("ActionNewArchive")->trigger();
    }
    // ASSERT, since the next line goes through the pointer.
    ASSERT_NE(browser.session(), nullptr);
    EXPECT_EQ(browser.session()->path().toStdString(), made.string());
    EXPECT_EQ(names(), QStringList());
    // The length 4 is given because the literal holds NULs; without it the expected string would
    // end after two bytes.
    EXPECT_EQ(vct::testing::readFile(made).substr(0, 4), std::string("\x01\x42\x00\x00", 4));
    act("ActionAdd", {.files = {file("ONE.TXT", "1")}});
    // ONE.TXT has been added but not saved, so the check has to work on the edited members and not
    // on the file on disk, which still has none.
    QStringList said = act("ActionCheck");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("Every member can be extracted as it stands."))
        << said[0].toStdString();
    action("ActionSave")->trigger();
    // Reload must not start until the save has ended, or it could read the archive as it was
    // before.
    ASSERT_TRUE(idle(browser));
    action("ActionReload")->trigger();
    EXPECT_EQ(names(), QStringList{"ONE.TXT"});
}

// README.TXT to TITLE.PNG is a well-formed name, so what is refused here is the clash with another
// member and not the name itself.
TEST_F(BrowserEdit, ANameOfAnotherMemberIsRefused) {
    open(writeSample());
    select({"README.TXT"});
    const QStringList said = act("ActionRename", {.text = "TITLE.PNG"});
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.front(),
              "Rename refused: TITLE.PNG: a member of that name is in the archive already.");
    // Adding a file of that name asks; skipped, it is said to be left out.
    const QStringList adding = act("ActionAdd", {.files = {file("TITLE.PNG", "other")}});
    ASSERT_EQ(adding.size(), 2);
    EXPECT_EQ(adding[0], "A member named TITLE.PNG is in the archive already.");
    // With the one chosen file left out, the box opens with "No file is added." and not with the
    // heading used when other files went in.
    EXPECT_EQ(adding[1],
              "No file is added.\nTITLE.PNG: a member of that name is in the archive already.");
    EXPECT_EQ(names().size(), 8);
}

TEST_F(BrowserEdit, EditedRowsAreMarkedAndEachChangeIsUndone) {
    open(writeSample());
    const QStringList names0 = names(), sizes0 = sizes();
    // An edit and the row it should mark. `marked` is null for the removal, which leaves no row of
    // its own to mark.
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* marked;  // the row marked as edited afterwards, if any
    };
    const std::vector<Change> changes{
        {"replace",
         [&] {
             select({"SE1.WAV"});
             act("ActionReplace", {.files = {file("x.wav", "RIFF")}});
         },
         "SE1.WAV"},
        {"add", [&] { act("ActionAdd", {.files = {file("ADD.TXT", "added")}}); }, "ADD.TXT"},
        {"remove",
         [&] {
             select({"BGM.OGG", "PHOTO.JPG"});
             action("ActionRemove")->trigger();
         },
         nullptr},
        {"rename",
         [&] {
             select({"TITLE.PNG"});
             act("ActionRename", {.text = "LOGO.PNG"});
         },
         "LOGO.PNG"},
    };
    // Each change is undone before the next is made, so every round starts from the archive as it
    // was opened and a failure belongs to the edit named in the trace.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(browser.isWindowModified());
        // Names and sizes are joined into one list because no single column shows every edit: a
        // replacement changes a size, a rename changes a name.
        EXPECT_NE(names() + sizes(), names0 + sizes0);
        // Goes over all rows, not just the edited one, so that a mark on the wrong row, or one
        // left from an earlier round, fails too.
        for (int r = 0; r < view()->rowCount(); ++r) {
            const QModelIndex name = view()->index(r, MemberModel::NameColumn);
            const bool marked = c.marked && name.data().toString() == QString::fromUtf8(c.marked);
            EXPECT_EQ(name.data(MemberModel::EditedRole).toBool(), marked) << r;
            EXPECT_EQ(name.data(Qt::FontRole).value<QFont>().bold(), marked) << r;
        }
        // A single Undo must take back the whole edit, also the removal of two members at once,
        // and leave neither a further step nor a modified window.
        action("ActionUndo")->trigger();
        EXPECT_EQ(names(), names0);
        EXPECT_EQ(sizes(), sizes0);
        EXPECT_FALSE(browser.isWindowModified());
        EXPECT_FALSE(action("ActionUndo")->isEnabled());
    }
}

// Nothing is saved in this test: preview, type, tooltip and extraction must all take the new bytes
// from the pending edit.
TEST_F(BrowserEdit, AReplacedMemberPreviewsAndExtractsItsNewBytes) {
    open(writeSample());
    select({"DATA.BIN"});
    act("ActionReplace", {.files = {file("notes.txt", "now a text\n")}});
    previewOf("DATA.BIN");
    EXPECT_EQ(child<QPlainTextEdit>("PreviewText")->toPlainText(), "now a text\n");
    // The member is still called DATA.BIN, yet its type is now text.
    EXPECT_EQ(view()->index(rowOf("DATA.BIN"), MemberModel::TypeColumn).data().toString(), "text");
    EXPECT_EQ(
        view()->index(rowOf("DATA.BIN"), MemberModel::NameColumn).data(Qt::ToolTipRole).toString(),
        "Bytes replaced by " + path("in/notes.txt"));
    select({"DATA.BIN"});
    act("ActionExtractSelected", {.out = dir / "out"});
    EXPECT_EQ(filesIn(dir / "out"), (Files{{"DATA.BIN", "now a text\n"}}));
}

TEST_F(BrowserEdit, AFileDroppedOnARowReplacesItAndElsewhereIsAdded) {
    open(writeSample());
    // Plays a drag as Qt delivers it to an item view, to the viewport and in the viewport's
    // coordinates. The events keep a pointer to `mime`, which therefore has to live until both are
    // handled.
    const auto drop = [&](const fs::path& f, QPoint at) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.string()))});
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &dropped);
    };
    const QRect second = table()->visualRect(view()->index(1, 0));
    {
        // Lives for the first drop alone. The second, below the rows, is expected to add the file
        // without a question.
        const ModalAnswerer agree(nullptr, [](QWidget* w) {
            for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
                if (b->text() == "Replace TITLE.PNG") b->click();
        });
        drop(file("picture.png", "not really"), second.center());
    }
    // SortRole gives the size as a number, free of the formatting in the table: "not really" is 10
    // bytes.
    EXPECT_EQ(view()->index(1, MemberModel::SizeColumn).data(MemberModel::SortRole).toLongLong(),
              10);
    EXPECT_EQ(names()[1], "TITLE.PNG");
    // Five pixels above the lower edge of the viewport, which lies below the last row as long as
    // the window is taller than the sample's rows.
    drop(file("EXTRA.TXT", "extra"), QPoint(10, table()->viewport()->height() - 5));
    EXPECT_EQ(names().back(), "EXTRA.TXT");
}

struct LeaveCase {
    const char* answer;  // the button pressed in the box about unsaved changes
    bool closed;
    bool saved;
};

void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.answer;
}

class BrowserLeave : public BrowserEdit, public ::testing::WithParamInterface<LeaveCase> {};

// Removes a member, closes the window and presses one button. The three answers differ in two
// outcomes, whether the file on disk changed and whether the window is gone.
TEST_P(BrowserLeave, ClosingWithUnsavedChangesAsks) {
    const fs::path archive = writeSample();
    const std::string before = readFile(archive);
    open(archive);
    select({"DATA.BIN"});
    action("ActionRemove")->trigger();
    QString asked;
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        asked = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String(GetParam().answer)) b->click();
    });
    // Closed once the save it asked for ended.
    browser.close();
    // Save runs on after close() has returned, so the file and the window may be looked at only
    // once the browser is idle.
    ASSERT_TRUE(idle(browser));
    EXPECT_EQ(asked, "SAMPLE.VCT has changes that are not saved.");
    EXPECT_EQ(readFile(archive) != before, GetParam().saved);
    EXPECT_EQ(browser.isVisible(), !GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(Answers, BrowserLeave,
                         ::testing::Values(LeaveCase{"Cancel", false, false},
                                           LeaveCase{"Discard", true, false},
                                           LeaveCase{"Save", true, true}));

TEST_F(BrowserEdit, OpeningAnotherArchiveWithUnsavedChangesAsksToo) {
    open(writeSample());
    const fs::path other = dir / "OTHER.VCT";
    ArchiveBuilder().member("ONE", "TXT", "1").write(other);
    select({"DATA.BIN"});
    action("ActionRemove")->trigger();
    ModalAnswerer cancel(nullptr, [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("Cancel")) b->click();
    });
    // False tells the caller that the other archive was not opened. The session stays with its 8 -
    // 1 = 7 members and the edit still unsaved.
    EXPECT_FALSE(browser.openArchive(QString::fromStdString(other.string())));
    EXPECT_EQ(names().size(), 7);
    EXPECT_TRUE(browser.isWindowModified());
}

TEST_F(BrowserEdit, SaveAsWritesANewArchiveAndLeavesTheOldOne) {
    const fs::path archive = writeSample();
    const std::string before = readFile(archive);
    open(archive);
    select({"DATA.BIN"});
    action("ActionRemove")->trigger();
    const QStringList said = act("ActionSaveAs", {.files = {dir / "COPY.VCT"}});
    EXPECT_TRUE(said.isEmpty()) << said.join("|").toStdString();
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(listLong(dir / "COPY.VCT").size(), 7u);
    // After Save As the window belongs to the copy, so a later Save would go there and not to the
    // archive first opened.
    EXPECT_EQ(browser.session()->path(), path("COPY.VCT"));
    EXPECT_FALSE(browser.isWindowModified());
}

// The writer under Save and Save As replaces only a regular file: a device, a FIFO, a socket, a
// directory or a link to nothing at the target stays as it was, and nothing is written beside it.
TEST_F(BrowserEdit, SavingReplacesNothingButARegularFile) {
    using vct::testing::Node;
    open(writeSample());
    // The flag by which a save can be told to stop. It stays false here, so each refusal comes
    // from the target itself.
    const std::atomic<bool> stop = false;
    // Kinds of node this machine does not let the test make. They are skipped one by one and
    // reported at the end, so the others are still checked.
    std::vector<std::string> cannot;
    for (const Node node :
         {Node::Directory, Node::Fifo, Node::Socket, Node::Device, Node::DanglingLink}) {
        const fs::path target = dir / "T.VCT";
        // Clears the node of the round before, which a refused save has left in place.
        fs::remove_all(target);
        if (!vct::testing::makeNode(target, node)) {
            cannot.push_back(vct::testing::nameOf(node));
            continue;
        }
        // Listed after the node is made, so the comparison below covers both the node and any
        // temporary file left next to it.
        const auto before = vct::testing::entriesIn(dir.path());
        const vct::CreateResult r = browser::saveArchive(*browser.session(), target, stop);
        EXPECT_EQ(browser::Texts::createResult(r),
                  path("T.VCT") + (node == Node::DanglingLink ? ": a symbolic link to nothing"
                                                              : ": not a regular file"))
            << vct::testing::nameOf(node);
        EXPECT_EQ(vct::testing::entriesIn(dir.path()), before) << vct::testing::nameOf(node);
    }
    if (!cannot.empty()) GTEST_SKIP() << "cannot make a " << cannot.front() << " here";
}

// Saving an archive opened through a link writes through it: the link stays a link.
TEST_F(BrowserEdit, SaveWritesThroughALink) {
    fs::create_directory(dir / "real");
    const fs::path archive = writeSample("real/SAMPLE.VCT");
    // The link's text is relative and is resolved from the folder the link is in, which is `dir`.
    fs::create_symlink("real/SAMPLE.VCT", dir / "LINK.VCT");
    open(dir / "LINK.VCT");
    select({"DATA.BIN"});
    action("ActionRemove")->trigger();
    const QStringList said = act("ActionSave");
    EXPECT_TRUE(said.isEmpty()) << said.join("|").toStdString();
    // Had the save put a regular file in the link's place, read_symlink would throw. The text must
    // also be the same relative path as before.
    EXPECT_EQ(fs::read_symlink(dir / "LINK.VCT"), "real/SAMPLE.VCT");
    EXPECT_EQ(listLong(archive).size(), 7u);
    // The archive is rewritten in the folder it really lies in, and nothing but the archive may
    // remain there.
    EXPECT_EQ(vct::testing::namesIn(dir / "real"), std::vector<std::string>{"SAMPLE.VCT"});
}

}  // namespace
}  // namespace uitest
