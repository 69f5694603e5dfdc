/*
 * Shows the members as a grid of small pictures, decoded as they are needed. Painting an item asks
 * for its thumbnail; one not in the cache is decoded on a thread pool while the type icon is
 * drawn, and the queued result enters the cache and repaints the grid. Scrolling, resizing and
 * removed or reordered rows start a sweep that cancels decodes no longer in view. The cache and
 * the pending decodes are touched on the window thread alone, so they need no lock; the two sides
 * share just an atomic flag.
 */
#include "thumbnail_view.h"

#include <QAbstractProxyModel>
#include <QActionGroup>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <algorithm>

#include "member_device.h"
#include "member_model.h"
#include "scaled_picture.h"

namespace browser {

namespace {

// The bytes a member's thumbnail is made of: its range of the archive, or its file.
QString keyOf(const Member& m) {
    // A member at offset 4096 with 512 bytes gets "@4096+512". Such a key holds for one archive
    // only, which is why the cache is emptied when the model is reset.
    if (m.file.empty()) return QStringLiteral("@%1+%2").arg(m.offset).arg(m.size);
    return QStringLiteral("%1+%2").arg(QString::fromStdString(m.file)).arg(m.size);
}

// Draws a row as the style draws an icon view's item, its thumbnail in place of its type icon.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailDelegate(ThumbnailView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        // This call also starts the decode when there is no thumbnail yet, so just the items that
        // get painted are ever decoded.
        const QPixmap thumbnail = view_->thumbnail(index);
        // A type icon is drawn at half the thumbnail's size, its name level with the others'.
        if (!thumbnail.isNull())
            item.icon = QIcon(thumbnail);
        else
            item.icon = QIcon(item.icon.pixmap(view_->iconSize() / 2, view_->devicePixelRatioF()));
        item.decorationSize = view_->iconSize();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return view_->gridSize();
    }

private:
    ThumbnailView* view_;
};

}  // namespace

