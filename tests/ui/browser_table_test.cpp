// The member table: what each column shows, findings of damaged archives, sorting, filtering and
// the status line.
#include <sys/stat.h>

#include <functional>

#include <QAbstractButton>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include "browser/status_line.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"

namespace uitest {
namespace {

using browser::MemberModel;
using vct::testing::ArchiveBuilder;

// Opens small archives in the browser window and checks what the user gets to see: cells,
// findings, selection, sort order, filter, status line and the boxes that refuse or confirm an
// archive. Tests write an archive with writeSample() or ArchiveBuilder, drive the window through
// its actions, keys or events, and read the result back through view(), names() and status(),
// which follow the current filter and sorting. Where a modal box is expected, a ModalAnswerer has
// to exist before the call that raises it. The last test does without the window and wires
// document, model, filter and status line together itself.
class BrowserTable : public BrowserTest {};

// Compares the table, neither sorted nor filtered, with sampleMembers(), so row i has to be member
// i. Size and offset are read through SortRole as numbers, which keeps the check independent of
// how the cells format them.
TEST_F(BrowserTable, ShowsEveryMemberWithItsSizeOffsetAndType) {
    open(writeSample());
    const std::vector<SampleMember> sample = sampleMembers();
    ASSERT_EQ(view()->rowCount(), static_cast<int>(sample.size()));
    // The sample's data follows its directory of 8 records and a terminator, in member order.
    qint64 offset = 20 + 9 * 32;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const int row = static_cast<int>(i);
        SCOPED_TRACE(sample[i].name);
        const auto cell = [&](int c) { return view()->index(row, c).data().toString(); };
        EXPECT_EQ(cell(MemberModel::IndexColumn), QString::number(i + 1));
        EXPECT_EQ(cell(MemberModel::NameColumn), QString::fromStdString(sample[i].name));
        EXPECT_EQ(
            view()->index(row, MemberModel::SizeColumn).data(MemberModel::SortRole).toLongLong(),
            static_cast<qint64>(sample[i].bytes.size()));
        EXPECT_EQ(
            view()->index(row, MemberModel::OffsetColumn).data(MemberModel::SortRole).toLongLong(),
            offset);
        EXPECT_EQ(cell(MemberModel::TypeColumn), QLatin1String(sample[i].type));
        EXPECT_EQ(cell(MemberModel::FindingsColumn), QString());
        // Members lie back to back, so each starts where the one before it ends: the first at 308,
        // the second at 308 plus the first one's size.
        offset += static_cast<qint64>(sample[i].bytes.size());
    }
    // isVisibleTo tells whether the banner would show if the window did, so the check does not
    // need the window on screen.
    EXPECT_FALSE(child<QLabel>("FindingsBanner")->isVisibleTo(&browser));
}

// selectedRows returns only rows selected in all their columns, so a single selected cell would
// yield no name here.
QStringList selectedNames(browser::MemberTable* table) {
    QStringList names;
    for (const QModelIndex& i : table->selectionModel()->selectedRows(MemberModel::NameColumn))
        names << i.data().toString();
    return names;
}

// The table as a keyboard user meets it right after opening: the arrows, Home and End select
// members, type-ahead finds a name from any column, Ctrl+C copies names and Tab leaves.
TEST_F(BrowserTable, TheKeyboardSelectsMembersAsInAnyList) {
    open(writeSample());
    const QStringList all = names();
    ASSERT_GE(all.size(), 4);
    table()->setFocus();
    // The steps share one table and run in this order, each starting from the selection the one
    // before left: the second Down reaches all[1] only because the first stopped at all[0].
    const struct {
        const char* what;
        std::function<void()> keys;
        QString selected;
    } rows[] = {
        {"the first Down selects the first row", [&] { QTest::keyClick(table(), Qt::Key_Down); },
         all[0]},
        {"then the next", [&] { QTest::keyClick(table(), Qt::Key_Down); }, all[1]},
        {"End the last", [&] { QTest::keyClick(table(), Qt::Key_End); }, all.back()},
        {"Home the first", [&] { QTest::keyClick(table(), Qt::Key_Home); }, all[0]},
        {"Ctrl+End the last", [&] { QTest::keyClick(table(), Qt::Key_End, Qt::ControlModifier); },
         all.back()},
        {"type-ahead from the size column",
         [&] {
             // NoUpdate moves the current cell to the size column without touching the selection,
             // so the row selected afterwards can only come from the typed letters. The third name
             // is PHOTO.JPG, so the keys are "PHO".
             table()->selectionModel()->setCurrentIndex(view()->index(0, MemberModel::SizeColumn),
                                                        QItemSelectionModel::NoUpdate);
             QTest::keyClicks(table(), all[2].left(3));
         },
         all[2]},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.keys();
        EXPECT_EQ(selectedNames(table()), QStringList{row.selected});
    }
    // Two rows that are not neighbours show that the copy takes just the selected names, one to a
    // line and with no newline after the last.
    select({all[1], all[3]});
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), all[1] + "\n" + all[3]);
    // A QTableView by default uses Tab to step from cell to cell, which would keep the focus
    // inside the table.
    QTest::keyClick(table(), Qt::Key_Tab);
    EXPECT_FALSE(table()->hasFocus());
}

