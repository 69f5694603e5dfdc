// How the browser lays itself out at the size it opens at, in other fonts and languages: every
// column's widest value and header shown whole, no sideways scrolling, nothing cut off.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "browser_fixture.h"
#include "support/archive_builder.h"

namespace uitest {
namespace {

using browser::MemberModel;
using vct::testing::ArchiveBuilder;

// The name serves twice: printed when a case fails, and stripped to letters and digits for the
// test's name.
struct LookCase {
    const char* what;
    QLocale locale;
    double fontScale;  // of the application's font
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.what;
}

class BrowserLook : public ::testing::TestWithParam<LookCase> {
protected:
    // Font and default locale belong to the whole process, so they are set here, before the test
    // body builds its browser, and put back by the destructor for the tests that follow.
    BrowserLook() : font_(QApplication::font()) {
        QLocale::setDefault(GetParam().locale);
        QFont larger = font_;
        // Scales the saved font and not a running one, so cases do not add up: 10 points at 1.5
        // gives 15 each time.
        larger.setPointSizeF(font_.pointSizeF() * GetParam().fontScale);
        QApplication::setFont(larger);
    }
    ~BrowserLook() override {
        QApplication::setFont(font_);
        QLocale::setDefault(locale_);
    }

    // Names of the most bytes a name holds (23), the largest size and offset and a negative size.
    std::filesystem::path writeWidest() {
        const auto archive = dir.path() / "WIDE.VCT";
        // The long names are 19 bytes of stem, a dot and 3 of extension. The Japanese stem gets
        // there with 9 two-byte characters and one digit. The last two numbers of a member are its
        // offset and size, so FAR has the largest of both and NEG the lowest size, written as a
        // subtraction because 2147483648 does not fit an int.
        ArchiveBuilder()
            .member("BG_OPENING_SCENE_01", "BMP", bmpBytes(4, 4))
            .member(cp932("キャラクター立ち絵1"), "TXT", cp932("立ち絵\r\n"))
            .member("VOICE_CHAPTER_12_03", "OGG", std::string(200, 'x'))
            .member("FAR", "DAT", "", 2147483647, 2147483647)
            .member("NEG", "DAT", "", 100, -2147483647 - 1)
            .write(archive);
        return archive;
    }

    vct::testing::TempDir dir;

private:
    QFont font_;
    // A default-constructed QLocale copies the current default. Members are initialised before the
    // constructor's body runs, so this holds the locale from before the change.
    QLocale locale_;
};

// A cell whose text the delegate would have to cut, in the font its row is drawn in.
QStringList cutCells(const QTableView& table) {
    QStringList cut;
    const QAbstractItemModel& model = *table.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int c = 0; c < MemberModel::ColumnCount; ++c) {
            const QModelIndex index = model.index(row, c);
            QStyleOptionViewItem option;
            // Takes palette, state and font from the table, as the delegate would be given them
            // when painting.
            option.initFrom(&table);
            option.font = table.font();
            option.fontMetrics = table.fontMetrics();
            // A styled delegate applies the model's own font for a cell over the one set above, so
            // a bold row is measured in bold. A text needing 100 px in a column 100 px wide has 99
            // to use and is listed as "100 of 99 px".
            const int needs = table.itemDelegate()->sizeHint(option, index).width();
            // The grid line is drawn inside the column.
            if (needs > table.columnWidth(c) - 1)
                cut << QString("%1 (%2 of %3 px)")
                           .arg(index.data().toString())
                           .arg(needs)
                           .arg(table.columnWidth(c) - 1);
        }
    }
    return cut;
}

TEST_P(BrowserLook, EveryColumnFitsBesideThePreviewAtTheSizeItOpensAt) {
    const auto archive = writeWidest();
    TBrowser browser;
    browser.resize(browser.sizeHint());  // as on a screen with room for it
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    {
        ModalAnswerer answerer(nullptr);
        ASSERT_TRUE(browser.openArchive(QString::fromStdString(archive.string())));
    }
    auto* table = browser.findChild<browser::MemberTable*>("MemberTable");
    // An edited row is bold and marked.
    table->selectRow(0);
    {
        ModalAnswerer answerer(nullptr, [](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("RenameEdit");
            ASSERT_TRUE(edit);
            edit->setText("BG_OPENING_SCENE_02.BMP");
            static_cast<QDialog*>(w)->accept();
        });
        browser.findChild<QAction*>("ActionRename")->trigger();
    }
    ASSERT_TRUE(
        table->model()->index(0, MemberModel::NameColumn).data(MemberModel::EditedRole).toBool());
    QTest::qWait(50);

    EXPECT_EQ(cutCells(*table), QStringList());
    const QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < MemberModel::ColumnCount; ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << "header " << header->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    EXPECT_LE(header->length(), table->viewport()->width());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    const QList<int> split = browser.findChild<QSplitter*>("Splitter")->sizes();
    EXPECT_GT(split[0], split[1]) << "the table gets most of the width";
    EXPECT_GE(split[1], browser.fontMetrics().averageCharWidth() * 30) << "the preview keeps room";

    auto* extension =
        browser.findChild<QToolBar*>("ToolBar")->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_FALSE(extension && extension->isVisible()) << "tool buttons hidden behind »";
    auto* status = browser.findChild<QLabel*>("StatusText");
    EXPECT_GE(status->width(), status->sizeHint().width()) << status->text().toStdString();
    auto* banner = browser.findChild<QLabel*>("FindingsBanner");
    ASSERT_TRUE(banner->isVisible());
    // As tall as its lines at its width: neither cut nor padded with empty ones.
    EXPECT_EQ(banner->height(), banner->heightForWidth(banner->width()))
        << banner->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FontsAndLanguages, BrowserLook,
    ::testing::Values(
        LookCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), 1.0},
        LookCase{"Japanese", QLocale(QLocale::Japanese, QLocale::Japan), 1.0},
        LookCase{"German", QLocale(QLocale::German, QLocale::Germany), 1.0},
        LookCase{"English, font 1.5 times", QLocale(QLocale::English, QLocale::UnitedStates), 1.5},
        LookCase{"Japanese, font 1.5 times", QLocale(QLocale::Japanese, QLocale::Japan), 1.5}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest takes letters and digits in these names, and they must differ: "English, font
        // 1.5 times" becomes Englishfont15times, apart from plain English. The cast keeps isalnum
        // from getting a negative value.
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

