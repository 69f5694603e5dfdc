// Opening members in other programs: a private file under the member's own name, the desktop's
// default application or one chosen from those registered for the type, and the bytes another
// program saves offered back as one Replace.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>

#include <cstdlib>
#include <map>

#include "browser/applications.h"
#include "browser/drag_directory.h"
#include "browser/open_member.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"
#include "support/failing_io.h"

namespace uitest {

// Stands in for the desktop's opener: what QDesktopServices::openUrl was asked to open.
class DesktopOpener : public QObject {
    Q_OBJECT

public:
    // Qt calls the slot by its name for each file URL given to openUrl, so a test sees the request
    // and no real program starts. The handler is process-wide, so the destructor takes it back
    // before this object is gone.
    DesktopOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

namespace fs = std::filesystem;
using browser::ApplicationIndex;
using vct::testing::readFile;
using vct::testing::writeFile;

// ---------------------------------------------------------------------------------------------
// Names and command lines

TEST(OpenedFileName, StaysOneFileNameInItsDirectory) {
    // 300 characters make 900 bytes in UTF-8, far over the 255 bytes allowed below, though 300
    // alone would already look close to fitting if QChars were counted.
    const QString longStem = QString(300, QChar(0x3042));  // あ, three bytes each
    const struct {
        // A slash becomes a look-alike that separates no directories, and control characters
        // become their visible symbols. "." and ".." name directories, so they get an underscore,
        // while "..." is an ordinary file name and stays. An empty name still needs some file,
        // hence "member".
        QString name, file;
    } rows[] = {
        {"README.TXT", "README.TXT"},
        {"表紙.TXT", "表紙.TXT"},
        {"A/B.TXT", "A∕B.TXT"},
        {"../../etc/passwd", "..∕..∕etc∕passwd"},
        {"..", "_.."},
        {".", "_."},
        {"...", "..."},
        {"", "member"},
        {QString("TAB\tX.TXT"), "TAB␉X.TXT"},
        {QString("LF\n.TXT"), "LF␊.TXT"},
        {QString("DEL\x7f"), "DEL␡"},
        {QString("NUL") + QChar(0) + ".BIN", "NUL␀.BIN"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(browser::safeFileName(row.name), row.file);
    }
    // The cut has to come out of the stem: the limit is checked on the UTF-8 length, and the
    // extension must survive it.
    const QString cut = browser::safeFileName(longStem + ".TXT");
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(".TXT")) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(QChar(0x3042)));
}

TEST(TypedCommand, IsSplitAsAShellSplitsItAndNeverExpanded) {
    const QString f = "/tmp/a b/FILE.TXT";
    const struct {
        const char* typed;
        std::optional<QStringList> args;
    } rows[] = {
        {"gimp --new-instance", QStringList{"gimp", "--new-instance", f}},
        {"\"my editor\" -w \"two words\"", QStringList{"my editor", "-w", "two words", f}},
        {"'my editor' -w 'two words'", QStringList{"my editor", "-w", "two words", f}},
        {"edit 'it'\\''s' a\\ b", QStringList{"edit", "it's", "a b", f}},
        {"edit \"say \\\"hi\\\"\" ''", QStringList{"edit", "say \"hi\"", "", f}},
        // What a shell would expand or run stays as typed.
        {"edit $HOME *.txt ; rm -rf x | y",
         QStringList{"edit", "$HOME", "*.txt", ";", "rm", "-rf", "x", "|", "y", f}},
        {"edit '$(touch x)'", QStringList{"edit", "$(touch x)", f}},
        {"   ", std::nullopt},
        {"''", std::nullopt},
        {"edit 'open", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(browser::commandArguments(QString::fromUtf8(row.typed), f), row.args);
    }
    EXPECT_EQ(browser::startCommand("/nonexistent/editor -w", f).failure,
              "There is no program /nonexistent/editor.");
    EXPECT_EQ(browser::startCommand("", f).failure, "No program is named.");
    EXPECT_EQ(browser::startCommand("edit 'open", f).failure,
              "The command edit 'open cannot be split into arguments: a quote is not closed.");
}

// ---------------------------------------------------------------------------------------------
// The registered applications

void writeEntry(const fs::path& file, const std::string& keys) {
    fs::create_directories(file.parent_path());
    // The caller's keys land in the [Desktop Entry] group. The action group after it has a Name
    // and an Exec of its own, so a reader that ran on past the first group would come up with "Not
    // this one" and "other".
    writeFile(file, "# made by the test\n[Desktop Entry]\nType=Application\n" + keys +
                        "\n[Desktop Action New]\nName=Not this one\nExec=other %f\n");
}

// What a package's installation does after adding entries: desktops (and GIO) find which
// entries take a type through the mimeinfo.cache of their directory.
void registerEntries(const fs::path& applications) {
    const std::string command = "update-desktop-database '" + applications.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

QStringList idsOf(const QList<browser::Application>& apps) {
    QStringList ids;
    for (const auto& app : apps) ids << app.id;
    return ids;
}

// ---------------------------------------------------------------------------------------------
// The browser

// The freedesktop.org directories of the test's own desktop, with Qt's MIME database still
// found; restored afterwards.
class XdgDesktop {
public:
    explicit XdgDesktop(const fs::path& root) : root_(root) {
        // Saved before anything is set, in the order of Variables, since the destructor pairs the
        // two by index.
        for (const char* name : Variables) saved_.push_back(qgetenv(name));
        fs::create_directories(root / "sys");
        qputenv("XDG_DATA_HOME", (root / "data").c_str());
        // The second directory is there only so that Qt still finds its MIME types; entries
        // installed on the machine running the test stay out of sight.
        qputenv("XDG_DATA_DIRS",
                QByteArray::fromStdString((root / "sys").string() + ":" + mimeOnly().string()));
        qputenv("XDG_CONFIG_HOME", (root / "config").c_str());
        qputenv("XDG_CONFIG_DIRS", (root / "etc").c_str());
        // With no desktop named, no desktop-specific mimeapps.list can add to the one the test
        // writes.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    ~XdgDesktop() {
        for (std::size_t i = 0; i < std::size(Variables); ++i) {
            // qgetenv gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing. Only the first may be unset again; putting back an empty
            // value would leave it defined.
            if (saved_[i].isNull())
                qunsetenv(Variables[i]);
            else
                qputenv(Variables[i], saved_[i]);
        }
    }

    // A program that writes its arguments, each ended by a NUL, to the file it returns.
    fs::path program(const std::string& name) {
        const fs::path script = root_ / "bin" / name, record = root_ / (name + ".args");
        fs::create_directories(script.parent_path());
        writeFile(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record.string() +
                              ".part' && mv '" + record.string() + ".part' '" + record.string() +
                              "'\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    // A desktop entry for `mimeType` starting `program`; the program's record.
    fs::path application(const std::string& id, const std::string& name,
                         const std::string& mimeType, bool makeDefault = false) {
        const fs::path script = program(id);
        writeEntry(root_ / "data/applications" / (id + ".desktop"),
                   "Name=" + name + "\nExec=\"" + script.string() + "\" --from-entry %f\n" +
                       "MimeType=" + mimeType + ";");
        registerEntries(root_ / "data/applications");
        if (makeDefault) {
            fs::create_directories(root_ / "config");
            writeFile(root_ / "config/mimeapps.list",
                      "[Default Applications]\n" + mimeType + "=" + id + ".desktop\n");
        }
        return root_ / (id + ".args");
    }

private:
    // A data directory with the system's MIME database and nothing else, for the whole run: Qt
    // reads the database once and would miss it in a directory removed after a test.
    static fs::path mimeOnly() {
        // Being static, the directory outlives each XdgDesktop and goes only when the program
        // ends. Later calls find the link already made and leave it alone.
        static const vct::testing::TempDir dir;
        if (fs::exists("/usr/share/mime") && !fs::exists(dir / "mime"))
            fs::create_directory_symlink("/usr/share/mime", dir / "mime");
        return dir.path();
    }
    static constexpr const char* Variables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                                "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};
    fs::path root_;
    std::vector<QByteArray> saved_;
};

// The arguments a program made by XdgDesktop::program was started with.
QStringList startedWith(const fs::path& record) {
    // The list returned on a timeout has one odd word, so the caller's comparison fails and shows
    // what happened.
    if (!QTest::qWaitFor([&] { return fs::exists(record); }, PatienceMs)) return {"not started"};
    QStringList args;
    // Each argument ends in a NUL, so splitting leaves one empty piece too many: "-w", NUL, "x",
    // NUL gives "-w", "x" and "". Only that last piece is dropped, which keeps an argument that is
    // really empty.
    for (const QByteArray& a : QByteArray::fromStdString(readFile(record)).split('\0'))
        args << QString::fromUtf8(a);
    args.removeLast();  // after the last NUL
    // Removed so that a second start of the same program is waited for, and not answered by the
    // record of the first.
    fs::remove(record);
    return args;
}

// GIO reads the XDG variables once a process: each of these tests sets them before anything asks
// GIO, and ctest runs each test in a process of its own.
TEST(Applications, FollowTheEntriesAndMimeappsList) {
    vct::testing::TempDir dir;
    XdgDesktop desktop(dir / "desktop");
    const fs::path home = dir / "desktop/data", sys = dir / "desktop/sys";
    // GIO offers only entries whose program is there.
    for (const char* program : {"viewer", "old", "editor", "hidden", "quiet", "dropped", "cedit"})
        desktop.program(program);
    const auto exec = [&](const char* program) {
        return "Exec=" + (dir / "desktop/bin" / program).string() + " %f\n";
    };
    writeEntry(home / "applications/viewer.desktop",
               "Name=Viewer\n" + exec("viewer") + "MimeType=text/plain;");
    writeEntry(sys / "applications/viewer.desktop",
               "Name=Old Viewer\n" + exec("old") + "MimeType=text/plain;image/png;");
    writeEntry(sys / "applications/editor.desktop",
               "Name=Editor\n" + exec("editor") + "MimeType=text/plain;image/png;");
    writeEntry(sys / "applications/hidden.desktop",
               "Name=Hidden\n" + exec("hidden") + "Hidden=true\nMimeType=text/plain;");
    writeEntry(sys / "applications/quiet.desktop",
               "Name=Quiet\n" + exec("quiet") + "NoDisplay=true\nMimeType=text/plain;image/bmp;");
    writeEntry(sys / "applications/gone.desktop",
               "Name=Gone\nTryExec=/nonexistent/program\n" + exec("old") + "MimeType=text/plain;");
    writeEntry(sys / "applications/dropped.desktop",
               "Name=Dropped\n" + exec("dropped") + "MimeType=text/plain;");
    writeEntry(sys / "applications/kde/sub.desktop",
               "Name=C Editor\n" + exec("cedit") + "MimeType=text/x-csrc;");
    writeEntry(sys / "applications/elsewhere.desktop",
               "Name=KDE Only\n" + exec("editor") + "OnlyShowIn=KDE;\nMimeType=text/plain;");
    writeFile(sys / "applications/link.desktop",
              "[Desktop Entry]\nType=Link\nName=Link\nURL=http://example.org\n"
              "MimeType=text/plain;\n");
    fs::create_directories(dir / "desktop/config");
    writeFile(dir / "desktop/config/mimeapps.list",
              "[Default Applications]\ntext/plain=missing.desktop;editor.desktop;\n"
              "image/bmp=quiet.desktop\n"
              "[Added Associations]\nimage/png=viewer.desktop;\n"
              "[Removed Associations]\ntext/plain=dropped.desktop;\n");
    registerEntries(home / "applications");
    registerEntries(sys / "applications");
    const ApplicationIndex index;
    EXPECT_EQ(idsOf(index.forType("text/plain")),
              (QStringList{"editor.desktop", "viewer.desktop"}));
    // A C source is text: its own applications first, then those of text/plain.
    EXPECT_EQ(idsOf(index.forType("text/x-csrc")),
              (QStringList{"kde-sub.desktop", "viewer.desktop", "editor.desktop"}));
    EXPECT_EQ(idsOf(index.forType("image/png")), (QStringList{"viewer.desktop", "editor.desktop"}));
    EXPECT_EQ(index.forType("text/plain").value(1).name, "Viewer");  // the home entry wins
    EXPECT_EQ(index.defaultFor("text/plain")->id, "editor.desktop");
    // An entry kept out of menus can still be the default; it is only not offered in a list.
    EXPECT_EQ(index.defaultFor("image/bmp")->id, "quiet.desktop");
    EXPECT_TRUE(index.forType("image/bmp").isEmpty());
    EXPECT_FALSE(index.defaultFor("application/octet-stream"));
    EXPECT_FALSE(index.defaultFor("application/x-quillmere-nothing"));
}

// The Exec line as the desktop expands it: the file one argument however it is named, the
// entry's name (%c), icon (%i) and file (%k), no shell.
TEST(Applications, StartWithTheFieldCodesOfTheirEntry) {
    vct::testing::TempDir dir;
    XdgDesktop desktop(dir / "desktop");
    const std::string program = desktop.program("viewer").string();
    const fs::path entries = dir / "desktop/data/applications";
    const struct {
        const char* id;
        std::string exec;
    } rows[] = {
        {"plain", "\"" + program + "\" %f"},
        {"codes", "\"" + program + "\" --title %c %i %k %f"},
        {"url", "\"" + program + "\" --new %U"},
        {"percent", "\"" + program + "\" 100%% %f"},
    };
    for (const auto& row : rows)
        writeEntry(entries / (std::string(row.id) + ".desktop"),
                   "Name=Viewer\nIcon=viewer-icon\nExec=" + row.exec + "\nMimeType=text/plain;");
    const fs::path file = dir / "a b" / "$(touch x);'q'\".TXT";
    fs::create_directories(file.parent_path());
    writeFile(file, "x");
    const QString f = QString::fromStdString(file.string());
    const QString entry = QString::fromStdString((entries / "codes.desktop").string());
    const std::map<std::string, QStringList> wanted = {
        {"plain", {f}},
        {"codes", {"--title", "Viewer", "--icon", "viewer-icon", entry, f}},
        {"url", {"--new", f}},  // a local file as its path, which every program reads
        {"percent", {"100%", f}},
    };
    registerEntries(entries);
    const QList<browser::Application> apps = ApplicationIndex().forType("text/plain");
    ASSERT_EQ(apps.size(), std::size(rows));
    for (const auto& app : apps) {
        SCOPED_TRACE(app.id.toStdString());
        const browser::Started started = browser::startApplication(app, f);
        ASSERT_TRUE(started) << started.failure.toStdString();
        EXPECT_EQ(startedWith(dir / "desktop/viewer.args"),
                  wanted.at(app.id.chopped(8).toStdString()));
    }
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// An entry for another desktop is not offered; GIO reads XDG_CURRENT_DESKTOP once a process.
TEST(Applications, AnEntryForAnotherDesktopIsNotOffered) {
    vct::testing::TempDir dir;
    XdgDesktop desktop(dir / "desktop");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const std::string program = desktop.program("viewer").string();
    const fs::path entries = dir / "desktop/data/applications";
    writeEntry(entries / "kde.desktop",
               "Name=KDE Viewer\nExec=" + program + " %f\nOnlyShowIn=KDE;\nMimeType=text/plain;");
    writeEntry(entries / "notgnome.desktop", "Name=Not on GNOME\nExec=" + program +
                                                 " %f\nNotShowIn=GNOME;\nMimeType=text/plain;");
    writeEntry(entries / "any.desktop",
               "Name=Anywhere\nExec=" + program + " %f\nMimeType=text/plain;");
    fs::create_directories(dir / "desktop/config");
    writeFile(dir / "desktop/config/mimeapps.list",
              "[Default Applications]\ntext/plain=kde.desktop;any.desktop;\n");
    registerEntries(entries);
    EXPECT_EQ(idsOf(ApplicationIndex().forType("text/plain")), (QStringList{"any.desktop"}));
}

class BrowserOpen : public BrowserTest {
protected:
    BrowserOpen() : desktop(dir / "desktop") {}

    // Answers the put-back question (or any box) with the button `button`, and keeps what the
    // boxes said.
    std::function<void(QWidget*)> pressing(const QString& button) {
        // A dialog other than a message box is rejected, so that an unexpected one fails the test
        // instead of holding it up.
        return [this, button](QWidget* w) {
            if (qobject_cast<QProgressDialog*>(w)) return;  // the work goes on
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return static_cast<QDialog*>(w)->reject();
            // Recorded before the click, in the form "objectName: text", a line break and the
            // informative text. The tests compare these strings and count them through answered().
            boxes << box->objectName() + ": " + box->text() + "\n" + box->informativeText();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) return b->click();
            // No button has the wanted text, as may be with a box the test did not expect; another
            // one is pressed so that the box still closes.
            box->buttons().front()->click();
        };
    }
    // Opens `name` with Return as a user does, and gives the file the desktop was asked to open.
    fs::path openWithReturn(const QString& name) {
        select({name});
        table()->setFocus();
        // The number is taken before the key is pressed, so files opened earlier in the test do
        // not end the wait.
        const qsizetype before = opener.opened.size();
        QTest::keyClick(table(), Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return opener.opened.size() > before; }, PatienceMs)) {
            // ASSERT macros need a function returning void, so the failure is added by hand and
            // the caller gets an empty path.
            ADD_FAILURE() << "nothing opened";
            return {};
        }
        return opener.opened.back().toLocalFile().toStdString();
    }
    // README.TXT of the sample opened in the default application for text, with each question
    // about it answered by `button`.
    fs::path openReadme(const QString& button) {
        // The entry has to be there before Return is pressed: without an application for the type
        // the browser shows its NoApplicationBox and opens nothing. The viewer script itself does
        // not run here, since DesktopOpener takes the request.
        desktop.application("viewer", "Viewer", "text/plain", true);
        open(writeSample());
        const fs::path file = openWithReturn("README.TXT");
        answerer.emplace(nullptr, pressing(button));
        return file;
    }
    std::string bytesOf(const QString& name) {
        const browser::Session* s = browser.session();
        for (const browser::Member& m : s->members())
            if (m.name == name) {
                // The size is signed, and a negative one turned into size_t would ask for an
                // enormous string. What is returned is cut to the bytes really read.
                std::string bytes(std::size_t(std::max<std::int64_t>(m.size, 0)), '\0');
                std::size_t got = 0;
                EXPECT_EQ(browser::readMember(*s->archive(), m, 0, bytes.data(), m.size, got), 0);
                return bytes.substr(0, got);
            }
        ADD_FAILURE() << "no member " << name.toStdString();
        return {};
    }
    // Waits until a question was answered, or for a settled file when `expectNone`.
    bool answered(std::size_t count) {
        // The count is the total since the test began, as boxes is not cleared between questions:
        // the second question is waited for with 2, the third with 3.
        return QTest::qWaitFor([&] { return std::size_t(boxes.size()) >= count; }, PatienceMs);
    }
    // Nothing signals that a question was not asked, so the tests wait several times the settling
    // time and then look whether boxes has grown.
    void settle() { QTest::qWait(browser::OpenedFiles::SettleMs * 4); }
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        // lstat looks at the entry itself and does not follow a link. The mask keeps the set-id
        // and sticky bits too, so a comparison with 0600 also rules those out.
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

    XdgDesktop desktop;
    DesktopOpener opener;
    QStringList boxes;
    // Declared after boxes, so it is destroyed before the list its callback writes to. Assigning a
    // new one with emplace replaces the answer for the questions that follow.
    std::optional<ModalAnswerer> answerer;
};

std::string sampleBytes(const std::string& name) {
    for (const SampleMember& m : sampleMembers())
        if (m.name == name) return m.bytes;
    return {};
}

TEST_F(BrowserOpen, ReturnAndDoubleClickOpenAPrivateFileUnderTheMembersName) {
    desktop.application("viewer", "Viewer", "text/plain", true);
    open(writeSample());
    const fs::path file = openWithReturn("README.TXT");
    EXPECT_EQ(file.filename(), "README.TXT");
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(),
              "README.TXT is open in another program; what it saves there is offered back to "
              "the archive.");
    EXPECT_EQ(readFile(file), sampleBytes("README.TXT"));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(file.parent_path()), 0700);
    EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700);
    EXPECT_EQ(file.parent_path().parent_path().parent_path(), QDir::tempPath().toStdString());