ThumbnailView::ThumbnailView(const Document& document, QWidget* parent)
    : QListView(parent), document_(document) {
    setObjectName(QStringLiteral("ThumbnailView"));
    setAccessibleName(tr("Thumbnails"));
    setAccessibleDescription(tr("The archive's members as small pictures, one beside the other"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    // Files dropped on the grid go to the window, which adds them.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIconSize({Side, Side});
    const int line = fontMetrics().height();
    setGridSize({Side + 2 * line, Side + 3 * line});
    setItemDelegate(new ThumbnailDelegate(this));
    // A decode is one thread's whole work while it runs; the window thread never decodes.
    pool_.setObjectName(QStringLiteral("ThumbnailPool"));
    // Half the processor's threads, but at least 1 and at most 4: 1 gives 1, 6 give 3 and 16 give
    // 4.
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    sweepTimer_.setSingleShot(true);
    // With no delay the sweep runs once control is back in the event loop, so several scroll steps
    // in a row lead to one sweep.
    sweepTimer_.setInterval(0);
    connect(&sweepTimer_, &QTimer::timeout, this, &ThumbnailView::sweep);
}

// The tasks hold `this`, so they must all have finished before the members go. Cancelling first
// keeps the wait short.
ThumbnailView::~ThumbnailView() {
    cancelAll();
    pool_.waitForDone();
}

// The index may belong to a filter or to a stack of proxies, so it is mapped down to the model
// whose rows are the document's members. The result is null for an invalid index, with no archive
// open, or for a row past the members.
const Member* ThumbnailView::memberAt(const QModelIndex& index) const {
    if (!index.isValid() || !document_.isOpen()) return nullptr;
    QModelIndex source = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    const auto row = static_cast<std::size_t>(source.row());
    return row < document_.members().size() ? &document_.members()[row] : nullptr;
}

QPixmap ThumbnailView::thumbnail(const QModelIndex& index) {
    const Member* member = memberAt(index);
    if (!member || !member->readable || !isPicture(document_.session().type(*member))) return {};
    const QString key = keyOf(*member);
    // A null pixmap kept for a picture that did not decode is returned as well, so it is not tried
    // again at each paint.
    if (const QPixmap* kept = cache_.find(key)) return *kept;
    if (!pending_.contains(key)) request(key, *member, index);
    return {};
}

void ThumbnailView::request(const QString& key, const Member& member, const QModelIndex& index) {
    // The pending entry and the task share this flag, so either may outlive the other.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // A persistent index follows its row when rows move and turns invalid when the row is removed,
    // which the sweep relies on.
    pending_.insert(key, {QPersistentModelIndex(index), cancelled});
    ++requested_;
    const qreal scale = devicePixelRatioF();
    // The picture is made in device pixels: at a scale of 2 it is twice Side, and marked with that
    // ratio it is drawn at Side again.
    const int side = qRound(Side * scale);
    // The archive and the member are captured by value, because the document may change while the
    // task waits or runs.
    pool_.start([this, key, cancelled, side, scale, archive = document_.archive(), member] {
        QImage picture;
        if (!*cancelled) {
            // The device is given the flag to ask, so a decode under way can be cut short as well
            // as one not yet begun.
            MemberDevice device(archive, member, [cancelled] { return cancelled->load(); });
            if (device.open(QIODevice::ReadOnly)) picture = scaledPicture(device, side);
            picture.setDevicePixelRatio(scale);
        }
        // A cancelled task reports too, and ended() sorts it out. The result travels as a QImage,
        // since a QPixmap belongs to the window thread.
        QMetaObject::invokeMethod(
            this, [this, key, cancelled, picture] { ended(key, cancelled, picture); },
            Qt::QueuedConnection);
    });
}

void ThumbnailView::ended(const QString& key, const std::shared_ptr<std::atomic_bool>& cancelled,
                          const QImage& picture) {
    // A key can be cancelled and requested again while the first task still runs. The flags then
    // differ, so the late result of the first is ignored and the second request stays pending.
    const auto found = pending_.constFind(key);
    // A cancelled decode, or one of an archive shown before, keeps nothing.
    if (found == pending_.constEnd() || found->cancelled != cancelled) return;
    pending_.erase(found);
    if (*cancelled) return;
    cache_.insert(key, QPixmap::fromImage(picture));
    viewport()->update();
    emit decoded();
}

// A decode cancelled here is not lost for good: when its item is painted again, thumbnail() finds
// neither a picture nor a pending entry and makes a new request.
void ThumbnailView::sweep() {
    const QRect shown = viewport()->rect();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->index.isValid() && visualRect(it->index).intersects(shown)) {
            ++it;
            continue;
        }
        *it->cancelled = true;
        ++cancelled_;
        it = pending_.erase(it);
    }
}

// Sets the flags without waiting for the tasks; what they still report finds no entry in ended().
void ThumbnailView::cancelAll() {
    for (const Pending& p : std::as_const(pending_)) *p.cancelled = true;
    cancelled_ += static_cast<int>(pending_.size());
    pending_.clear();
}

void ThumbnailView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    sweepTimer_.start();
}

void ThumbnailView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    sweepTimer_.start();
}

