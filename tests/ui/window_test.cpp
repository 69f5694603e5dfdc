// The main window: its start state, layout, keyboard, the run as the user sees it, closing.
#include <locale.h>
#include <string.h>
#include <sys/stat.h>

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "browser/texts.h"
#include "common/translations.h"
#include "form_fixture.h"
#include "modal.h"
#include "quillmere_version.h"
#include "support/archive_builder.h"
#include "support/files.h"

namespace uitest {
namespace {

using vct::testing::ArchiveBuilder;
using vct::testing::namesIn;
using vct::testing::readFile;
namespace fs = std::filesystem;

// Checks the main window as a user meets it: start state, layout, keyboard, a run with its
// messages, stopping and closing. A run test writes an archive into its own directory, fills the
// two fields and clicks BtnAct; the run goes on inside that click, so what follows sees it
// finished. To act in the middle of a run, tests hang on the list's textChanged signal and post
// the action. The painting throttle decides how often that signal comes, so whenListed() sets the
// frame interval to zero. A missing output directory brings up a box, which needs a ModalAnswerer.
std::vector<std::string> sorted(const QStringList& l) {
    std::vector<std::string> v;
    for (const QString& x : l) v.push_back(x.toStdString());
    std::sort(v.begin(), v.end());
    return v;
}

class Window : public FormTest {
protected:
    // An archive of `n` members M00.DAT, M01.DAT, … each holding "member <i>".
    QString archive(int n, const std::string& name = "BG.VCT") {
        ArchiveBuilder b;
        for (int i = 0; i < n; ++i)
            b.member(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "DAT",
                     "member " + std::to_string(i));
        b.write(dir / name);
        return path(name);
    }
    // Runs `action` inside the event processing that follows the `k`th listed name.
    QMetaObject::Connection whenListed(int k, std::function<void()> action) {
        // With a longer interval several names may be painted at once, and the list could jump
        // from 1 line to 3 without ever matching `k` = 2.
        form.setFrameInterval(std::chrono::milliseconds(0));
        // `k` and `action` are captured by value because the connection outlives this call. What
        // `action` itself refers to must live until the run ends or the returned connection is
        // cut.
        return QObject::connect(list(), &QPlainTextEdit::textChanged, list(), [this, k, action] {
            if (lines().size() == k) post(action);
        });
    }
};

TEST_F(Window, StartsEmptyWithFocusInTheArchiveField) {
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_TRUE(outDir()->text().isEmpty());
    EXPECT_TRUE(list()->toPlainText().isEmpty());
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(act()->text(), QStringLiteral("どきどき"));
    EXPECT_EQ(child<QPushButton>("btnAbout")->text(), QStringLiteral("これ何?"));
    EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral("出力ディレクトリ"));
    EXPECT_EQ(QApplication::focusWidget(), input());
    EXPECT_TRUE(form.windowTitle().contains(QRegularExpression(
        "^Quillmere Ver" + QRegularExpression::escape(QStringLiteral(QUILLMERE_VERSION)) +
        " {2,}\\S")));
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_FALSE(child<QPushButton>("BitBtnFileOpen")->icon().isNull());
    EXPECT_TRUE(child<QStatusBar>("StatusBar")->isSizeGripEnabled());
    for (const char* name : {"BitBtnFileOpen", "btnAbout", "BtnAct"}) {
        EXPECT_FALSE(child<QPushButton>(name)->isDefault()) << name;
        EXPECT_FALSE(child<QPushButton>(name)->autoDefault()) << name;
    }
}

TEST_F(Window, IconsTooltipsAndAccessibleNameForTheDesktop) {
    QPushButton* folder = child<QPushButton>("BitBtnFileOpen");
    EXPECT_FALSE(folder->toolTip().isEmpty());
    EXPECT_FALSE(folder->accessibleName().isEmpty());
    const QString full = path("BG.VCT");
    form.openArchive(full);
    EXPECT_EQ(input()->toolTip(), full);
    EXPECT_EQ(outDir()->toolTip(), path("BG"));
    outDir()->setText(QStringLiteral("typed"));
    EXPECT_EQ(outDir()->toolTip(), QStringLiteral("typed"));

    const QList<QSize> sizes = form.windowIcon().availableSizes();
    for (int s : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
    // At 2x both pictures come from their own 2x drawing, not from scaling up the 1x one.
    EXPECT_EQ(form.windowIcon().pixmap(QSize(32, 32), 2.0).toImage(),
              resourceImage(":/icons/quillmere-32@2x.png"));
    const QImage glyph = resourceImage(":/icons/folder-open@2x.png");
    // The drawing holds two pictures side by side, the normal one on the left and the disabled one
    // on the right. A 16 x 16 icon at a ratio of 2 is asked for as 32 x 32 pixels, which must
    // equal one half pixel for pixel.
    const QRect half(0, 0, glyph.width() / 2, glyph.height());
    EXPECT_EQ(folder->icon().pixmap(QSize(16, 16), 2.0).toImage(), glyph.copy(half));
    EXPECT_EQ(folder->icon().pixmap(QSize(16, 16), 2.0, QIcon::Disabled).toImage(),
              glyph.copy(half.translated(half.width(), 0)));
}

TEST_F(Window, ShrinkingKeepsTheThreeButtonsWhole) {
    form.resize(120, 90);
    QCoreApplication::processEvents();
    for (const char* name : {"BitBtnFileOpen", "btnAbout", "BtnAct"}) {
        QWidget* button = child<QWidget>(name);
        const QRect inForm(button->mapTo(&form, QPoint(0, 0)), button->size());
        EXPECT_TRUE(form.rect().contains(inForm)) << name << ' ' << form.width();
    }
}

TEST_F(Window, EnlargingGrowsOnlyTheList) {
    auto heights = [this] {
        // The last two values are widths: what must stay fixed in Panel3 and Panel4 is how wide
        // they are.
        return std::array{child<QFrame>("Panel2")->height(), child<QFrame>("Panel5")->height(),
                          child<QStatusBar>("StatusBar")->height(),
                          child<QFrame>("Panel3")->width(), child<QFrame>("Panel4")->width()};
    };
    EXPECT_EQ(heights(), (std::array{49, 44, 19, 17, 17}));
    EXPECT_EQ(form.size(), QSize(446, 335));
    const QSize before = list()->size();
    form.resize(700, 600);
    // A window system may apply a resize later, so the size is waited for before the layout is
    // measured.
    QTRY_VERIFY_WITH_TIMEOUT(form.size() == QSize(700, 600), PatienceMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(heights(), (std::array{49, 44, 19, 17, 17}));
    // Nothing measured above grew, so the list gets the whole gain: 700 - 446 = 254 and 600 - 335
    // = 265.
    EXPECT_EQ(list()->size(), before + QSize(254, 265));
}

TEST_F(Window, TabAndShiftTabFollowTheFormsOrder) {
    // The ring starts and ends with EditInput, which has the focus at the start. Six Tabs walk it
    // forward and six Shift+Tabs walk it back, so the second loop begins one before the end. Tab
    // must also leave MemoList instead of typing into it.
    const QStringList order{"EditInput", "BitBtnFileOpen", "btnAbout", "EditOutDir",
                            "BtnAct",    "MemoList",       "EditInput"};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), order[i]);
    }
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), order[i]);
    }
}

