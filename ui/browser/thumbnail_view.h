// The members as a grid: each picture's thumbnail and every other member's type icon, over the
// same rows, filter and selection as the table.
#pragma once

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

#include "document.h"
#include "thumbnail_cache.h"

class QMainWindow;
class QTableView;

namespace browser {

class ThumbnailView : public QListView {
    Q_OBJECT

public:
    // The side of the square a thumbnail fits, in device-independent pixels.
    static constexpr int Side = 128;
    // What the scaled thumbnails may hold at most: about 2,000 of them at full size.
    static constexpr qint64 DefaultCacheLimit = 128LL << 20;

    explicit ThumbnailView(const Document& document, QWidget* parent = nullptr);
    ~ThumbnailView() override;

    // Puts a grid beside `table` (in its place in the layout, the two switched by View ▸
    // Details and View ▸ Thumbnails of `window`), over the table's model and selection, with
    // the table's shortcuts, row menu and double click.
    static ThumbnailView* besideTable(QTableView& table, const Document& document,
                                      QMainWindow& window);

    ThumbnailCache& cache() { return cache_; }
    // What the view asked of its threads so far: decodes started, and those it cancelled
    // because their rows left the screen before they were done.
    int decodesRequested() const { return requested_; }
    int decodesCancelled() const { return cancelled_; }
    int decodesPending() const { return static_cast<int>(pending_.size()); }

    // The thumbnail of the row `index` shows, null while it is decoded or for a member that is no
    // picture. Asks for it to be decoded when it is neither kept nor under way.
    QPixmap thumbnail(const QModelIndex& index);

signals:
    // A decode ended and its thumbnail is kept (null when it did not decode).
    void decoded();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pending {
        QPersistentModelIndex index;  // the row it was asked for
        std::shared_ptr<std::atomic_bool> cancelled;
    };
    const Member* memberAt(const QModelIndex& index) const;
    void request(const QString& key, const Member& member, const QModelIndex& index);
    void ended(const QString& key, const std::shared_ptr<std::atomic_bool>& cancelled,
               const QImage& picture);
    // Cancels the decodes of rows no longer on screen.
    void sweep();
    void cancelAll();

    const Document& document_;
    ThumbnailCache cache_{DefaultCacheLimit};
    QHash<QString, Pending> pending_;
    QTimer sweepTimer_;
    int requested_ = 0, cancelled_ = 0;
    QThreadPool pool_;  // last: its threads end before the rest goes
};

}  // namespace browser
