// Extracting over files already there asks about each, the folder extracted into is shown on
// request, and a file dropped on a row says what it will do and asks before it replaces.
#include <QAbstractButton>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <filesystem>

#include "browser/drop_hint.h"
#include "browser/show_in_folder.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"
#include "support/files.h"

using browser::MemberModel;

namespace uitest {
namespace {

namespace fs = std::filesystem;
using vct::testing::Files;
using vct::testing::filesIn;
using vct::testing::readFile;
using vct::testing::writeFile;

// Takes what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // From here on QDesktopServices passes file URLs to open(), which it finds by name through the
    // meta-object. The slot's name and Q_OBJECT are therefore both needed.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is global to the process. Left set, it would point to a destroyed object when a
    // later test opens a folder.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// A file manager on a bus of the test's own.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // The URIs of all calls in one list, so its size tells whether a call came in as well as what
    // it asked for.
    QStringList shown;

public slots:
    // Exported on the bus as it stands: a caller has to match its name and both argument types.
    // The second argument is therefore declared, though it is not used.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// The sample's names in directory order, with the old bytes a first run left changed.
const QStringList Order{"BG01.BMP", "TITLE.PNG",  "PHOTO.JPG", "SE1.WAV",
                        "BGM.OGG",  "README.TXT", "表紙.TXT",  "DATA.BIN"};

// One run over existing files: the buttons pressed, and what must have been asked, kept, written
// and said. `what` also names the test, so it has to be unique and made of letters and digits.
struct ExistingCase {
    const char* what;
    QStringList answers;  // buttons pressed, in turn
    QStringList asked;    // the files asked about
    QStringList kept;     // those that keep their old bytes
    bool photoWritten;    // PHOTO.JPG, not there before the run, is written
    const char* status;
};

// Keeps a failure readable by printing the short name instead of the bytes of the whole struct.
void PrintTo(const ExistingCase& c, std::ostream* os) {
    *os << c.what;
}

class BrowserExisting : public BrowserTest, public ::testing::WithParamInterface<ExistingCase> {};

// The first run wrote every member; then each file but PHOTO.JPG got other bytes, and
// PHOTO.JPG went.
TEST_P(BrowserExisting, AsksAboutEachFileAlreadyThere) {
    const ExistingCase& c = GetParam();
    open(writeSample());
    // Into a folder that does not exist yet, so no file can be in the way and no box may appear.
    ASSERT_TRUE(act("ActionExtractAll", {.out = dir / "out"}).isEmpty());
    // "old" differs from what the members hold, so the contents alone tell later which files were
    // written. Removing PHOTO.JPG afterwards leaves seven files to ask about and one that can be
    // written freely.
    for (const QString& name : Order) writeFile(dir / "out" / name.toStdString(), "old");
    fs::remove(dir / "out" / "PHOTO.JPG");
    QStringList asked;
    EXPECT_TRUE(
        act("ActionExtractAll", {.out = dir / "out", .existing = c.answers, .asked = &asked})
            .isEmpty());
    QStringList expectedAsked;
    // The questions are compared as a list: their order has to follow the directory, and none may
    // come after an answer for all.
    for (const QString& name : c.asked) expectedAsked << name + " already exists.";
    EXPECT_EQ(asked, expectedAsked);
    Files expected;
    for (const SampleMember& m : sampleMembers()) {
        const QString name = QString::fromStdString(m.name);
        // PHOTO.JPG is missing from the folder only where the run was stopped before it got that
        // far.
        if (name == "PHOTO.JPG" && !c.photoWritten) continue;
        expected[m.name] = c.kept.contains(name) ? "old" : m.bytes;
    }
    EXPECT_EQ(filesIn(dir / "out"), expected);
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(), c.status);
}

// In "Replace", BG01.BMP is overwritten and Skip All then keeps six files, while PHOTO.JPG is
// written unasked: 2 extracted, 6 kept. In "Escape", BG01.BMP is replaced, TITLE.PNG skipped and
// PHOTO.JPG written before SE1.WAV stops the run: 3 of 8. The pattern ^(?!PHOTO) drops PHOTO.JPG,
// which had no old bytes to keep.
INSTANTIATE_TEST_SUITE_P(
    Answers, BrowserExisting,
    ::testing::Values(
        ExistingCase{"Replace",
                     {"Replace", "Skip All"},
                     {"BG01.BMP", "TITLE.PNG"},
                     Order.mid(1).filter(QRegularExpression("^(?!PHOTO)")),
                     true,
                     "Extracted 2 members. 6 files already there were kept."},
        ExistingCase{"Skip",
                     {"Skip", "Replace All"},
                     {"BG01.BMP", "TITLE.PNG"},
                     {"BG01.BMP"},
                     true,
                     "Extracted 7 members. 1 file already there was kept."},
        ExistingCase{"ReplaceAll", {"Replace All"}, {"BG01.BMP"}, {}, true, "Extracted 8 members."},
        ExistingCase{"SkipAll",
                     {"Skip All"},
                     {"BG01.BMP"},
                     Order.filter(QRegularExpression("^(?!PHOTO)")),
                     true,
                     "Extracted 1 member. 7 files already there were kept."},
        // Nothing after the answer is written, not even PHOTO.JPG, which was not there.
        ExistingCase{"Cancel",
                     {"Replace", "Cancel"},
                     {"BG01.BMP", "TITLE.PNG"},
                     Order.mid(1).filter(QRegularExpression("^(?!PHOTO)")),
                     false,
                     "Stopped after 1 of 8 members."},
        ExistingCase{"Escape",
                     {"Replace", "Skip", "Escape"},
                     {"BG01.BMP", "TITLE.PNG", "SE1.WAV"},
                     Order.mid(1).filter(QRegularExpression("^(?!PHOTO)")),
                     true,
                     "Stopped after 3 of 8 members. 1 file already there was kept."}),
    [](const auto& info) { return std::string(info.param.what); });

// The question gives both sizes and the file's date; Keep Both writes the member beside the file
// under a free name and leaves the file as it stood.
TEST_F(BrowserTest, KeepBothWritesTheMemberBesideTheFileThere) {
    vct::testing::ArchiveBuilder builder;
    // Long enough for the size to be shown with a thousands separator, "13,274".
    const std::string sound(13274, 's');
    builder.member("SE010", "WAV", sound);
    builder.member("BG01", "BMP", "picture");
    builder.write(dir / "SOUND.VCT");
    open(dir / "SOUND.VCT");
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "SE010.WAV", "old!");
    // The first free-looking name is taken as well, so the member has to go on to "SE010 (3).WAV"
    // and must not overwrite this one.
    writeFile(dir / "out" / "SE010 (2).WAV", "taken");
    QStringList asked, facts;
    EXPECT_TRUE(
        act("ActionExtractAll",
            {.out = dir / "out", .existing = {"Keep Both"}, .asked = &asked, .facts = &facts})
            .isEmpty());
    EXPECT_EQ(asked, QStringList{"SE010.WAV already exists."});
    ASSERT_EQ(facts.size(), 1);
    // Read from the file after the extraction, which works because Keep Both does not touch it.
    // Formatted by the default locale, as the question's own text is expected to be.
    const QString time =
        QLocale().toString(QFileInfo(QString::fromStdString((dir / "out" / "SE010.WAV").string()))
                               .lastModified()
                               .time(),
                           QLocale::ShortFormat);
    // Compares the end of the text alone; what stands before the sizes and the date is not fixed
    // here.
    EXPECT_TRUE(facts[0].endsWith("\nthe file there: 4 bytes, today " + time +
                                  "; the member: 13,274 bytes."))
        << facts[0].toStdString();
    EXPECT_EQ(filesIn(dir / "out"), (Files{{"BG01.BMP", "picture"},
                                           {"SE010 (2).WAV", "taken"},
                                           {"SE010 (3).WAV", sound},
                                           {"SE010.WAV", "old!"}}));
    // A member written under another name counts as extracted, and the file left in place is not
    // reported as kept.
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(), "Extracted 2 members.");
}