// Down or Enter in the filter goes to its first match; Redo and Quit answer the keys desktops use
// whatever the platform theme.
TEST_F(BrowserTable, TheFilterHandsOverToItsFirstMatch) {
    open(writeSample());
    auto* filter = child<QLineEdit>("FilterEdit");
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
        filter->setFocus();
        filter->setText("*.wav");
        QTest::keyClick(filter, key);
        EXPECT_TRUE(table()->hasFocus()) << key;
        EXPECT_EQ(selectedNames(table()), QStringList{"SE1.WAV"}) << key;
        // Without this the row selected by Down would still be selected in the second pass, and
        // the check for Return would pass even if that key did nothing.
        table()->clearSelection();
    }
    EXPECT_TRUE(action("ActionRedo")->shortcuts().contains(QKeySequence("Ctrl+Shift+Z")));
    EXPECT_TRUE(action("ActionRedo")->shortcuts().contains(QKeySequence("Ctrl+Y")));
    EXPECT_EQ(action("ActionQuit")->shortcut(), QKeySequence("Ctrl+Q"));
}

// Edit ▸ Select All, Deselect All and Invert Selection act on the rows the filter shows.
TEST_F(BrowserTable, SelectAllDeselectAllAndInvert) {
    open(writeSample());
    child<QLineEdit>("FilterEdit")->setText("*.TXT");
    const QStringList shown = names();
    // The pattern leaves README.TXT and 表紙.TXT. With the first selected, inverting has to give the
    // second alone; were the six hidden members included, their names would not match
    // shown.mid(1).
    select({shown.front()});
    action("ActionInvertSelection")->trigger();
    EXPECT_EQ(selectedNames(table()), shown.mid(1));
    action("ActionSelectAll")->trigger();
    EXPECT_EQ(selectedNames(table()), shown);
    action("ActionDeselectAll")->trigger();
    EXPECT_EQ(selectedNames(table()), QStringList());
}

// View ▸ Toolbar, Status Line and Preview hide and show their part; Reset Layout brings them
// back with the table's columns in view.
TEST_F(BrowserTable, TheViewMenuHidesPartsAndResetsTheLayout) {
    open(writeSample());
    // isVisible is true only when the window itself is shown too, so without this call the checks
    // for hidden parts would pass for the wrong reason and those after the reset would fail.
    browser.show();
    const struct {
        const char* action;
        const char* part;
    } rows[] = {{"ActionShowToolbar", "ToolBar"},
                {"ActionShowStatusLine", "StatusBar"},
                {"ActionShowPreview", "Preview"}};
    for (const auto& row : rows) {
        action(row.action)->trigger();
        EXPECT_FALSE(child<QWidget>(row.part)->isVisible()) << row.part;
    }
    action("ActionResetLayout")->trigger();
    for (const auto& row : rows) EXPECT_TRUE(child<QWidget>(row.part)->isVisible()) << row.part;
    // The header's length is the sum of the column widths, so the table must be wide enough for
    // three fifths of it: with columns of 1,000 pixels in all, at least 600.
    EXPECT_GE(table()->width(), table()->horizontalHeader()->length() * 3 / 5);
}