struct KeyCase {
    const char* name;
    const char* widget;
    Qt::Key key;
    const char* opens;  // class of the modal window the key opens, or "" for none
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Keys : public Window, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, PressAFocusedButtonButNeverFromAField) {
    const KeyCase& c = GetParam();
    // The archive is there but BG is not, so a run that starts shows itself twice: by the box
    // about creating BG and by the directory.
    archive(1);
    setFields(path("BG.VCT"), path("BG"));
    ModalAnswerer answerer(&form, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    QWidget* target = child<QWidget>(c.widget);
    target->setFocus();
    QTest::keyClick(target, c.key);
    // A field's Return must open nothing; the wait gives a box that comes late the time to appear.
    QTest::qWait(50);
    ASSERT_EQ(answerer.seen.size(), std::string(c.opens).empty() ? 0u : 1u);
    if (!answerer.seen.empty()) {
        EXPECT_EQ(answerer.seen[0].className.toStdString(), c.opens);
    }
    // Rejecting the box does not keep the run from making the directory, so BG exists in just the
    // BtnAct cases.
    EXPECT_EQ(fs::exists(dir / "BG"), std::string(c.widget) == "BtnAct");
}

INSTANTIATE_TEST_SUITE_P(
    Window, Keys,
    ::testing::Values(KeyCase{"aboutReturn", "btnAbout", Qt::Key_Return, "TAboutBox"},
                      KeyCase{"aboutEnter", "btnAbout", Qt::Key_Enter, "TAboutBox"},
                      KeyCase{"aboutSpace", "btnAbout", Qt::Key_Space, "TAboutBox"},
                      KeyCase{"folderReturn", "BitBtnFileOpen", Qt::Key_Return, "QFileDialog"},
                      KeyCase{"actReturn", "BtnAct", Qt::Key_Return, "QMessageBox"},  // creating BG
                      KeyCase{"actSpace", "BtnAct", Qt::Key_Space, "QMessageBox"},
                      KeyCase{"archiveFieldReturn", "EditInput", Qt::Key_Return, ""},
                      KeyCase{"outDirFieldEnter", "EditOutDir", Qt::Key_Enter, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, RunListsWritesAndCountsEveryMember) {
    ArchiveBuilder b;
    // The escaped name is listed below as 表示.TXT. Its second byte, 0x5C, is the backslash in
    // ASCII, so a search for separators in the raw bytes would wrongly refuse it. The member is
    // also empty, and must still give a file.
    b.member("BG01", "BMP", "first")
        .member("\x95\x5C\x8E\xA6", "TXT", "")
        .member("END", "WAV", "3");
    b.write(dir / "BG.VCT");
    setFields(path("BG.VCT"), path("BG"));
    ModalAnswerer answerer(&form);
    QTest::mouseClick(act(), Qt::LeftButton);

    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].caption, QStringLiteral("つくっちゃう"));
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("ディレクトリをつくっちゃうよ"));
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(answerer.seen[0].actCaption, QStringLiteral("あん、やめて"));
    EXPECT_EQ(lines(), (QStringList{"BG01.BMP", "表示.TXT", "END.WAV"}));
    EXPECT_EQ(status(), QStringLiteral(" 003 / 003"));
    EXPECT_EQ(act()->text(), QStringLiteral("どきどき"));
    EXPECT_EQ(readFile(dir / "BG" / "BG01.BMP"), "first");
    EXPECT_EQ(readFile(dir / "BG" / "表示.TXT"), "");
    EXPECT_EQ(readFile(dir / "BG" / "END.WAV"), "3");
}