// Every number the browser writes, not only the table's, is grouped as the locale groups digits:
// "1.001" in German, where "1,001" would read as one and a thousandth.
class BrowserNumbers : public BrowserTest {
protected:
    // The base class has built and shown the browser by now, so the checks concern text composed
    // after the switch to German.
    BrowserNumbers() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~BrowserNumbers() override { QLocale::setDefault(before_); }
    const QLocale before_;
};

TEST_F(BrowserNumbers, AreGroupedAsTheLocaleGroupsThemEverywhere) {
    const auto archive = dir / "MANY.VCT";
    // Adds up to 2,003 members: 1,001 that point outside the file, 1,000 one-byte texts, BIG and
    // SE1. The 1,002 readable ones are what extraction is expected to write.
    ArchiveBuilder builder;
    for (int i = 0; i < 1001; ++i)
        builder.member("LOST" + std::to_string(i), "DAT", "", 3000000 + i, 5000);
    for (int i = 0; i < 1000; ++i) builder.member("M" + std::to_string(i), "TXT", "x");
    // Exceeds the 65,536 bytes a preview shows, so that the note about the limit appears.
    builder.member("BIG", "DAT", std::string(70000, '\0'));
    builder.member("SE1", "WAV", wavBytes(22050, 2, 16, 22050));
    builder.write(archive);
    open(archive);
    EXPECT_TRUE(status().startsWith("2.003 of 2.003 members shown")) << status().toStdString();
    EXPECT_EQ(child<QLabel>("FindingsBanner")->text(),
              "1.001 members cannot be read or extracted as they stand.");
    // LOST0 has i = 0, hence offset 3,000,000 exactly, with size 5,000.
    const QString tip = view()
                            ->index(rowOf("LOST0.DAT"), MemberModel::FindingsColumn)
                            .data(Qt::ToolTipRole)
                            .toString();
    EXPECT_TRUE(tip.contains("5.000 bytes at offset 3.000.000")) << tip.toStdString();

    previewOf("BIG.DAT");
    EXPECT_EQ(child<QLabel>("PreviewTitle")->text(), "BIG.DAT, 70.000 bytes");
    EXPECT_EQ(child<QLabel>("PreviewNote")->text(), "Only the first 65.536 bytes are shown.");
    previewOf("SE1.WAV");
    const QString sound = child<QLabel>("PreviewAudio")->text();
    EXPECT_TRUE(sound.contains("Rate: 22.050 Hz")) << sound.toStdString();
    // One second: the comma here is the German decimal sign before the thousandths, not digit
    // grouping.
    EXPECT_TRUE(sound.contains("Duration: 0:01,000")) << sound.toStdString();

    const QStringList said = act("ActionExtractAll", {.out = dir / "out"});
    EXPECT_EQ(child<QStatusBar>("StatusBar")->currentMessage(), "Extracted 1.002 members.");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("1.001 members were left out.")) << said[0].toStdString();

    // Extraction leaves the members in place, so the undo text counts the full 2,003. Triggered
    // without act, so nothing here would answer a dialog.
    table()->selectAll();
    action("ActionRemove")->trigger();
    EXPECT_EQ(action("ActionUndo")->text(), "&Undo Remove 2.003 Members");
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// A splitter dragged far left in the last browser is taken back far enough for the columns: all
// of them, or three quarters of the width where the window is narrower than that.
TEST(BrowserLayout, ARestoredSplitterNeverHidesTheColumns) {
    {
        TBrowser first;
        first.show();
        auto* splitter = first.findChild<QSplitter*>("Splitter");
        const QList<int> sizes = splitter->sizes();
        splitter->setSizes({40, sizes[0] + sizes[1] - 40});
        first.close();
    }
    TBrowser second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTest::qWait(20);
    auto* table = second.findChild<QTableView*>("MemberTable");
    const QList<int> sizes = second.findChild<QSplitter*>("Splitter")->sizes();
    EXPECT_GE(sizes[0],
              std::min(table->horizontalHeader()->length(), (sizes[0] + sizes[1]) * 3 / 4))
        << sizes[0] << " of " << sizes[0] + sizes[1];
}

}  // namespace
}  // namespace uitest
