// Reaching the browser: from the main window's context menus and from the command line; and its
// texts in Japanese, with the main window's unchanged.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include "UnitMain.h"
#include "browser/layout_memory.h"
#include "browser/member_model.h"
#include "browser/texts.h"
#include "browser_fixture.h"
#include "common/translations.h"

namespace uitest {
namespace {

// Opens `field`'s context menu and, while it is up, triggers the browser's entry if `take`.
// Returns whether the entry was there and enabled.
bool browseFrom(QWidget* field, bool take) {
    bool enabled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        QAction* entry = menu->findChild<QAction*>("BrowseArchiveAction");
        if (!entry)
            ADD_FAILURE() << "no entry in the menu of " << field->objectName().toStdString();
        enabled = entry && entry->isEnabled();
        if (enabled && take) entry->trigger();
        menu->close();
    });
    poll.start(5);
    emit field->customContextMenuRequested(QPoint(4, 4));
    return enabled;
}

std::vector<TBrowser*> openBrowsers() {
    std::vector<TBrowser*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TBrowser*>(w); b && b->isVisible()) found.push_back(b);
    return found;
}

class BrowserLaunch : public BrowserTest, public ::testing::WithParamInterface<const char*> {
protected:
    ~BrowserLaunch() override {
        for (TBrowser* b : openBrowsers())
            if (b != &browser) b->close();
    }
    TFormMain form;
};

TEST_P(BrowserLaunch, MainWindowContextMenuOpensTheArchiveOfEditInput) {
    const auto archive = writeSample();
    form.show();
    auto* field = form.findChild<QWidget*>(GetParam());
    ASSERT_TRUE(field);
    form.findChild<QLineEdit*>("EditInput")->setText(QString());
    EXPECT_FALSE(browseFrom(field, false));  // greyed while EditInput names nothing
    form.findChild<QLineEdit*>("EditInput")->setText(QString::fromStdString(archive.string()));
    ASSERT_TRUE(browseFrom(field, true));
    std::vector<TBrowser*> opened = openBrowsers();
    std::erase(opened, &browser);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened.front()->session());
    EXPECT_EQ(opened.front()->session()->path(), QString::fromStdString(archive.string()));
    EXPECT_EQ(opened.front()->findChild<QTableView*>("MemberTable")->model()->rowCount(), 8);
    EXPECT_TRUE(opened.front()->testAttribute(Qt::WA_DeleteOnClose));
}

INSTANTIATE_TEST_SUITE_P(Fields, BrowserLaunch, ::testing::Values("EditInput", "MemoList"));

// Every text a widget of `window` shows, in a stable order.
QStringList textsOf(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text() << b->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->placeholderText();
    }
    return texts;
}

// An empty browser shows an Open button and the archives opened last in its middle; one of them
// clicked opens it, and the page gives way to the table.
class BrowserStart : public BrowserTest {};

TEST_F(BrowserStart, AnEmptyBrowserOffersOpenAndTheRecentArchives) {
    const QString archive = QString::fromStdString(writeSample().string());
    browser::LayoutMemory::rememberRecent(archive);
    TBrowser empty;
    empty.show();
    auto* page = empty.findChild<QWidget*>("StartPage");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_NE(page->findChild<QPushButton*>("StartOpen"), nullptr);
    const QList<QAbstractButton*> recent = page->findChildren<QAbstractButton*>("StartRecent");
    ASSERT_EQ(recent.size(), 1);
    EXPECT_TRUE(recent.front()->text().startsWith("SAMPLE.VCT   in "))
        << recent.front()->text().toStdString();
    recent.front()->click();
    ASSERT_NE(empty.session(), nullptr);
    EXPECT_EQ(empty.session()->path(), archive);
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(empty.findChild<QTableView*>("MemberTable")->isVisible());
}

class BrowserJapanese : public ::testing::Test {
protected:
    ~BrowserJapanese() override {
        QLocale::setDefault(before_);
        loadTranslation();
    }
    const QLocale before_;
};

TEST_F(BrowserJapanese, BrowserSpeaksTheLocaleAndTheMainWindowDoesNot) {
    QLocale::setDefault(QLocale::c());
    TFormMain before;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    loadTranslation();
    TFormMain after;
    EXPECT_EQ(textsOf(&after), textsOf(&before));
    TBrowser browser;
    QStringList menus;
    for (QAction* a : browser.findChild<QMenuBar*>()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "展開(&X)",
                                  "アーカイブ(&A)", "ヘルプ(&H)"}));
    auto* table = browser.findChild<QTableView*>("MemberTable");
    EXPECT_EQ(table->model()->headerData(browser::MemberModel::NameColumn, Qt::Horizontal), "名前");
    EXPECT_EQ(browser::Texts::findingLabel(vct::Problem::SameName), "同名");
    EXPECT_EQ(browser.findChild<QLabel*>("StatusText")->text(),
              "ファイル ▸ 開く でアーカイブを開くか、ここにドロップしてください。");
    // Toolbar buttons carry no menu mnemonic.
    for (QAction* a : browser.findChild<QToolBar*>("ToolBar")->actions())
        EXPECT_FALSE(a->iconText().contains('(') || a->iconText().contains('&'))
            << a->iconText().toStdString();
}

// A screen smaller than the window's designed size (a small one, or one at twice the scale) gets
// the whole window, status line included, not its top left part.
TEST(BrowserScreen, OpensNoLargerThanTheScreen) {
    TBrowser browser;
    browser.show();
    const QSize room = browser.screen()->availableGeometry().size();
    ASSERT_LT(room.width(), 960);  // the offscreen screen is smaller than the designed size
    EXPECT_LE(browser.frameGeometry().width(), room.width());
    EXPECT_LE(browser.frameGeometry().height(), room.height());
}

QProcess* program(const QStringList& args) {
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setEnvironment(QProcess::systemEnvironment() << "QT_QPA_PLATFORM=offscreen");
    p->start(QStringLiteral(QUILLMERE_PROGRAM), args);
    return p;
}

TEST(BrowserCommandLine, BrowseTakesOneArchive) {
    std::unique_ptr<QProcess> help(program({"--help"}));
    ASSERT_TRUE(help->waitForFinished(PatienceMs));
    EXPECT_TRUE(help->readAllStandardOutput().contains("--browse "));
    std::unique_ptr<QProcess> two(program({"--browse", "A.VCT", "B.VCT"}));
    ASSERT_TRUE(two->waitForFinished(PatienceMs));
    EXPECT_EQ(two->exitCode(), 2);
    EXPECT_TRUE(two->readAllStandardError().contains("one archive at a time"));
}

// As a launcher starts it from a desktop entry's action, with no file: the browser stays up, empty,
// instead of ending on a missing value.
TEST(BrowserCommandLine, BrowseWithoutAFileOpensAnEmptyBrowser) {
    std::unique_ptr<QProcess> browse(program({"--browse"}));
    ASSERT_TRUE(browse->waitForStarted(PatienceMs));
    EXPECT_FALSE(browse->waitForFinished(1500)) << browse->readAllStandardError().toStdString();
    browse->terminate();
    ASSERT_TRUE(browse->waitForFinished(PatienceMs));
    EXPECT_FALSE(browse->readAllStandardError().contains("quillmere:"));
}

}  // namespace
}  // namespace uitest