TEST_F(Window, ThrottledPaintingStillEndsOnTheFinalState) {
    archive(60);
    fs::create_directory(dir / "BG");
    setFields(path("BG.VCT"), path("BG"));
    list()->setPlainText(QStringLiteral("left from before"));
    QTest::mouseClick(act(), Qt::LeftButton);
    // The names held back by the default interval must be painted when the run ends, or the last
    // lines and the count would stay behind.
    EXPECT_EQ(lines().size(), 60);
    EXPECT_EQ(lines().back(), QStringLiteral("M59.DAT"));
    EXPECT_EQ(status(), QStringLiteral(" 060 / 060"));
    EXPECT_EQ(namesIn(dir / "BG").size(), 60u);
}

// However long painting is held back, a member that takes long to copy is on screen before its
// copy starts; small ones wait for the next frame.
TEST_F(Window, AMemberThatTakesLongToCopyIsShownBeforeItsCopy) {
    ArchiveBuilder b;
    b.member("SMALL", "DAT", "s").member("NEXT", "DAT", "n");
    // 2 << 20 is 2,097,152 bytes, enough to count as long to copy; the other members are one byte
    // each.
    b.member("BIG", "DAT", std::string(2 << 20, 'x')).member("TAIL", "DAT", "t");
    b.write(dir / "BG.VCT");
    fs::create_directory(dir / "BG");
    setFields(path("BG.VCT"), path("BG"));
    // An hour rules out a frame by time within the test, so each repaint recorded has another
    // cause.
    form.setFrameInterval(std::chrono::hours(1));
    std::vector<std::pair<QStringList, bool>> frames;  // the list shown, and whether BIG exists
    QObject::connect(list(), &QPlainTextEdit::textChanged, list(),
                     [&] { frames.emplace_back(lines(), fs::exists(dir / "BG" / "BIG.DAT")); });
    QTest::mouseClick(act(), Qt::LeftButton);
    // The clearing and the first name are painted at once. NEXT.DAT is held back until BIG.DAT
    // forces a paint, which shows both while BIG.DAT does not exist yet. TAIL.DAT waits for the
    // paint at the end of the run.
    const std::vector<std::pair<QStringList, bool>> expected{
        {{}, false},  // cleared
        {{"SMALL.DAT"}, false},
        {{"SMALL.DAT", "NEXT.DAT", "BIG.DAT"}, false},
        {{"SMALL.DAT", "NEXT.DAT", "BIG.DAT", "TAIL.DAT"}, true},
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(status(), QStringLiteral(" 004 / 004"));
}

// Writes like the system, except that the member whose bytes begin with "STALL" takes long.
class StallingIo : public vct::Io {
public:
    // Set by the thread that writes and read in the form's signal handler while that write sleeps,
    // hence atomic.
    std::atomic<bool> stalling = false;
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        // The length is tested first so that memcmp() does not read past a shorter buffer, such as
        // a member of one byte.
        if (count >= 5 && std::memcmp(buffer, "STALL", 5) == 0) {
            stalling = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            stalling = false;
        }
        return vct::Io::pwrite(fd, buffer, count, offset);
    }
};

