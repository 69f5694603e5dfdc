// The type icon on every row and the thumbnail grid: what it decodes and when, what it keeps,
// and that the table's actions work on its selection.
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <map>
#include <mutex>

#include "browser/thumbnail_cache.h"
#include "browser/thumbnail_view.h"
#include "browser/type_icons.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"

namespace uitest {
namespace {

using browser::MemberModel;
using browser::ThumbnailView;
using browser::TypeKind;
using vct::testing::ArchiveBuilder;

// Drives the browser window as a user would, with keys, clicks and scrolling, and checks its
// icons, its thumbnail grid and its thumbnail cache. Icons are compared as rendered images, and
// the cache is also tested alone with tiles of equal cost. The grid tests share a fixture whose
// archive holds many small pictures and one text; they wait for decodes to be requested, let them
// finish, then compare the grid's counters with the rows on screen. A gated Io can hold the
// decoding threads inside a read, so that cancelling is tested on decodes known to be unfinished.
QImage imageOf(const QVariant& icon) {
    return icon.value<QIcon>().pixmap(16).toImage();
}

TypeKind kindOfTypeName(const std::string& type) {
    if (type == "BMP" || type == "PNG" || type == "JPEG") return TypeKind::Picture;
    if (type == "WAV" || type == "OGG") return TypeKind::Sound;
    if (type == "text") return TypeKind::Text;
    return TypeKind::Other;
}

class BrowserTypeIcons : public BrowserTest {};

TEST_F(BrowserTypeIcons, EveryRowShowsTheIconOfItsTypeAndAnEditedOneItsMark) {
    open(writeSample());
    const browser::TypeIcons icons;
    // The four kinds look different from each other, and the mark changes each of them.
    std::map<TypeKind, QImage> drawn;
    // QIcon has no equality operator, so each icon is rendered at one fixed size and the images
    // are compared.
    for (const TypeKind k : {TypeKind::Picture, TypeKind::Sound, TypeKind::Text, TypeKind::Other})
        drawn[k] = icons.of(k).pixmap(16).toImage();
    for (const auto& [k, image] : drawn) {
        EXPECT_FALSE(image.isNull());
        // Each pair is compared in both directions, twelve comparisons for the four kinds.
        for (const auto& [other, otherImage] : drawn)
            if (other != k) {
                EXPECT_NE(image, otherImage) << int(k) << " and " << int(other);
            }
        EXPECT_NE(icons.of(k, true).pixmap(16).toImage(), image);
    }
    const std::vector<SampleMember> sample = sampleMembers();
    ASSERT_EQ(view()->rowCount(), static_cast<int>(sample.size()));
    for (std::size_t i = 0; i < sample.size(); ++i) {
        SCOPED_TRACE(sample[i].name);
        const QModelIndex name = view()->index(static_cast<int>(i), MemberModel::NameColumn);
        EXPECT_EQ(imageOf(name.data(Qt::DecorationRole)), drawn[kindOfTypeName(sample[i].type)]);
    }
    // The row is looked up again by its new name, so the check does not depend on where the rename
    // leaves it.
    const SampleMember& renamed = sample.front();
    select({QString::fromStdString(renamed.name)});
    act("ActionRename", {.text = QStringLiteral("NEWNAME.BMP")});
    const QModelIndex edited = view()->index(rowOf("NEWNAME.BMP"), MemberModel::NameColumn);
    EXPECT_EQ(imageOf(edited.data(Qt::DecorationRole)),
              icons.of(kindOfTypeName(renamed.type), true).pixmap(16).toImage());
}

TEST(ThumbnailCache, KeepsWithinItsLimitDroppingTheLeastRecentlyShown) {
    QPixmap tile(64, 64);
    tile.fill(Qt::red);
    // The cost is taken with a two-character key, the same length as "00" to "99" below, so ten
    // times this cost is a limit of exactly ten tiles.
    const qint64 cost = browser::ThumbnailCache::costOf(QStringLiteral("00"), tile);
    // The pixels alone are the lower bound: at a depth of 32 bits, 64 * 64 * 32 / 8 = 16384 bytes.
    EXPECT_GE(cost, 64 * 64 * tile.depth() / 8);
    browser::ThumbnailCache cache(cost * 10);
    for (int i = 0; i < 10; ++i) cache.insert(QStringLiteral("%1").arg(i, 2, 10, QChar('0')), tile);
    EXPECT_EQ(cache.count(), 10);
    // Finding an entry counts as showing it, so "00" moves behind "09" in the order of dropping
    // and "01" becomes the next to go.
    ASSERT_NE(cache.find(QStringLiteral("00")), nullptr);  // now the most recently shown
    // Each insertion now pushes out one tile: 10 drops "01", 18 drops "09", and only 19 drops
    // "00". At the end "90" to "99" are left.
    for (int i = 10; i < 100; ++i) {
        cache.insert(QStringLiteral("%1").arg(i, 2, 10, QChar('0')), tile);
        ASSERT_LE(cache.bytes(), cache.limit());
    }
    EXPECT_EQ(cache.count(), 10);
    EXPECT_EQ(cache.find(QStringLiteral("01")), nullptr);
    EXPECT_NE(cache.find(QStringLiteral("99")), nullptr);
    // A picture that did not decode is kept too, so that it is not decoded again.
    cache.insert(QStringLiteral("broken"), QPixmap());
    // The two kinds of null differ: a null pointer means the key is not in the cache, a null
    // pixmap means the picture is known not to decode.
    const QPixmap* broken = cache.find(QStringLiteral("broken"));
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->isNull());
    // Lowering the limit drops entries at once, without waiting for an insertion. "broken" was the
    // last one found, so it outlives the older tiles.
    cache.setLimit(cost * 2);
    EXPECT_LE(cache.bytes(), cost * 2);
    EXPECT_NE(cache.find(QStringLiteral("broken")), nullptr);
}

// Reads of the window thread pass; those of other threads wait while the gate is shut, so that a
// test sees decodes under way.
class GatedIo : public vct::Io {
public:
    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        // The window thread must never wait here, because it is the one that opens the gate again;
        // holding it would hang the test.
        if (QThread::currentThread() != qApp->thread()) {
            std::unique_lock lock(mutex_);
            // The count goes up even when the gate is open, but the mutex is then held until it
            // goes down again. waiting() can therefore see a number above zero only while a thread
            // is blocked in the wait, which releases the mutex.
            ++waiting_;
            changed_.wait(lock, [&] { return open_; });
            --waiting_;
        }
        return Io::pread(fd, buffer, count, offset);
    }
    void setOpen(bool open) {
        {
            // The flag changes under the mutex so that a reader cannot test it, miss the
            // notification and then sleep on. Notifying after the unlock lets woken threads take
            // the mutex straight away.
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        changed_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Open from the start, so only a test that shuts the gate holds any reads back.
    bool open_ = true;
    int waiting_ = 0;
};

constexpr int Pictures = 300;

class BrowserThumbnails : public ::testing::Test {
protected:
    BrowserThumbnails() {
        ArchiveBuilder builder;
        // The two sizes form a different pair for every i: 40 to 89 and 30 to 35. For example, i =
        // 123 gives 63 and 32.
        for (int i = 0; i < Pictures; ++i) {
            // Each its own bytes: equal ones would share one thumbnail.
            builder.member(QStringLiteral("P%1").arg(i, 4, 10, QChar('0')).toStdString(), "PNG",
                           pngBytes(40 + i % 50, 30 + i / 50));
        }
        // Added last, so the tests find it at row Pictures, just after the pictures in rows 0 to
        // Pictures - 1.
        builder.member("README", "TXT", "not a picture\n");
        archive = dir / "PICTURES.VCT";
        builder.write(archive);
        browser.resize(900, 600);
        browser.show();
        browser.activateWindow();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&browser));
        ModalAnswerer answerer(nullptr);
        EXPECT_TRUE(browser.openArchive(QString::fromStdString(archive.string())));
        grid = browser.findChild<ThumbnailView*>("ThumbnailView");
    }
    // A test that fails early may leave the gate shut. It is opened before the members are
    // destroyed, so no decoding thread is still held in a read while the browser goes away.
    ~BrowserThumbnails() override { io.setOpen(true); }

