/*
 * Keeps pixmaps in a list ordered by use, with a hash from each key to its place in the list.
 * Finding or inserting an entry brings it to the front, and trimming takes entries from the back
 * until the summed cost is within the limit. List, hash and sum must change together.
 */
#include "thumbnail_cache.h"

namespace browser {

qint64 ThumbnailCache::costOf(const QString& key, const QPixmap& thumbnail) {
    constexpr qint64 entryOverhead = 96;
    // depth() is in bits: 100 by 50 pixels at 32 bits cost 20000 bytes. A null pixmap has none but
    // still pays for its key and entry.
    const qint64 pixels = qint64(thumbnail.width()) * thumbnail.height() * thumbnail.depth() / 8;
    return pixels + key.size() * qint64(sizeof(QChar)) + entryOverhead;
}

const QPixmap* ThumbnailCache::find(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) return nullptr;
    // Splicing moves the node without copying it, so the iterators in the hash stay valid.
    entries_.splice(entries_.begin(), entries_, *found);
    return &entries_.front().thumbnail;
}

void ThumbnailCache::remove(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) return;
    bytes_ -= (*found)->cost;
    entries_.erase(*found);
    index_.erase(found);
}

void ThumbnailCache::insert(const QString& key, const QPixmap& thumbnail) {
    // An earlier entry under this key goes first, or its cost would be counted twice.
    remove(key);
    const qint64 cost = costOf(key, thumbnail);
    entries_.push_front({key, thumbnail, cost});
    index_.insert(key, entries_.begin());
    bytes_ += cost;
    // A thumbnail that costs more than the whole limit is itself dropped here, so an insert does
    // not promise that find() succeeds.
    trim();
}

void ThumbnailCache::clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

void ThumbnailCache::setLimit(qint64 limit) {
    limit_ = limit;
    trim();
}

void ThumbnailCache::trim() {
    while (bytes_ > limit_ && !entries_.empty()) {
        bytes_ -= entries_.back().cost;
        // The key is read from the entry, so the hash is cleared before the entry goes.
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
}

}  // namespace browser