// The throttle holds back the lines of members that copy quickly; when one copy stalls, what was
// held back is painted after a frame, not after the stall.
TEST_F(Window, AStalledCopyDoesNotHideTheMembersWrittenBeforeIt) {
    ArchiveBuilder b;
    for (int i = 0; i < 80; ++i)
        b.member(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "DAT",
                 i == 49 ? "STALL" : "member " + std::to_string(i));
    b.write(dir / "BG.VCT");
    fs::create_directory(dir / "BG");
    // Declared before the form, so it is destroyed after it and outlives the form's use of it.
    StallingIo io;
    TFormMain stalled(nullptr, io);
    stalled.show();
    stalled.findChild<QLineEdit*>("EditInput")->setText(path("BG.VCT"));
    stalled.findChild<QLineEdit*>("EditOutDir")->setText(path("BG"));
    auto* memo = stalled.findChild<QPlainTextEdit*>("MemoList");
    auto* statusText = stalled.findChild<QLabel*>("StatusText");
    std::vector<std::pair<qsizetype, QString>> duringTheStall;  // lines and status painted then
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
        if (io.stalling)
            duringTheStall.emplace_back(memo->toPlainText().count('\n') + 1, statusText->text());
    });
    QTest::mouseClick(stalled.findChild<QPushButton*>("BtnAct"), Qt::LeftButton);
    ASSERT_EQ(duringTheStall.size(), 1u);
    // The list counts the member being copied, the status those finished: at M49 that is 50 lines
    // and 049 of 080. A single entry means the catch-up was painted once and nothing changed while
    // the copy slept.
    EXPECT_EQ(duringTheStall.front(), std::pair(qsizetype(50), QString(" 049 / 080")));
    EXPECT_EQ(namesIn(dir / "BG").size(), 80u);
    EXPECT_EQ(statusText->text(), QStringLiteral(" 080 / 080"));
}