// Two members of one name leave one file: the status line says the later replaced the earlier.
TEST_F(BrowserTest, ExtractAllSaysWhenALaterMemberReplacedAnEarlierOne) {
    // The order matters: "second" is written last and is what the one SE010.WAV must hold. No
    // question may come, since the file in the way was written by this same run.
    vct::testing::ArchiveBuilder builder;
    builder.member("SE010", "WAV", "first");
    builder.member("BG01", "BMP", "picture");
    builder.member("SE010", "WAV", "second");
    builder.write(dir / "TWICE.VCT");
    open(dir / "TWICE.VCT");
    EXPECT_TRUE(act("ActionExtractAll", {.out = dir / "out"}).isEmpty());
    // Three members but two files, the difference the status line has to account for.
    EXPECT_EQ(filesIn(dir / "out"), (Files{{"BG01.BMP", "picture"}, {"SE010.WAV", "second"}}));
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(),
              "Extracted 3 members. 1 later member replaced the file of an earlier one of the "
              "same name.");
}

TEST_F(BrowserTest, ShowInFolderOpensWhereTheMembersWent) {
    open(writeSample());
    auto* button = child<browser::ShowInFolderButton>("ShowInFolder");
    // Before the first extraction there is no folder to show.
    EXPECT_TRUE(button->isHidden());
    act("ActionExtractAll", {.out = dir / "out"});
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Show in Folder");
    // Has to exist before the click, or the desktop would really be asked to open the folder.
    const UrlCatcher catcher;
    button->click();
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(path("out"))});
    // An extraction that wrote nothing offers no folder, not even the one before.
    EXPECT_FALSE(act("ActionExtractAll", {.out = dir / "two" / "levels"}).isEmpty());
    // "two" does not exist, so this extraction fails with a message. The button has to go, since
    // it would otherwise still lead to the folder of the run before.
    EXPECT_TRUE(button->isHidden());
    // Brings the button back, so that its being hidden further down can be put down to the change
    // of archive.
    act("ActionExtractAll", {.out = dir / "again"});
    ASSERT_TRUE(button->isVisible());
    // Another archive is not where that extraction went.
    open(writeSample("OTHER.VCT"));
    EXPECT_TRUE(button->isHidden());
}