    const QRect cell = table()->visualRect(view()->index(rowOf("表紙.TXT"), 1));
    // As a window system sends it: the first click, then the second one as a double click.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.opened.size() == 2; }, PatienceMs));
    const fs::path second = opener.opened.back().toLocalFile().toStdString();
    EXPECT_EQ(second.filename(), "表紙.TXT");
    EXPECT_EQ(readFile(second), sampleBytes("表紙.TXT"));
    // The directory a sweep at another browser's start looks at: ours is live, so it stays.
    browser::DragDirectory::sweep(QDir::tempPath());
    EXPECT_TRUE(fs::exists(file));
    // Closing says which members are open elsewhere, and that later saves will not come back:
    // Keep Watching keeps the window, Close Anyway closes it, and the files go with it.
    for (const QString& button : {QString("Keep Watching"), QString("Close Anyway")}) {
        answerer.emplace(nullptr, pressing(button));
        const bool closed = browser.close();
        answerer.reset();
        EXPECT_EQ(closed, button == "Close Anyway");
        EXPECT_EQ(fs::exists(file), button == "Keep Watching");
    }
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.front().startsWith(
        "OpenElsewhereBox: README.TXT, 表紙.TXT are open in other programs.\n"))
        << boxes.front().toStdString();
    EXPECT_FALSE(fs::exists(file.parent_path().parent_path()));
}