// One damaged archive and the single finding expected from it. The test demands that all other
// rows have none, so a case must not damage two members in a way that shows on both.
struct DamageCase {
    const char* what;
    ArchiveBuilder archive;
    int row;            // the member the finding is about
    const char* label;  // in the findings column
    const char* tip;    // part of its tooltip
    bool failure;       // a failure icon, rather than a warning one
    // Expected of ReadableRole and of the row's drag flag alike. It is independent of failure: a
    // refused name is a failure, yet its bytes can be read.
    bool readable;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its
// description instead of as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.what;
}

class BrowserDamage : public BrowserTest, public ::testing::WithParamInterface<DamageCase> {};

// Opening has to succeed in spite of the damage. The finding is then read from one cell through
// several roles: the label as display text, the explanation as tooltip and the severity as icon.
TEST_P(BrowserDamage, OpensAndShowsTheFindingOnItsRow) {
    const DamageCase& c = GetParam();
    const auto archive = dir / "DAMAGED.VCT";
    c.archive.write(archive);
    open(archive);
    const int row = c.row;
    const QModelIndex findings = view()->index(row, MemberModel::FindingsColumn);
    EXPECT_EQ(findings.data().toString(), QString::fromUtf8(c.label));
    EXPECT_TRUE(findings.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8(c.tip)))
        << findings.data(Qt::ToolTipRole).toString().toStdString();
    const QIcon icon = findings.data(Qt::DecorationRole).value<QIcon>();
    // QIcon has no equality operator, so both icons are rendered at the same size and their images
    // compared. The expected one comes from the window's own style, which keeps the test
    // independent of the platform's icons.
    const QIcon expected = browser.style()->standardIcon(c.failure ? QStyle::SP_MessageBoxCritical
                                                                   : QStyle::SP_MessageBoxWarning);
    EXPECT_EQ(icon.pixmap(16).toImage(), expected.pixmap(16).toImage());
    EXPECT_EQ(findings.data(MemberModel::ReadableRole).toBool(), c.readable);
    EXPECT_EQ(view()->flags(findings).testFlag(Qt::ItemIsDragEnabled), c.readable);
    // Every other row is clean.
    for (int r = 0; r < view()->rowCount(); ++r)
        if (r != row) {
            // An invalid QVariant is demanded here, which is stricter than an empty string: a
            // clean cell offers no display data at all.
            EXPECT_EQ(view()->index(r, MemberModel::FindingsColumn).data(), QVariant());
        }
}