struct Box {
    QString caption, text;
    QMessageBox::Icon icon;
    const char* informative;  // the file or directory and the reason; "@" is the test's directory
    const char* japanese;     // the same under a Japanese locale; "{ENOENT}" is the system's reason
};

struct MessageCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // builds inputs in the directory
    const char* archive;
    const char* outDir;
    std::vector<Box> boxes;
};
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

// The system's reason as a Japanese desktop shows it: in Japanese where the system has the
// Japanese locale, else in English.
QString japaneseSystemReason(int error) {
    // newlocale() makes a locale object and leaves the process's own locale alone, so no other
    // text in the test changes language. It returns null where ja_JP.UTF-8 is not installed.
    const locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
    const locale_t chosen = japanese ? japanese : newlocale(LC_ALL_MASK, "C", nullptr);
    const QString reason = QString::fromUtf8(strerror_l(error, chosen));
    // Freed last: the text strerror_l() returned may belong to the locale, and `reason` already
    // holds a copy.
    freelocale(chosen);
    return reason;
}

class Messages : public Window, public ::testing::WithParamInterface<MessageCase> {
protected:
    // Runs the case; gives the boxes' texts, in order, and checks what they are.
    std::vector<SeenModal> run() {
        const MessageCase& c = GetParam();
        c.prepare(dir.path());
        setFields(path(c.archive), path(c.outDir));
        ModalAnswerer answerer(&form);
        QTest::mouseClick(act(), Qt::LeftButton);
        EXPECT_EQ(answerer.seen.size(), c.boxes.size());
        for (std::size_t i = 0; i < std::min(c.boxes.size(), answerer.seen.size()); ++i) {
            const Box& box = c.boxes[i];
            EXPECT_EQ(answerer.seen[i].className, QStringLiteral("QMessageBox"));
            EXPECT_EQ(answerer.seen[i].caption, box.caption);
            EXPECT_EQ(answerer.seen[i].text, box.text);
            EXPECT_EQ(answerer.seen[i].icon, box.icon);
        }
        EXPECT_EQ(act()->text(), QStringLiteral("どきどき"));
        // Cut to the expected number so that callers may index `boxes` by the same i.
        answerer.seen.resize(std::min(c.boxes.size(), answerer.seen.size()));
        return answerer.seen;
    }
    QString expected(const char* informative) {
        // path("") has to end in a separator, since "@NONE.VCT" must become the full path of
        // NONE.VCT. Texts without a placeholder pass unchanged, so both languages use this.
        return QString::fromUtf8(informative)
            .replace('@', path(""))
            .replace(QStringLiteral("{ENOENT}"), japaneseSystemReason(ENOENT))
            .replace(QStringLiteral("{ENOTDIR}"), japaneseSystemReason(ENOTDIR));
    }
};

TEST_P(Messages, ShowCaptionTextAndIconAndSayWhereAndWhy) {
    const std::vector<SeenModal> seen = run();
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].informative, expected(GetParam().boxes[i].informative));
}

// Under a Japanese locale every line below the designed text is Japanese too; the designed
// texts stay as they are.
TEST_P(Messages, SayWhereAndWhyInJapaneseUnderAJapaneseLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The translation is loaded for the default locale, so the locale is set first. After the run
    // both are put back in the same order, before the informative texts are checked.
    loadTranslation();
    const std::vector<SeenModal> seen = run();
    QLocale::setDefault(before);
    loadTranslation();
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].informative, expected(GetParam().boxes[i].japanese));
}

void oneMember(const fs::path& d) {
    ArchiveBuilder().member("A", "DAT", "a").write(d / "BG.VCT");
}

const QString Error = QStringLiteral("エラー");
const QString CannotRead = QStringLiteral("ファイルが読めません");
const QString CannotWrite = QStringLiteral("ファイルが書けないよ");
const QString WillCreate = QStringLiteral("ディレクトリをつくっちゃうよ");