// A dbus-daemon of the test's own, ended with the test.
class PrivateBus {
public:
    // With --nofork the daemon stays this object's child and can be killed with it, and
    // --print-address makes it write its address to standard output. If it does not start or says
    // nothing in time, the address stays empty and running() is false.
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(PatienceMs)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Qt keeps connections by name until they are told to go, so both are dropped before the
    // daemon is killed. The names are the ones the test passes to connect(); a connection under a
    // third name would have to be added here.
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        daemon_.kill();
        // Waits for the killed process to end, because a QProcess must not be destroyed while it
        // still runs.
        daemon_.waitForFinished();
    }
    bool running() const { return !address_.isEmpty(); }
    // Each name gives a connection of its own, so service and client meet on the bus as two
    // separate peers, although they live in one process.
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
};

TEST(ShowInFolder, SelectsTheOneFileWhereAFileManagerIsOnTheBus) {
    PrivateBus bus;
    // A machine without dbus-daemon skips the test instead of failing it.
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to start";
    const QDBusConnection client = bus.connect(QStringLiteral("client"));
    const UrlCatcher catcher;
    // Without a file manager on the bus the folder opens.
    EXPECT_TRUE(browser::showInFolder("/tmp/out", "/tmp/out/A.TXT", client));
    // Nobody owns the file manager's name yet, so the call falls back to opening the folder
    // through QDesktopServices, and the file itself is not mentioned.
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/out")});

    QDBusConnection service = bus.connect(QStringLiteral("service"));
    FileManager manager;
    // The object is registered before the name is, so a caller that finds the name on the bus also
    // finds the object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    EXPECT_TRUE(browser::showInFolder("/tmp/out", "/tmp/out/表.TXT", client));
    // The call reaches `manager` through this thread's event loop. qWaitFor keeps that loop
    // running; a plain check here would come too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, PatienceMs));
    // The file goes out as a percent-encoded URI: 表 is E8 A1 A8 in UTF-8.
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/out/%E8%A1%A8.TXT"});
    // Still the one URL from before: once the file manager has taken the request, the folder must
    // not be opened as well.
    EXPECT_EQ(catcher.opened.size(), 1);
    // Many files: their folder, as it is.
    EXPECT_TRUE(browser::showInFolder("/tmp/out", {}, client));
    // Without a single file to point at, the desktop gets the folder again, and the file manager's
    // list stays at one entry.
    EXPECT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(manager.shown.size(), 1);
}