// Offsets follow from 20 bytes of header and 32 for each record, terminator included. In the
// overlap case two members put the first data at 20 + 3 * 32 = 116, so A.DAT fills 116 to 121, and
// B's 3 bytes at 118 lie within it. In the first case the file ends at 120, far below offset 4000.
// Rows count from 0 while the texts number members from 1, so row 1 is reported against "member
// 1".
INSTANTIATE_TEST_SUITE_P(
    Findings, BrowserDamage,
    ::testing::Values(
        DamageCase{"bytes outside",
                   ArchiveBuilder().member("OK", "TXT", "fine").member("LOST", "DAT", "", 4000, 10),
                   1, "outside the archive", "lie outside the archive", true, false},
        DamageCase{"separator", ArchiveBuilder().member("A/B", "TXT", "x").member("OK", "TXT", "y"),
                   0, "refused name", "\\, / or :", true, true},
        DamageCase{"same name",
                   ArchiveBuilder().member("BG", "BMP", "one").member("BG", "BMP", "two"), 1,
                   "same name", "same name as member 1", false, true},
        DamageCase{"overlap",
                   ArchiveBuilder()
                       .member("A", "DAT", "abcdef")
                       .member("B", "DAT", "", 20 + 3 * 32 + 2, 3),
                   1, "overlap", "shares bytes with member 1 (A.DAT)", false, true}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in a parameter's name, so "bytes outside" becomes
        // bytes_outside. The descriptions must stay distinct after this step, as duplicate names
        // are refused too.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// Bytes that belong to no member have no row to appear on, so the banner reports them. One member
// makes the directory end at 20 + 2 * 32 = 84 and its text at 88; the 8 bytes of "leftover" follow
// from there.
TEST_F(BrowserTable, ArchiveWideFindingsShowAboveTheTable) {
    const auto archive = dir / "TAIL.VCT";
    std::string bytes = ArchiveBuilder().member("A", "TXT", "text").bytes();
    bytes += "leftover";
    vct::testing::writeFile(archive, bytes);
    open(archive);
    auto* banner = child<QLabel>("FindingsBanner");
    EXPECT_TRUE(banner->isVisibleTo(&browser));
    EXPECT_TRUE(banner->text().contains("8 bytes at offsets")) << banner->text().toStdString();
    EXPECT_TRUE(banner->text().contains("belong to no member"));
}

// A failed open must leave the current session as it was, so after each refusal the sample's 8
// rows and its path are checked again. The two files differ in where opening fails: one exists but
// has the wrong content, the other does not exist.
TEST_F(BrowserTable, RefusesWhatIsNoArchiveAndKeepsTheOneShown) {
    open(writeSample());
    vct::testing::writeFile(dir / "NOTES.TXT", "plain text, no archive");
    struct Case {
        std::string file;
        const char* reason;
    };
    for (const Case& c : {Case{"NOTES.TXT", "It is not a VCT archive."},
                          Case{"MISSING.VCT", "No such file or directory"}}) {
        // A new answerer for each file starts with an empty seen list, so the count of 1 means one
        // box for this file and not a running total.
        ModalAnswerer answerer(nullptr);
        EXPECT_FALSE(browser.openArchive(path(c.file)));
        ASSERT_EQ(answerer.seen.size(), 1u) << c.file;
        EXPECT_TRUE(answerer.seen.front().text.contains(path(c.file)));
        EXPECT_EQ(view()->rowCount(), 8) << c.file;
        EXPECT_EQ(browser.session()->path(), path("SAMPLE.VCT"));
    }
}

// Nothing is opened beforehand, so a refusal has to leave the session null. The pipe matters
// because opening a FIFO for reading normally blocks until a writer comes, and none ever does
// here: the browser must turn it down without waiting.
TEST_F(BrowserTable, RefusalSaysWhy) {
    ASSERT_EQ(::mkfifo((dir / "PIPE.VCT").c_str(), 0600), 0);
    for (const auto& [file, why] : {std::pair{"MISSING.VCT", "No such file or directory"},
                                    std::pair{"PIPE.VCT", "not a regular file"}}) {
        // The init-capture copies why because C++17 does not let a lambda capture a structured
        // binding by its name.
        ModalAnswerer answerer(nullptr, [why = why](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->informativeText(), why);
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_FALSE(browser.openArchive(path(file)));
        EXPECT_EQ(answerer.seen.size(), 1u) << file;
        EXPECT_EQ(browser.session(), nullptr);
    }
}

// Sorting by any column orders its sort keys; the other direction reverses them.
TEST_F(BrowserTable, SortsByEveryColumnBothWays) {
    open(writeSample());
    for (int c = 0; c < MemberModel::ColumnCount; ++c) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            table()->sortByColumn(c, order);
            std::vector<QVariant> keys;
            for (int r = 0; r < view()->rowCount(); ++r)
                keys.push_back(view()->index(r, c).data(MemberModel::SortRole));
            // Repeats the order expected of the table: text without regard to case, anything else
            // as whole numbers. Two equal keys are not before each other, so members with the same
            // key may stand in either order.
            const auto before = [](const QVariant& a, const QVariant& b) {
                if (a.typeId() == QMetaType::QString)
                    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
                return a.toLongLong() < b.toLongLong();
            };
            // Descending keys are checked by reading them backwards with the same comparison, so
            // 9, 5, 5, 2 passes as 2, 5, 5, 9.
            if (order == Qt::AscendingOrder)
                EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), before)) << "column " << c;
            else
                EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend(), before)) << "column " << c;
        }
    }
    // Fixed names guard against sort keys that are in order among themselves but do not belong to
    // their rows. 表紙.TXT comes last because its characters sort after the Latin letters.
    table()->sortByColumn(MemberModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(names().front(), "BG01.BMP");
    EXPECT_EQ(names().back(), "表紙.TXT");
    table()->sortByColumn(MemberModel::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(names().front(), "SE1.WAV");
}

// A pattern, the names it must leave in table order, and how the status line must begin.
struct FilterCase {
    const char* pattern;
    QStringList shown;
    const char* status;
};

// The cases have no name generator and are merely numbered, so the quoted pattern is what tells
// them apart in a report.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << '"' << c.pattern << '"';
}