    void showGrid() {
        QTest::keyClick(&browser, Qt::Key_2, Qt::ControlModifier);
        ASSERT_TRUE(grid->isVisible());
    }
    // The rows whose items are on screen now.
    std::vector<int> shownRows() {
        std::vector<int> rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QModelIndex index = grid->model()->index(r, MemberModel::NameColumn);
            // An item that is only partly visible counts as shown.
            if (grid->visualRect(index).intersects(grid->viewport()->rect())) rows.push_back(r);
        }
        return rows;
    }
    // Processes events until no decode is pending, and returns false when patience runs out.
    // Nothing is pending before the first request either, so callers first wait for requests or
    // force a repaint.
    bool settled() {
        return QTest::qWaitFor([&] { return grid->decodesPending() == 0; }, PatienceMs);
    }

    vct::testing::TempDir dir;
    std::filesystem::path archive;
    // Declared before the browser, which reads through it. Members are destroyed in reverse order,
    // so the browser goes first, then the gate, then the directory with the archive.
    GatedIo io;
    TBrowser browser{nullptr, io};
    ThumbnailView* grid = nullptr;
};

TEST_F(BrowserThumbnails, CtrlTwoAndCtrlOneSwitchBetweenGridAndTable) {
    auto* views = browser.findChild<QStackedWidget*>("MemberViews");
    auto* table = browser.findChild<QTableView*>("MemberTable");
    ASSERT_TRUE(views && table && grid);
    EXPECT_EQ(views->currentWidget(), table);
    // The table gets the focus first, so that the checks below show it moving to the grid and back
    // with the view.
    table->setFocus();
    showGrid();
    EXPECT_EQ(views->currentWidget(), grid);
    EXPECT_TRUE(browser.findChild<QAction*>("ActionThumbnails")->isChecked());
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(&browser, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(views->currentWidget(), table);
    EXPECT_TRUE(browser.findChild<QAction*>("ActionDetails")->isChecked());
    EXPECT_TRUE(table->hasFocus());
    // Nothing is decoded while the grid is not shown.
    EXPECT_EQ(grid->decodesRequested(), 0);
}

TEST_F(BrowserThumbnails, DecodesOnlyThePicturesOnScreen) {
    showGrid();
    const std::vector<int> shown = shownRows();
    // These bounds give the counts below a meaning: several items are on screen, but fewer than
    // half of the pictures, so decoding everything would be noticed.
    ASSERT_GT(shown.size(), 4u);
    ASSERT_LT(shown.size(), std::size_t(Pictures / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->decodesRequested() > 0; }, PatienceMs));
    ASSERT_TRUE(settled());
    EXPECT_EQ(grid->decodesRequested(), static_cast<int>(shown.size()));
    EXPECT_EQ(grid->cache().count(), static_cast<int>(shown.size()));
    for (const int r : shown) {
        const QPixmap thumbnail = grid->thumbnail(grid->model()->index(r, 0));
        ASSERT_FALSE(thumbnail.isNull()) << r;
        // Side is in logical pixels while the pixmap is measured in device pixels, hence the
        // ratio.
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()),
                  qRound(ThumbnailView::Side * grid->devicePixelRatioF()));
    }
    EXPECT_EQ(grid->decodesRequested(), static_cast<int>(shown.size()));  // all were kept
    // The text at the end is shown with its type icon, never decoded.
    grid->scrollToBottom();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid->decodesRequested() > int(shown.size()); }, PatienceMs));
    ASSERT_TRUE(settled());
    const QModelIndex text = grid->model()->index(Pictures, 0);
    EXPECT_TRUE(grid->thumbnail(text).isNull());
    // One less for README, which is on screen but not decoded. With 20 rows shown at the top and
    // 18 at the bottom, 20 + 18 - 1 = 37 requests are expected.
    EXPECT_EQ(grid->decodesRequested(), int(shown.size() + shownRows().size()) - 1);
}