// A read or a write that fails while a member is written for another program, through the Io
// seam as in an extraction: the window says why, nothing is opened, and no file is left.
struct OpenFault {
    vct::testing::Fault fault;
    bool failsMkdir;  // the directory of its own for the file cannot be made
    const char* why;
};
void PrintTo(const OpenFault& c, std::ostream* os) {
    *os << c.fault.what;
}

class FailsMkdir : public vct::testing::FailingIo {
public:
    using FailingIo::FailingIo;
    bool refuse = false;
    int mkdir(const char* path, mode_t mode) override {
        if (!refuse) return FailingIo::mkdir(path, mode);
        errno = EACCES;
        return -1;
    }
};

class BrowserOpenFault : public ::testing::TestWithParam<OpenFault> {};

TEST_P(BrowserOpenFault, IsSaidAndLeavesNoFile) {
    vct::testing::TempDir dir;
    XdgDesktop desktop(dir / "desktop");
    desktop.application("viewer", "Viewer", "text/plain", true);
    DesktopOpener opener;
    std::string bytes;  // more than one read and one write, in lines the preview lays out fast
    while (bytes.size() < 200000) bytes += std::string(99, 'r') + '\n';
    vct::testing::ArchiveBuilder().member("README", "TXT", bytes).write(dir / "F.VCT");
    const QString archive = QString::fromStdString((dir / "F.VCT").string());
    browser::OpenFailure failure;
    browser::Document probe(vct::Io::system());
    ASSERT_TRUE(probe.open(archive, failure));
    const OpenFault& c = GetParam();
    FailsMkdir io(c.fault, std::size_t(probe.members().front().offset));
    // The browser's private directories go where the test can look into them.
    fs::create_directory(dir / "tmp");
    struct TmpDir {
        explicit TmpDir(const fs::path& to) : before(qgetenv("TMPDIR")) {
            qputenv("TMPDIR", to.c_str());
        }
        ~TmpDir() { before.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", before); }
        QByteArray before;
    } tmp(dir / "tmp");
    {
        TBrowser browser(nullptr, io);
        browser.show();
        browser.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
        ASSERT_TRUE(browser.openArchive(archive));
        io.armed = true;
        io.refuse = c.failsMkdir;
        browser.findChild<QTableView*>("MemberTable")->selectRow(0);
        QStringList said;
        ModalAnswerer answerer(nullptr, [&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                said << box->text() + "\n" + box->informativeText();
                box->buttons().front()->click();
            }
        });
        browser.findChild<QAction*>("ActionOpenMember")->trigger();
        ASSERT_TRUE(idle(browser));
        EXPECT_EQ(said, QStringList{"README.TXT cannot be opened.\nIt cannot be written to a file "
                                    "for another program: " +
                                    QString::fromUtf8(c.why)});
        EXPECT_TRUE(opener.opened.isEmpty());
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir / "tmp"))
            if (e.is_regular_file() && e.path().filename() != browser::DragLockName)
                left.push_back(e.path().filename().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

using vct::testing::FaultKind;
INSTANTIATE_TEST_SUITE_P(
    Faults, BrowserOpenFault,
    ::testing::Values(
        OpenFault{{"read", FaultKind::Read, 0, 70000, EIO, false}, false, "Input/output error"},
        OpenFault{
            {"write", FaultKind::Write, 0, 70000, ENOSPC, false}, false, "No space left on device"},
        OpenFault{{"close", FaultKind::Close, 0, 0, EDQUOT, false}, false, "Disk quota exceeded"},
        OpenFault{{"mkdir", FaultKind::Read, 0, 1u << 30, 0, false}, true, "Permission denied"}));

TEST_F(BrowserOpen, ANameFromTheArchiveStaysInsideItsDirectory) {
    desktop.application("viewer", "Viewer", "application/octet-stream", true);
    vct::testing::ArchiveBuilder builder;
    builder.member("A\tB", "BIN", std::string("\0tab", 4));
    builder.member("A/B", "BIN", std::string("\0slash", 6));
    builder.write(dir / "NAMES.VCT");
    open(dir / "NAMES.VCT");
    for (int row = 0; row < 2; ++row) {
        select({names().at(row)});
        table()->setFocus();
        QTest::keyClick(table(), Qt::Key_Return);
        ASSERT_TRUE(idle(browser));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.opened.size() == 2; }, PatienceMs));
    for (const QUrl& url : opener.opened) {
        const fs::path file = url.toLocalFile().toStdString();
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(file.parent_path().parent_path().filename().string().substr(0, 10), "Quillmere-");
        EXPECT_EQ(file.filename().string().find('\t'), std::string::npos);
    }
    EXPECT_EQ(fs::path(opener.opened[0].toLocalFile().toStdString()).filename(), "A␉B.BIN");
    EXPECT_EQ(fs::path(opener.opened[1].toLocalFile().toStdString()).filename(), "A∕B.BIN");
    EXPECT_EQ(readFile(opener.opened[1].toLocalFile().toStdString()), std::string("\0slash", 6));
}