// Plays drags over the table by sending Qt's drag events by hand, and gives the points to aim at,
// on a row and below the rows.
class BrowserDropOnRow : public BrowserTest {
protected:
    // Writes straight into the test's folder and does not create subfolders, so a name such as
    // "pictures/NEW.PNG" needs its folder made first.
    fs::path file(const std::string& name, const std::string& bytes) {
        writeFile(dir / name, bytes);
        return dir / name;
    }
    // Where the rows end: a drop there is on no member.
    QPoint belowTheRows() { return {10, table()->viewport()->height() - 5}; }
    // The middle of the row's first cell in viewport coordinates, worked out at each call so that
    // it stays right after sorting.
    QPoint onRow(int row) { return table()->visualRect(view()->index(row, 0)).center(); }
    // The caller owns the result. The drag events merely point to it, so it has to outlive the
    // last one sent.
    static QMimeData* carrying(const std::vector<fs::path>& files) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        mime->setUrls(urls);
        return mime;
    }
    // The hint a drag of `files` shows at `at`, as the pointer moves there.
    QString hover(const std::vector<fs::path>& files, QPoint at) {
        const std::unique_ptr<QMimeData> mime(carrying(files));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &move);
        auto* overlay = table()->viewport()->findChild<QWidget*>("DropHint");
        const QString shown = table()->findChild<browser::DropHint*>()->shown();
        // No text means no overlay: a drag that offers nothing, such as a folder, must not leave
        // an empty box over the table.
        EXPECT_EQ(overlay->isVisible(), !shown.isEmpty());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(table()->viewport(), &leave);
        EXPECT_TRUE(overlay->isHidden());
        return shown;
    }
    // Enter and then drop at the same point. It returns once the drop is handled, so a box it
    // raises needs an answerer that is already in place.
    void drop(const fs::path& f, QPoint at) {
        const std::unique_ptr<QMimeData> mime(carrying({f}));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &dropped);
    }
    std::int64_t sizeOf(int row) {
        return view()->index(row, MemberModel::SizeColumn).data(MemberModel::SortRole).toLongLong();
    }
};

TEST_F(BrowserDropOnRow, SaysWhatTheDropWillDoWhileItHovers) {
    open(writeSample());
    const fs::path one = file("picture.png", "not really");
    const fs::path archive = dir / "OTHER.VCT";
    vct::testing::ArchiveBuilder().member("ONLY", "TXT", "one").write(archive);
    fs::create_directory(dir / "folder");
    // Replace is offered for one plain file on a row. Two files can only be added, an archive can
    // be opened or added wherever it is, and a folder gets no hint at all.
    struct Case {
        const char* what;
        std::vector<fs::path> files;
        QPoint at;
        QString hint;
    } cases[] = {
        {"OneFileOnARow", {one}, onRow(1), "Replace TITLE.PNG or Add"},
        {"OneFileBelowTheRows", {one}, belowTheRows(), "Add picture.png"},
        {"TwoFilesOnARow", {one, archive}, onRow(1), "Add 2 Files"},
        {"AnArchiveOnARow", {archive}, onRow(2), "Open or Add OTHER.VCT"},
        {"AnArchiveBelowTheRows", {archive}, belowTheRows(), "Open or Add OTHER.VCT"},
        {"AFolder", {dir / "folder"}, onRow(1), ""},
        // A tab would hide what follows it, as in the table.
        // As the table shows it: its symbol, or its escape where no font draws the symbol.
        {"ANameWithATab",
         {file("TAB\there.txt", "")},
         belowTheRows(),
         "Add " + browser::visibleName("TAB\there.txt")},
    };
    for (const Case& c : cases) EXPECT_EQ(hover(c.files, c.at), c.hint) << c.what;
    // The sort moves the rows under the pointer; the hint names the member there now.
    table()->sortByColumn(MemberModel::NameColumn, Qt::DescendingOrder);
    // After sorting in descending order another member is in row 0, and both the point and the
    // expected name are taken from the table as it now stands.
    EXPECT_EQ(hover({one}, onRow(0)), "Replace " + names()[0] + " or Add");
}

TEST_F(BrowserDropOnRow, ReplacesTheBytesOnlyWhenTheUserAgrees) {
    open(writeSample());
    const fs::path dropped = file("picture.png", "not really");
    // Kept for two comparisons: after Cancel, and again after the Undo at the end.
    const std::int64_t before = sizeOf(1);
    // Cancel comes first and in the same window, so the second drop also shows that a cancelled
    // one left nothing behind.
    for (const char* answer : {"Cancel", "Replace TITLE.PNG"}) {
        QString asked;
        const ModalAnswerer answerer(nullptr, [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            asked = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == answer) b->click();
        });
        drop(dropped, onRow(1));
        EXPECT_EQ(asked,
                  "Replace the bytes of TITLE.PNG with picture.png, or add picture.png as a new "
                  "member?")
            << answer;
        // A cancelled drop must not put a step on the undo stack either, where the user would find
        // an Undo that does nothing.
        if (QString(answer) == "Cancel") {
            EXPECT_EQ(sizeOf(1), before);
            EXPECT_FALSE(action("ActionUndo")->isEnabled());
        }
    }
    // "not really" is 10 bytes, so the member now has the dropped file's size.
    EXPECT_EQ(sizeOf(1), 10);
    EXPECT_EQ(action("ActionUndo")->text(), "&Undo Replace TITLE.PNG");
    action("ActionUndo")->trigger();
    // One step takes it back.
    EXPECT_EQ(sizeOf(1), before);
    // With the one step taken back nothing is left to undo: the replacement was a single step, and
    // Cancel added none.
    EXPECT_FALSE(action("ActionUndo")->isEnabled());
}