// twoLevels: A does not exist, so A/B cannot be made in one step; the box announcing the directory
// is followed by the one reporting failure. outDirIsAFile: the output path exists, so no directory
// is announced, and the error comes with the first member, whose path runs through a file.
// archiveIsAFifo: opening a FIFO for reading can wait for a writer, so this row also shows that
// the program does not hang on it.
INSTANTIATE_TEST_SUITE_P(
    Window, Messages,
    ::testing::Values(
        MessageCase{"missing",
                    [](const fs::path&) {},
                    "NONE.VCT",
                    "OUT",
                    {{Error, CannotRead, QMessageBox::Warning,
                      "@NONE.VCT\nNo such file or directory", "@NONE.VCT\n{ENOENT}"}}},
        MessageCase{
            "notVct",
            [](const fs::path& d) { vct::testing::writeFile(d / "BG.VCT", "PK\3\4..."); },
            "BG.VCT",
            "OUT",
            {{Error, QStringLiteral("胸チュンのVCTファイルじゃなさそうよ。"), QMessageBox::Warning,
              "@BG.VCT\nnot a VCT archive", "@BG.VCT\nVCT アーカイブではありません"}}},
        MessageCase{
            "twoLevels",
            oneMember,
            "BG.VCT",
            "A/B",
            {{QStringLiteral("つくっちゃう"), WillCreate, QMessageBox::NoIcon, "@A/B", "@A/B"},
             {QStringLiteral("だめ"),
              QStringLiteral("ここにはディレクトリつくれないよ。\n"
                             "出力ディレクトリ先がCD-ROMだったりしない?"),
              QMessageBox::NoIcon, "@A/B\nNo such file or directory", "@A/B\n{ENOENT}"}}},
        MessageCase{"outDirIsAFile",
                    oneMember,
                    "BG.VCT",
                    "BG.VCT",
                    {{Error, CannotWrite, QMessageBox::Warning, "@BG.VCT/A.DAT\nNot a directory",
                      "@BG.VCT/A.DAT\n{ENOTDIR}"}}},
        MessageCase{
            "nameWithSlash",
            [](const fs::path& d) {
                // A/B as a member name would lead into a subdirectory; the run must refuse it, and
                // the message still shows the name whole.
                ArchiveBuilder().member("A/B", "DAT", "x").write(d / "BG.VCT");
                fs::create_directory(d / "OUT");
            },
            "BG.VCT",
            "OUT",
            {{Error, CannotWrite, QMessageBox::Warning, "@OUT/A/B.DAT\nname holds a \\, / or :",
              "@OUT/A/B.DAT\n名前に \\、/ または : が含まれています"}}},
        MessageCase{"archiveIsAFifo",
                    [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "BG.VCT").c_str(), 0600), 0); },
                    "BG.VCT",
                    "OUT",
                    {{Error, CannotRead, QMessageBox::Warning, "@BG.VCT\nnot a regular file",
                      "@BG.VCT\n通常のファイルではありません"}}},
        MessageCase{"bytesOutsideTheArchive",
                    [](const fs::path& d) {
                        ArchiveBuilder().member("A", "DAT", "x", 4000, 10).write(d / "BG.VCT");
                        fs::create_directory(d / "OUT");
                    },
                    "BG.VCT",
                    "OUT",
                    {{Error, CannotRead, QMessageBox::Warning,
                      "@BG.VCT\nA.DAT: its bytes lie outside the archive",
                      "@BG.VCT\nA.DAT: バイトがアーカイブの外にあります"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long path below a message is read as a whole: the box widens for it instead of wrapping it
// into a narrow column.
TEST_F(Window, ABoxIsWideEnoughForALongPath) {
    archive(1);
    std::string deep;
    // Seven directories of 36 letters and a slash make 259 characters. Each name stays below the
    // usual limit of 255 bytes for one component while the whole path passes it.
    for (char c = 'a'; c < 'h'; ++c) deep += std::string(36, c) + "/";
    setFields(path("BG.VCT"), path(deep + "OUT"));
    ASSERT_GT(outDir()->text().size(), 255);
    int lines = 0;
    bool inside = false;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        // The run may open a second box, since the parents of OUT do not exist; the first one is
        // measured.
        if (lines == 0) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            lines = label->height() / label->fontMetrics().lineSpacing();
            inside = box->rect().contains(label->geometry());
        }
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(act(), Qt::LeftButton);
    ASSERT_FALSE(answerer.seen.empty());
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("ディレクトリをつくっちゃうよ"));
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 5);  // it was a column of 10
    EXPECT_TRUE(inside);
}