TEST_F(BrowserOpen, OpenWithListsTheRegisteredApplicationsAndStartsTheChosenOne) {
    // Neither application is made the default, and "typed" has no entry at all, so it must not
    // turn up in the list.
    desktop.application("other", "Other Viewer", "text/plain");
    const fs::path record = desktop.application("fake", "Fake Viewer", "text/plain");
    const fs::path typed = desktop.program("typed");
    open(writeSample());
    select({"README.TXT"});
    QStringList listed;
    // This one hides the fixture's member of the same name. Its callback refers to the local list,
    // so it is declared after that and goes first.
    std::optional<ModalAnswerer> answerer;
    answerer.emplace(nullptr, [&](QWidget* w) {
        if (qobject_cast<QProgressDialog*>(w)) return;
        auto* list = w->findChild<QListWidget*>("ApplicationList");
        ASSERT_TRUE(list) << w->metaObject()->className();
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        // Chosen by its name, since the order of the two is not part of the test; the names are
        // sorted before they are compared.
        list->setCurrentRow(int(listed.indexOf("Fake Viewer")));
        static_cast<QDialog*>(w)->accept();
    });
    // The dialog is answered while trigger() runs, so the names are complete when it returns. The
    // program runs on its own, and its record has to be waited for.
    action("ActionOpenWith")->trigger();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Fake Viewer", "Other Viewer"}));
    const QStringList args = startedWith(record);
    ASSERT_EQ(args.size(), 2) << args.join(' ').toStdString();
    EXPECT_EQ(args[0], "--from-entry");
    EXPECT_EQ(fs::path(args[1].toStdString()).filename(), "README.TXT");
    EXPECT_EQ(readFile(args[1].toStdString()), sampleBytes("README.TXT"));

    // A typed command, split into words, with the file after them.
    select({"表紙.TXT"});
    answerer.emplace(nullptr, [&](QWidget* w) {
        if (qobject_cast<QProgressDialog*>(w)) return;
        auto* command = w->findChild<QLineEdit*>("CommandEdit");
        ASSERT_TRUE(command);
        command->setFocus();
        QTest::keyClicks(command,
                         QString::fromStdString("\"" + typed.string() + "\" -w \"two words\""));
        QTest::keyClick(command, Qt::Key_Return);
    });
    action("ActionOpenWith")->trigger();
    // program() returned the script and not the record, so the record's path is put together here
    // from the root the fixture gave XdgDesktop.
    const QStringList typedArgs = startedWith(dir / "desktop/typed.args");
    // Two words and the file: --from-entry is missing because no desktop entry took part.
    ASSERT_EQ(typedArgs.size(), 3) << typedArgs.join(' ').toStdString();
    EXPECT_EQ(typedArgs.mid(0, 2), (QStringList{"-w", "two words"}));
    EXPECT_EQ(fs::path(typedArgs[2].toStdString()).filename(), "表紙.TXT");
}