// A drop does what its place and its files suggest, asking only where two readings make sense.
struct DropCase {
    // Printed when a case fails and used as the test's name, so it has to be unique and made of
    // letters and digits.
    const char* what;
    std::vector<std::string> files;  // EXTRA.TXT and MORE.TXT are texts, OTHER.VCT an archive
    const char* where;               // Row, Below (the rows), Preview, Header, StatusBar, Grid
    const char* answer;              // the button pressed in the box; empty when none may come
    QStringList added;               // the members added after the sample's
    // Left out of most rows below, which then mean that the sample stays open.
    bool opened = false;             // OTHER.VCT is shown instead
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.what;
}

// Adds the parameter to the drag helpers, so each case starts with its own window and folder.
class BrowserDropWhere : public BrowserDropOnRow, public ::testing::WithParamInterface<DropCase> {};

TEST_P(BrowserDropWhere, DoesWhatTheUserMeans) {
    const DropCase& c = GetParam();
    open(writeSample());
    const QStringList before = names();
    std::vector<fs::path> files;
    // The name decides what is written: OTHER.VCT becomes a real archive with one member, anything
    // else a short text.
    for (const std::string& name : c.files) {
        if (name == "OTHER.VCT")
            vct::testing::ArchiveBuilder().member("ONLY", "TXT", "one").write(dir / name);
        else
            writeFile(dir / name, "text of " + name);
        files.push_back(dir / name);
    }
    const QString where = c.where;
    // The table's viewport is the target unless the place says otherwise. `at` is always in the
    // coordinates of the target, so whoever changes the one has to set the other.
    QWidget* target = table()->viewport();
    QPoint at = where == "Row" ? onRow(1) : belowTheRows();
    if (where == "Preview") target = pane();
    if (where == "Header") target = table()->horizontalHeader();
    if (where == "StatusBar") target = child<QStatusBar>("StatusBar");
    if (where == "Grid") {
        action("ActionThumbnails")->trigger();
        auto* grid = browser.findChild<QAbstractItemView*>("ThumbnailView");
        ASSERT_TRUE(grid && grid->isVisible());
        target = grid->viewport();
        // The lower right corner, five pixels in. The ASSERT after it makes sure that no thumbnail
        // is there, since the case is about the empty part of the grid.
        at = QPoint(target->width() - 5, target->height() - 5);
        ASSERT_FALSE(grid->indexAt(at).isValid());
    }
    // Preview, header and status bar are hit in their middle, as the point worked out for the
    // table means nothing in them.
    if (where != "Row" && where != "Below" && where != "Grid") at = target->rect().center();

    QStringList boxes;
    // Presses the expected button and returns. A box without that button is reported and rejected,
    // since one left open would hold up the test in its modal loop.
    const ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box) << w->metaObject()->className();
        boxes << box->objectName();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == c.answer) return b->click();
        ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
        box->reject();
    });
    const std::unique_ptr<QMimeData> mime(carrying(files));
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Checked here because sendEvent delivers the move and the drop regardless, while in a real
    // drag a widget that does not accept the enter gets neither.
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent dropped(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);

    // An empty answer means the drop has to work without any question; otherwise exactly one box
    // is allowed.
    EXPECT_EQ(boxes.size(), QString(c.answer).isEmpty() ? 0 : 1) << boxes.join(", ").toStdString();
    // The window now shows the other archive, so the comparisons with the sample's names below
    // would not apply.
    if (c.opened) {
        EXPECT_EQ(names(), QStringList{"ONLY.TXT"});
        EXPECT_EQ(browser.session()->path(), path("OTHER.VCT"));
        return;
    }
    // In the cancelled cases `added` is empty, so this asks for exactly the members there were
    // before.
    EXPECT_EQ(names(), before + c.added);
    EXPECT_EQ(browser.session()->path(), path("SAMPLE.VCT"));
    // What was added is selected, as with Add Files. After a cancelled drop the selection is not
    // looked at.
    if (!c.added.isEmpty()) {
        EXPECT_EQ(table()->selectionModel()->selectedRows().size(), c.added.size());
    }
}