ThumbnailView* ThumbnailView::besideTable(QTableView& table, const Document& document,
                                          QMainWindow& window) {
    auto* views = new QStackedWidget;
    views->setObjectName(QStringLiteral("MemberViews"));
    views->setSizePolicy(table.sizePolicy());
    // The stack takes the table's place while the table still holds it; adding the table to the
    // stack afterwards takes it out of its old parent. In a layout, replaceWidget() hands back the
    // table's old item, which is then deleted.
    if (auto* splitter = qobject_cast<QSplitter*>(table.parentWidget()))
        splitter->insertWidget(splitter->indexOf(&table), views);
    else if (QLayout* layout = table.parentWidget()->layout())
        delete layout->replaceWidget(&table, views);
    views->addWidget(&table);
    auto* grid = new ThumbnailView(document, views);
    views->addWidget(grid);

    // The table must have its model by now. setModel() gives the grid a selection model of its
    // own, so the shared one is set after it and the grid's own is deleted, which the view does
    // not do itself. Selection and current row are then the same in both views.
    grid->setModel(table.model());
    grid->setModelColumn(MemberModel::NameColumn);
    QItemSelectionModel* own = grid->selectionModel();
    grid->setSelectionModel(table.selectionModel());
    delete own;
    // What a new archive or an edit leaves of the thumbnails shown.
    QAbstractItemModel* model = table.model();
    // An offset and a size may name other bytes in the next archive, so old thumbnails must not be
    // found again.
    connect(model, &QAbstractItemModel::modelReset, grid, [grid] {
        grid->cancelAll();
        grid->cache_.clear();
    });
    connect(model, &QAbstractItemModel::dataChanged, grid,
            [grid](const QModelIndex& first, const QModelIndex& last) {
                // Just members held in a file of their own are dropped: the file may have changed
                // while its path and size, and so its key, stayed the same.
                for (int row = first.row(); row <= last.row(); ++row) {
                    const Member* m = grid->memberAt(first.siblingAtRow(row));
                    if (m && !m->file.empty()) grid->cache_.remove(keyOf(*m));
                }
            });
    // Rows that went or moved may have taken pending items out of view.
    connect(model, &QAbstractItemModel::rowsRemoved, grid, [grid] { grid->sweepTimer_.start(); });
    connect(model, &QAbstractItemModel::layoutChanged, grid, [grid] { grid->sweepTimer_.start(); });

    // The table's shortcuts, its row menu and its double click work on the grid's rows.
    grid->addActions(table.actions());
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The table's handlers expect a position in the table's viewport, so the grid's goes by way of
    // the screen.
    connect(grid, &QWidget::customContextMenuRequested, &table, [grid, &table](QPoint at) {
        emit table.customContextMenuRequested(
            table.viewport()->mapFromGlobal(grid->viewport()->mapToGlobal(at)));
    });
    connect(grid, &QAbstractItemView::doubleClicked, &table, &QAbstractItemView::doubleClicked);

    QMenu* view = window.findChild<QMenu*>(QStringLiteral("MenuView"));
    if (!view) {
        view = new QMenu(tr("&View"), &window);
        view->setObjectName(QStringLiteral("MenuView"));
        const QMenu* extract = window.findChild<QMenu*>(QStringLiteral("MenuExtract"));
        // Placed before the Extract menu, or at the end of the bar when there is none.
        window.menuBar()->insertMenu(extract ? extract->menuAction() : nullptr, view);
    }
    auto* group = new QActionGroup(view);
    const auto show = [views, view, group](QWidget* shown, const QString& text,
                                           const QKeySequence& key, const char* name) {
        QAction* a = view->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setCheckable(true);
        // The table was added to the stack first and so is the current one, which checks Details
        // at the start.
        a->setChecked(views->currentWidget() == shown);
        group->addAction(a);
        connect(a, &QAction::triggered, views, [views, shown] {
            // Read before the switch, because the view that gets hidden loses the focus.
            const bool focused = views->currentWidget()->hasFocus();
            views->setCurrentWidget(shown);
            // What gives the table the focus gives it to the grid while the grid is shown.
            auto* table = static_cast<QAbstractItemView*>(views->widget(0));
            // The table itself needs no proxy, so showing it clears the one set for the grid.
            table->setFocusProxy(shown == table ? nullptr : shown);
            auto* items = static_cast<QAbstractItemView*>(shown);
            if (focused) items->setFocus(Qt::ShortcutFocusReason);
            // The current row is shared but the scroll positions are not, so the view coming up is
            // scrolled to that row.
            items->scrollTo(items->currentIndex());
        });
    };
    show(&table, tr("&Details"), QKeySequence(Qt::CTRL | Qt::Key_1), "ActionDetails");
    show(grid, tr("&Thumbnails"), QKeySequence(Qt::CTRL | Qt::Key_2), "ActionThumbnails");
    return grid;
}

}  // namespace browser