// Several rows open one after another, each under its own name; Open With asks once for all.
TEST_F(BrowserOpen, SeveralRowsOpenEachAndOpenWithAsksOnce) {
    desktop.application("viewer", "Viewer", "text/plain", true);
    const fs::path record = desktop.application("fake", "Fake Viewer", "text/plain");
    open(writeSample());
    select({"README.TXT", "表紙.TXT"});
    action("ActionOpenMember")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.opened.size() == 2; }, PatienceMs));
    QStringList opened;
    for (const QUrl& url : opener.opened) opened << url.fileName();
    opened.sort();
    EXPECT_EQ(opened, (QStringList{"README.TXT", "表紙.TXT"}));

    QStringList asked;
    answerer.emplace(nullptr, [&](QWidget* w) {
        if (qobject_cast<QProgressDialog*>(w)) return;
        asked << w->findChild<QLabel*>()->text();
        auto* list = w->findChild<QListWidget*>("ApplicationList");
        list->setCurrentItem(list->findItems("Fake Viewer", Qt::MatchExactly).value(0));
        static_cast<QDialog*>(w)->accept();
    });
    action("ActionOpenWith")->trigger();
    EXPECT_EQ(startedWith(record).size(), 2);
    ASSERT_TRUE(idle(browser));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.value(0).contains("and 1 more")) << asked.value(0).toStdString();
}