// A text file raises a question on a row and nowhere else. An archive raises one on each place
// tried here, because it can be opened as well as added.
INSTANTIATE_TEST_SUITE_P(
    Places, BrowserDropWhere,
    ::testing::Values(
        DropCase{
            "OneFileOnARowAddedAsNew", {"EXTRA.TXT"}, "Row", "Add as a New Member", {"EXTRA.TXT"}},
        DropCase{"OneFileOnARowCancelled", {"EXTRA.TXT"}, "Row", "Cancel", {}},
        DropCase{"OneFileBelowTheRows", {"EXTRA.TXT"}, "Below", "", {"EXTRA.TXT"}},
        DropCase{"OneFileOnThePreview", {"EXTRA.TXT"}, "Preview", "", {"EXTRA.TXT"}},
        DropCase{"OneFileOnTheHeader", {"EXTRA.TXT"}, "Header", "", {"EXTRA.TXT"}},
        DropCase{"OneFileOnTheStatusLine", {"EXTRA.TXT"}, "StatusBar", "", {"EXTRA.TXT"}},
        DropCase{"OneFileOnTheGrid", {"EXTRA.TXT"}, "Grid", "", {"EXTRA.TXT"}},
        DropCase{"TwoFilesOnARow", {"EXTRA.TXT", "MORE.TXT"}, "Row", "", {"EXTRA.TXT", "MORE.TXT"}},
        DropCase{"AnArchiveOnARowAdded", {"OTHER.VCT"}, "Row", "Add as a Member", {"OTHER.VCT"}},
        DropCase{
            "AnArchiveOnThePreviewOpened", {"OTHER.VCT"}, "Preview", "Open OTHER.VCT", {}, true},
        DropCase{"AnArchiveOnTheHeaderCancelled", {"OTHER.VCT"}, "Header", "Cancel", {}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.what); });

TEST_F(BrowserDropOnRow, AddFilesStartsWhereTheLastAddTookFilesFrom) {
    open(writeSample());
    fs::create_directories(dir / "pictures");
    fs::create_directories(dir / "sounds");
    const fs::path picture = file("pictures/NEW.PNG", "picture");
    const fs::path sound = file("sounds/NEW.WAV", "sound");
    // Where each Add Files… starts, and what is chosen there.
    const auto add = [&](const fs::path& chosen) {
        // The folder is read before the path is typed, since choosing a file may move the dialog
        // elsewhere.
        QString start;
        const ModalAnswerer answerer(nullptr, [&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog) << w->metaObject()->className();
            start = dialog->directory().absolutePath();
            typeInto(dialog, {chosen});
        });
        action("ActionAdd")->trigger();
        return start;
    };
    // Nothing has been added yet, so the dialog starts in the folder the sample archive is in.
    EXPECT_EQ(add(picture), QString::fromStdString(dir.path().string()));
    // The second dialog starts where the first file came from. It then takes a file from "sounds",
    // which is what the new window has to start with.
    EXPECT_EQ(add(sound), path("pictures"));
    // Another browser, another archive: the folder is the user's, not the archive's.
    TBrowser next;
    const fs::path other = dir / "OTHER.VCT";
    vct::testing::ArchiveBuilder().member("ONLY", "TXT", "one").write(other);
    {
        // Takes no function to answer with, since opening an archive in a fresh window should
        // raise no question.
        const ModalAnswerer none(nullptr);
        ASSERT_TRUE(next.openArchive(QString::fromStdString(other.string())));
    }
    QString start;
    {
        const ModalAnswerer answerer(nullptr, [&](QWidget* w) {
            start = static_cast<QFileDialog*>(w)->directory().absolutePath();
            // The dialog is given up once its folder is noted, so nothing is added to the second
            // archive.
            static_cast<QDialog*>(w)->reject();
        });
        next.findChild<QAction*>("ActionAdd")->trigger();
    }
    EXPECT_EQ(start, path("sounds"));
    // Both files did go into the first window, in the order they were chosen, so the folders were
    // remembered from real additions.
    EXPECT_EQ(names().mid(names().size() - 2), (QStringList{"NEW.PNG", "NEW.WAV"}));
}

}  // namespace
}  // namespace uitest

#include "browser_exist_test.moc"