TEST_F(Window, StopClickWritesTheListedMemberAndNothingAfterIt) {
    archive(6);
    fs::create_directory(dir / "BG");
    setFields(path("BG.VCT"), path("BG"));
    QStringList listedAtClick;
    const auto stopper = whenListed(2, [&] {
        listedAtClick = lines();
        QTest::mouseClick(act(), Qt::LeftButton);
    });
    QTest::mouseClick(act(), Qt::LeftButton);
    EXPECT_EQ(listedAtClick, (QStringList{"M00.DAT", "M01.DAT"}));
    // M01.DAT was already listed when the stop came, so it is still written: list, directory and
    // status agree on two members.
    EXPECT_EQ(lines(), listedAtClick);
    EXPECT_EQ(namesIn(dir / "BG"), sorted(listedAtClick));
    EXPECT_EQ(status(), QStringLiteral(" 002 / 006"));
    EXPECT_EQ(act()->text(), QStringLiteral("どきどき"));

    // The flags are back to idle: the next click is a fresh, complete run.
    QObject::disconnect(stopper);
    // Without the disconnect the second run would stop at two names as well.
    QTest::mouseClick(act(), Qt::LeftButton);
    EXPECT_EQ(lines().size(), 6);
    EXPECT_EQ(namesIn(dir / "BG").size(), 6u);
    EXPECT_EQ(status(), QStringLiteral(" 006 / 006"));
}

TEST_F(Window, ClosingDuringARunEndsTheProgramOnlyAfterTheRun) {
    archive(5);
    fs::create_directory(dir / "BG");
    setFields(path("BG.VCT"), path("BG"));
    bool visibleAfterClose = false, aboutStayedOpen = false;
    whenListed(2, [&] {
        // close() in the middle of a run must not hide the window yet: it stays visible until the
        // members are written.
        form.close();
        visibleAfterClose = form.isVisible();
        // The About box must close again by itself; this only rescues a failing test.
        QTimer::singleShot(PatienceMs, &about, [&] {
            aboutStayedOpen = about.isVisible();
            about.accept();
        });
        // The click opens a modal box in the middle of the run, so this call returns when the box
        // has closed; the rescue timer has to be started before it.
        QTest::mouseClick(child<QPushButton>("btnAbout"), Qt::LeftButton);
    });
    // The program's own loop: it must end by itself once the window has closed.
    QTimer::singleShot(0, act(), [this] { QTest::mouseClick(act(), Qt::LeftButton); });
    QTimer watchdog;
    // Exit code 1 tells a forced end from the 0 that the loop returns when the closed window ends
    // it. The delay is twice that of the rescue timer, which leaves a stuck About box time to be
    // noticed first.
    watchdog.callOnTimeout([] { QCoreApplication::exit(1); });
    watchdog.start(2 * PatienceMs);
    // The click was put on a zero timer because the run has to start inside this loop; otherwise
    // it could end before exec() begins and nothing would be left to quit it.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(aboutStayedOpen);
    EXPECT_EQ(lines().size(), 5);
    EXPECT_EQ(namesIn(dir / "BG").size(), 5u);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Window, ClosingWhenIdleClosesAtOnce) {
    form.close();
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace uitest