// A lasting choice lands in the user's mimeapps.list, where every desktop finds it, and Open
// is what Open asks about from then on; a program picked from the disk is one word of the command
// however it is named.
TEST_F(BrowserOpen, OpenWithMakesADefaultAndPicksAnyProgram) {
    desktop.application("other", "Other Viewer", "text/plain", true);
    const fs::path record = desktop.application("fake", "Fake Viewer", "text/plain");
    fs::create_directories(dir / "desktop/spaced dir");
    const fs::path picked = desktop.program("picked");
    fs::rename(picked, dir / "desktop/spaced dir/picked");
    open(writeSample());
    select({"README.TXT"});
    std::optional<ModalAnswerer> answerer;
    answerer.emplace(nullptr, [&](QWidget* w) {
        if (qobject_cast<QProgressDialog*>(w)) return;
        auto* list = w->findChild<QListWidget*>("ApplicationList");
        auto* box = w->findChild<QCheckBox*>("MakeDefaultBox");
        ASSERT_TRUE(list && box);
        // Only an entry can be a type's default: not a typed command.
        QTest::keyClicks(w->findChild<QLineEdit*>("CommandEdit"), "cat");
        EXPECT_FALSE(box->isEnabled());
        list->setCurrentItem(list->findItems("Fake Viewer", Qt::MatchExactly).value(0));
        ASSERT_TRUE(box->isEnabled());
        box->setChecked(true);
        static_cast<QDialog*>(w)->accept();
    });
    action("ActionOpenWith")->trigger();
    ASSERT_EQ(startedWith(record).size(), 2);
    EXPECT_NE(readFile(dir / "desktop/config/mimeapps.list").find("text/plain=fake.desktop"),
              std::string::npos)
        << readFile(dir / "desktop/config/mimeapps.list");
    // What Open asks before handing the file to the desktop's opener.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return ApplicationIndex().defaultFor("text/plain")->id == "fake.desktop"; },
        PatienceMs));

    bool browsed = false;
    answerer.emplace(nullptr, [&](QWidget* w) {
        if (qobject_cast<QProgressDialog*>(w)) return;
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
            // Typed as a user types a path into the dialog's name field.
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(name);
            name->setText(QString::fromStdString((dir / "desktop/spaced dir/picked").string()));
            return QTest::keyClick(name, Qt::Key_Return);
        }
        auto* browse = w->findChild<QPushButton*>("BrowseProgram");
        ASSERT_TRUE(browse);
        // The file dialog is a modal of its own, answered once this answer is over.
        if (!browsed) return post([&browsed, browse] { browsed = true, browse->click(); });
        EXPECT_FALSE(w->findChild<QLineEdit*>("CommandEdit")->text().isEmpty());
        EXPECT_FALSE(w->findChild<QCheckBox*>("MakeDefaultBox")->isEnabled());
        static_cast<QDialog*>(w)->accept();
    });
    select({"README.TXT"});
    action("ActionOpenWith")->trigger();
    const QStringList pickedArgs = startedWith(dir / "desktop/picked.args");
    ASSERT_EQ(pickedArgs.size(), 1) << pickedArgs.join(' ').toStdString();
    EXPECT_EQ(fs::path(pickedArgs[0].toStdString()).filename(), "README.TXT");
}