class BrowserFilter : public BrowserTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(BrowserFilter, ShowsMatchingNamesAndCountsThem) {
    open(writeSample());
    child<QLineEdit>("FilterEdit")->setText(QString::fromUtf8(GetParam().pattern));
    EXPECT_EQ(names(), GetParam().shown);
    // Only the start is compared, since the sizes shown and in all come after the count.
    EXPECT_TRUE(status().startsWith(QString::fromUtf8(GetParam().status)))
        << status().toStdString();
}

// The patterns are in lower case and the sample's names are not, so these cases also require
// matching without regard to case. "bg" is found inside two names, "?" stands for one character,
// and "[bd]*" takes names that begin with B or D, which adds DATA.BIN to the two with BG. The
// empty pattern hides nothing.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BrowserFilter,
    ::testing::Values(
        FilterCase{"",
                   {"BG01.BMP", "TITLE.PNG", "PHOTO.JPG", "SE1.WAV", "BGM.OGG", "README.TXT",
                    "表紙.TXT", "DATA.BIN"},
                   "8 of 8 members shown"},
        FilterCase{"bg", {"BG01.BMP", "BGM.OGG"}, "2 of 8 members shown"},
        FilterCase{".txt", {"README.TXT", "表紙.TXT"}, "2 of 8 members shown"},
        FilterCase{"*.t?t", {"README.TXT", "表紙.TXT"}, "2 of 8 members shown"},
        FilterCase{"[bd]*", {"BG01.BMP", "BGM.OGG", "DATA.BIN"}, "3 of 8 members shown"},
        FilterCase{"表", {"表紙.TXT"}, "1 of 8 members shown"},
        // A wildcard matches the whole name; text without one may stand anywhere in it.
        FilterCase{"bg*.o", {}, "0 of 8 members shown"},
        FilterCase{"nothing", {}, "0 of 8 members shown"}));

TEST_F(BrowserTable, StatusLineGivesTheSizesShownAndInAll) {
    open(writeSample("S.VCT"));
    qint64 all = 0;
    for (const SampleMember& m : sampleMembers()) all += static_cast<qint64>(m.bytes.size());
    const QLocale locale;
    const auto size = [&](qint64 n) { return locale.formattedDataSize(n, 1); };
    // A single arg() call replaces each occurrence of %1, so the same size fills both places: with
    // no filter, the size shown equals the size in all.
    EXPECT_EQ(status(), QString("8 of 8 members shown, %1 of %1").arg(size(all)));
    child<QLineEdit>("FilterEdit")->setText("DATA");
    // DATA matches only DATA.BIN, whose 300 bytes are the size shown, while the size in all still
    // covers the hidden members.
    EXPECT_EQ(status(), QString("1 of 8 members shown, %1 of %2").arg(size(300), size(all)));
}

TEST_F(BrowserTable, OpensAnotherArchiveFromTheMenu) {
    open(writeSample());
    const auto other = dir / "OTHER.VCT";
    ArchiveBuilder().member("ONLY", "TXT", "one").write(other);
    // The handler runs while the file dialog is open. A failed ASSERT inside it leaves only the
    // lambda, not the test, which is why the names are checked again afterwards.
    ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->objectName(), "OpenArchiveDialog");
        typeInto(dialog, {other});
    });
    action("ActionOpen")->trigger();
    EXPECT_EQ(names(), QStringList{"ONLY.TXT"});
    // Qt keeps the [*] placeholder in windowTitle() and swaps it for the modified mark only when
    // it draws the title, so it belongs in the expected text.
    EXPECT_EQ(browser.windowTitle(), "OTHER.VCT[*] – Quillmere archive browser");
}

// Where on the window an archive is dropped; every place offers to open it, none takes it as
// text.
class BrowserDrop : public BrowserTable, public ::testing::WithParamInterface<const char*> {};