TEST_F(BrowserThumbnails, CancelsTheDecodesOfRowsScrolledAway) {
    // Shut before the grid appears, so that no decode can finish and the whole first screen is
    // still there to be cancelled.
    io.setOpen(false);
    showGrid();
    const std::size_t first = shownRows().size();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid->decodesRequested() == int(first); }, PatienceMs));
    // Some are under way, stopped at their first read; the rest wait for a thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return io.waiting() > 0; }, PatienceMs));
    grid->scrollToBottom();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid->decodesCancelled() == int(first); }, PatienceMs));
    const std::size_t last = shownRows().size();
    // Decodes already inside a read can only end once the gate opens, so settling has to come
    // after this.
    io.setOpen(true);
    ASSERT_TRUE(settled());
    // Only the bottom's pictures were kept; the top's are decoded again when scrolled back.
    EXPECT_EQ(grid->cache().count(), int(last) - 1);
    const int before = grid->decodesRequested();
    grid->scrollToTop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->decodesRequested() == before + int(first); },
                                PatienceMs));
    ASSERT_TRUE(settled());
}

TEST_F(BrowserThumbnails, KeepsNoMoreThanTheCacheLimitWhileScrollingThroughAll) {
    showGrid();
    const QPixmap probe = [] {
        QPixmap p(89, 34);
        p.fill(Qt::black);
        return p;
    }();
    // Room for two screens of the largest of these thumbnails, far fewer than all.
    const auto screen = static_cast<qint64>(shownRows().size());
    // With 20 items on a screen, this is room for 40 entries of the probe's cost.
    const qint64 limit =
        browser::ThumbnailCache::costOf(QStringLiteral("@123456+1234"), probe) * 2 * screen;
    grid->cache().setLimit(limit);
    QScrollBar* bar = grid->verticalScrollBar();
    // Steps of half a page make neighbouring stops overlap, so no row between them is passed over.
    for (int at = bar->minimum(); at <= bar->maximum(); at += bar->pageStep() / 2) {
        bar->setValue(at);
        // Paints now instead of at some later event, so that the items of this stop are drawn
        // before the wait.
        grid->viewport()->repaint();
        ASSERT_TRUE(settled());
        EXPECT_LE(grid->cache().bytes(), limit);
    }
    EXPECT_GE(grid->decodesRequested(), Pictures);
    EXPECT_LT(grid->cache().count(), Pictures / 2);  // the first ones went
}