TEST_F(BrowserOpen, WithoutARegisteredApplicationItSaysSoAndOffersOpenWith) {
    const fs::path typed = desktop.program("typed");
    open(writeSample());
    select({"DATA.BIN"});
    table()->setFocus();
    // One callback answers two windows in turn: the message box, where it presses "Open With…",
    // and then the dialog that button brings up.
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        if (qobject_cast<QProgressDialog*>(w)) return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes << box->objectName() + ": " + box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Open With…") return b->click();
        }
        // With nothing registered for the type the list would be empty, so it is hidden and the
        // command line is what remains.
        EXPECT_TRUE(w->findChild<QListWidget*>("ApplicationList")->isHidden());
        w->findChild<QLineEdit*>("CommandEdit")->setText(QString::fromStdString(typed.string()));
        static_cast<QDialog*>(w)->accept();
    });
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_EQ(boxes, (QStringList{"NoApplicationBox: DATA.BIN cannot be opened: no application "
                                  "is registered for files of the type "
                                  "application/octet-stream."}));
    EXPECT_TRUE(opener.opened.isEmpty());
    const QStringList args = startedWith(dir / "desktop/typed.args");
    ASSERT_EQ(args.size(), 1);
    EXPECT_EQ(fs::path(args[0].toStdString()).filename(), "DATA.BIN");
}

TEST_F(BrowserOpen, AProgramThatEndsAsSoonAsItStartsIsSaidInTheWindow) {
    const fs::path program = dir / "desktop/bin/no display";
    fs::create_directories(program.parent_path());
    writeFile(program, "#!/bin/sh\necho 'no display: cannot open the file' >&2\nexit 1\n");
    fs::permissions(program, fs::perms::owner_all);
    const fs::path quiet = desktop.program("quiet");
    open(writeSample());
    const auto openWith = [&](const std::string& command) {
        select({"README.TXT"});
        answerer.emplace(nullptr, [&, command](QWidget* w) {
            if (qobject_cast<QProgressDialog*>(w)) return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes << box->text() + "\n" + box->informativeText();
                return box->buttons().front()->click();
            }
            w->findChild<QLineEdit*>("CommandEdit")->setText(QString::fromStdString(command));
            static_cast<QDialog*>(w)->accept();
        });
        action("ActionOpenWith")->trigger();
    };
    // Named in single quotes, as a shell takes a name with a space.
    openWith("'" + program.string() + "' --view");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(boxes.front(), "README.TXT cannot be opened.\n" +
                                 QString::fromStdString(program.string()) +
                                 " ended as soon as it started, saying:\n"
                                 "no display: cannot open the file");
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(), "");
    // One that ends at once in silence handed the file on: nothing is said.
    openWith(quiet.string());
    EXPECT_EQ(startedWith(dir / "desktop/quiet.args").size(), 1);
    QTest::qWait(300);
    EXPECT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
}

TEST_F(BrowserOpen, WhenTheDesktopsOpenerCannotStartTheDefaultApplicationIsStarted) {
    const fs::path record = desktop.application("viewer", "Viewer", "text/plain", true);
    const fs::path file = dir / "NOTE.TXT";
    writeFile(file, "a note\n");
    const QString path = QString::fromStdString(file.string());
    const auto fails = [](const QUrl&) { return false; };
    const browser::Handed handed =
        browser::openByDefault(path, "text/plain", ApplicationIndex(), fails);
    EXPECT_EQ(handed.outcome, browser::Handed::Outcome::Opened) << handed.failure.toStdString();
    EXPECT_EQ(startedWith(record), (QStringList{"--from-entry", path}));

    // An entry removed since the list was shown cannot be started, and says so.
    const browser::Started gone = browser::startApplication({"gone.desktop", "Gone"}, path);
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.failure, "Gone cannot be started: its desktop entry gone.desktop is gone.");
}

// Writes `bytes` as an editor saving by renaming a new file over the old one does.
void saveByRename(const fs::path& file, const std::string& bytes) {
    // The new file is made beside the old one, so the rename stays on one file system and replaces
    // it in a single step. The name then belongs to a different file, and a watch on the old one
    // alone would miss later saves.
    writeFile(file.string() + ".new", bytes);
    fs::rename(file.string() + ".new", file);
}