// Sends the enter and drop events straight to the widget, without a real drag. The enter event
// must be accepted first, as Qt delivers no drop where it was refused. The drop then has to ask
// once, and the archive is opened by the button that carries its name.
TEST_P(BrowserDrop, OpensAnArchiveDroppedOnTheWindow) {
    open(writeSample());
    const auto other = dir / "DROPPED.VCT";
    ArchiveBuilder().member("ONLY", "TXT", "one").write(other);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(other.string()))});
    mime.setText(mime.urls().front().toString());  // as file managers offer it
    const QString where = GetParam();
    // A scroll area receives drag and drop events on its viewport, so the table needs its inner
    // widget as target; the other places are found by object name.
    QWidget* target = where == "MemberTable" ? table()->viewport() : child<QWidget>(GetParam());
    // Five pixels above the lower edge rather than the centre, so that the drop does not depend on
    // landing on a member's row.
    const QPoint at =
        where == "MemberTable" ? QPoint(10, target->height() - 5) : target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QStringList asked;
    const ModalAnswerer answerer(nullptr, [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        asked << box->objectName();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Open DROPPED.VCT") b->click();
    });
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(asked, QStringList{"OpenDroppedBox"});
    EXPECT_EQ(names(), QStringList{"ONLY.TXT"});
    EXPECT_EQ(browser.session()->path(), QString::fromStdString(other.string()));
    // A line edit takes dropped text by default, and the mime data carries the URL as text too, so
    // an empty filter shows that the drop was handled as a file.
    EXPECT_EQ(child<QLineEdit>("FilterEdit")->text(), "");
}

// The values are object names, since the test passes them to child(), except for MemberTable,
// which it compares by name.
INSTANTIATE_TEST_SUITE_P(Places, BrowserDrop,
                         ::testing::Values("MemberTable", "FilterEdit", "Preview"));

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// The counts follow the filter and the selection; the banner is hidden when nothing is found.
TEST(BrowserStatusLine, CountsWhatIsShownAndSelectedAndNamesTheFindings) {
    // Declared first and so destroyed last: the document and what is built on it go before the
    // directory that holds their file.
    vct::testing::TempDir dir;
    vct::testing::ArchiveBuilder builder;
    builder.member("ONE", "TXT", std::string(1000, '1'))
        .member("TWO", "BMP", std::string(2000, '2'))
        .member("THREE", "TXT", std::string(3000, '3'));
    builder.write(dir / "S.VCT");
    browser::Document document(vct::Io::system());
    browser::OpenFailure failure;
    ASSERT_TRUE(document.open(QString::fromStdString((dir / "S.VCT").string()), failure));
    browser::MemberModel model;
    model.setDocument(&document);
    browser::MemberFilter filter;
    filter.setSourceModel(&model);
    const auto counts = [&](const std::vector<std::size_t>& selected) {
        return browser::StatusLine::counts(document, filter, selected);
    };
    // The sizes add up to 6,000 bytes, and 6,000 / 1,024 = 5.86 is shown as 5.9 KiB. With nothing
    // selected the part after the semicolon is left out.
    EXPECT_EQ(counts({}), "3 of 3 members shown, 5.9 KiB of 5.9 KiB");
    filter.setPattern("*.TXT");
    // Selected members are given by their index in the document, not by their row in the filtered
    // table: 0 and 2 are ONE and THREE, 4,000 bytes or 3.9 KiB, while the filtered table has only
    // rows 0 and 1.
    EXPECT_EQ(counts({0, 2}), "2 of 3 members shown, 3.9 KiB of 5.9 KiB; 2 selected, 3.9 KiB");
    filter.setPattern("");
    EXPECT_EQ(counts({1}), "3 of 3 members shown, 5.9 KiB of 5.9 KiB; 1 selected, 2.0 KiB");

    QLabel text, banner;
    // The banner is shown first so that isHidden() below proves that showFindings() hid it; a
    // label never shown would count as hidden anyway.
    banner.show();
    const browser::StatusLine line(document, filter, text, banner);
    line.showCounts({});
    // The label must hold exactly the text the static counts() builds for the same document,
    // filter and selection.
    EXPECT_EQ(text.text(), counts({}));
    line.showFindings();
    EXPECT_TRUE(banner.isHidden());
    EXPECT_TRUE(browser::StatusLine::findings(document.session()).isEmpty());
}

}  // namespace
}  // namespace uitest