class BrowserThumbnailSelection : public BrowserTest {};

TEST_F(BrowserThumbnailSelection, TheTablesActionsWorkOnWhatIsSelectedInTheGrid) {
    open(writeSample());
    QTest::keyClick(&browser, Qt::Key_2, Qt::ControlModifier);
    auto* grid = browser.findChild<ThumbnailView*>("ThumbnailView");
    ASSERT_TRUE(grid && grid->isVisible());
    const std::vector<SampleMember> sample = sampleMembers();
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid
    // itself.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect item = grid->visualRect(grid->model()->index(row, MemberModel::NameColumn));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, item.center());
    };
    click(1, Qt::NoModifier);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 2);
    const auto out = dir / "out";
    act("ActionExtractSelected", {.out = out});
    std::vector<std::string> written;
    // The directory is listed in no particular order, so both lists are sorted. Comparing them
    // whole also shows that nothing unselected was extracted.
    for (const auto& e : std::filesystem::directory_iterator(out))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected{sample[1].name, sample[3].name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    // The row menu comes up where the grid was clicked.
    const QPoint at = grid->visualRect(grid->model()->index(3, 0)).center();
    QPoint shownAt;
    // Queued before the signal is emitted, since the menu may run an event loop of its own until
    // it is closed. Any popup is closed, but only RowMenu's position is recorded.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (menu->objectName() == "RowMenu") shownAt = menu->pos();
            menu->close();
        }
    });
    emit grid->customContextMenuRequested(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownAt.isNull(); }, PatienceMs));
    EXPECT_LE((shownAt - grid->viewport()->mapToGlobal(at)).manhattanLength(), 2);
    // Delete in the grid removes them, as in the table.
    browser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, PatienceMs));
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, PatienceMs));
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(view()->rowCount(), static_cast<int>(sample.size()) - 2);
    EXPECT_FALSE(names().contains(QString::fromStdString(sample[1].name)));
    EXPECT_FALSE(names().contains(QString::fromStdString(sample[3].name)));
    // The row between the two clicked ones stays, so Ctrl+click added a single row and not a
    // range.
    EXPECT_TRUE(names().contains(QString::fromStdString(sample[2].name)));
}

}  // namespace
}  // namespace uitest