TEST_F(BrowserOpen, ASavedFileIsOfferedBackOnceAsOneReplace) {
    const fs::path file = openReadme("Replace");

    writeFile(file, sampleBytes("README.TXT"));  // saved as it was: nothing to ask
    settle();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    writeFile(file, "edited in place\n");
    // The 16 bytes in the question are the length of "edited in place" with its line break.
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(boxes[0],
              "PutBackBox: README.TXT was changed in another program.\nPut its new bytes (16 "
              "bytes) into SAMPLE.VCT in place of the member's? Undo takes them out again.");
    EXPECT_EQ(bytesOf("README.TXT"), "edited in place\n");
    EXPECT_EQ(action("ActionUndo")->text(), "&Undo Replace README.TXT");
    EXPECT_TRUE(browser.isWindowModified());

    // An editor that renames its new file over the old one; declined this time.
    answerer.emplace(nullptr, pressing("Don't Replace"));
    saveByRename(file, "saved by rename\n");
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(boxes[1].startsWith("PutBackBox: ")) << boxes[1].toStdString();
    // Declining leaves the member with the bytes of the earlier Replace.
    EXPECT_EQ(bytesOf("README.TXT"), "edited in place\n");
    // The same bytes again are not asked about again; new ones are, and still by rename.
    saveByRename(file, "saved by rename\n");
    settle();
    EXPECT_EQ(boxes.size(), 2);
    answerer.emplace(nullptr, pressing("Replace"));
    saveByRename(file, "third\n");
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(bytesOf("README.TXT"), "third\n");

    // Each Replace is one step, and what it put in stays what it was.
    writeFile(file, "changed after the answer, declined\n");
    // The question can come only when answered() lets events run, so the answer may still be
    // changed after the write.
    answerer.emplace(nullptr, pressing("Don't Replace"));
    ASSERT_TRUE(answered(4));
    // Two steps were made, "edited in place" and "third"; the declined questions added none. The
    // first Undo therefore gives back "edited in place", the second the sample's bytes, and Redo
    // the edit again.
    action("ActionUndo")->trigger();
    EXPECT_EQ(bytesOf("README.TXT"), "edited in place\n");
    action("ActionUndo")->trigger();
    EXPECT_EQ(bytesOf("README.TXT"), sampleBytes("README.TXT"));
    child<QAction>("ActionRedo")->trigger();
    EXPECT_EQ(bytesOf("README.TXT"), "edited in place\n");

    // A program that removes the old file and writes the new one a while later: only the
    // directory hears of it.
    fs::remove(file);
    // The pause lets the removal be noticed by itself before the file comes back. A question about
    // the missing file would take the place of the fifth box and spoil the check of it.
    settle();
    writeFile(file, "written anew\n");
    ASSERT_TRUE(answered(5));
    EXPECT_TRUE(boxes[4].startsWith("PutBackBox: ")) << boxes[4].toStdString();
}

TEST_F(BrowserOpen, AMemberRemovedOrRenamedMeanwhileIsSaidInsteadOfReplaced) {
    const fs::path file = openReadme("Replace");
    select({"README.TXT"});
    action("ActionRemove")->trigger();
    writeFile(file, "one\n");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(boxes[0], QString("RefusalBox: README.TXT was changed in another program, but it "
                                "cannot go back into the archive.\nThe member was removed "
                                "meanwhile. The changed file stays at %1 until this window is "
                                "closed.")
                            .arg(QString::fromStdString(file.string())));
    // One less than the sample has: the refused bytes did not bring the removed member back.
    EXPECT_EQ(names().size(), 7);

    // Undone, the member is back, and so is the question.
    action("ActionUndo")->trigger();
    // Different bytes from the refused ones, so that this counts as a new change.
    writeFile(file, "two\n");
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(boxes[1].startsWith("PutBackBox: ")) << boxes[1].toStdString();
    EXPECT_EQ(bytesOf("README.TXT"), "two\n");

    select({"README.TXT"});
    // pressing() rejects any dialog that is not a message box, which would cancel the renaming, so
    // it is taken away until that is done.
    answerer.reset();
    act("ActionRename", {.text = "NOTES.TXT"});
    answerer.emplace(nullptr, pressing("Replace"));
    writeFile(file, "three\n");
    ASSERT_TRUE(answered(3));
    EXPECT_TRUE(boxes[2].contains("The member was renamed to NOTES.TXT meanwhile."))
        << boxes[2].toStdString();
    // The renamed member keeps the bytes of the last Replace; "three" stays in the file only.
    EXPECT_EQ(bytesOf("NOTES.TXT"), "two\n");
}

TEST_F(BrowserOpen, AnOpenedMemberFollowsItsRowThroughASave) {
    const fs::path file = openReadme("Replace");
    select({"PHOTO.JPG"});  // a row before it
    // Every row after the removed one moves up. If the opened file were tied to its old row
    // number, its bytes would go into a different member.
    action("ActionRemove")->trigger();
    answerer.reset();
    EXPECT_TRUE(act("ActionSave").isEmpty());
    EXPECT_FALSE(browser.isWindowModified());
    answerer.emplace(nullptr, pressing("Replace"));
    writeFile(file, "after the save\n");
    ASSERT_TRUE(answered(1));
    EXPECT_TRUE(boxes[0].startsWith("PutBackBox: ")) << boxes[0].toStdString();
    EXPECT_EQ(bytesOf("README.TXT"), "after the save\n");
    // A second member is compared as well, to show that the Replace did not touch a neighbour.
    EXPECT_EQ(bytesOf("SE1.WAV"), sampleBytes("SE1.WAV"));
}

TEST_F(BrowserOpen, PreviewShowsTheMemberAndWidensAPaneDraggedNarrow) {
    open(writeSample());
    auto* splitter = child<QSplitter>("Splitter");
    splitter->setSizes({1000, 0});
    // Checks the starting point: the splitter may keep a minimum width for the pane, and the test
    // means something only if it begins below a quarter.
    ASSERT_LT(splitter->sizes().value(1), splitter->width() / 4);
    select({"TITLE.PNG", "README.TXT"});
    // Two rows are selected and one is taken out again, so the selected row need not be the
    // current one. Preview has to go by the selection, and the check of currentIndex below expects
    // README.TXT to have become current.
    table()->selectionModel()->select(view()->index(rowOf("TITLE.PNG"), 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ASSERT_EQ(table()->selectionModel()->selectedRows().size(), 1);
    // Made before the action, so that a signal sent while it runs is not missed.
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    action("ActionPreview")->trigger();
    EXPECT_GT(splitter->sizes().value(1), splitter->width() / 4);
    // The pane may have finished loading by now, and then no further signal would come to wait
    // for.
    if (pane()->loading()) {
        ASSERT_TRUE(shown.wait(PatienceMs));
    }
    EXPECT_EQ(table()->selectionModel()->currentIndex().row(), rowOf("README.TXT"));
    EXPECT_TRUE(child<QLabel>("PreviewTitle")->text().startsWith("README.TXT"));
}

}  // namespace
}  // namespace uitest

#include "browser_open_test.moc"
