// Scaled thumbnails kept within a byte limit, the least recently shown dropped first.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <list>

namespace browser {

class ThumbnailCache {
public:
    explicit ThumbnailCache(qint64 limit) : limit_(limit) {}

    // The thumbnail kept under `key`, now the most recently used; null when none is kept. A
    // kept null pixmap is a picture that did not decode.
    const QPixmap* find(const QString& key);
    // Keeps `thumbnail`, dropping the least recently used ones until all fit the limit.
    void insert(const QString& key, const QPixmap& thumbnail);
    void remove(const QString& key);
    void clear();
    void setLimit(qint64 limit);

    qint64 bytes() const { return bytes_; }
    qint64 limit() const { return limit_; }
    int count() const { return static_cast<int>(entries_.size()); }

    // What one thumbnail costs: its pixels, and a little for the entry itself.
    static qint64 costOf(const QString& key, const QPixmap& thumbnail);

private:
    struct Entry {
        QString key;
        QPixmap thumbnail;
        qint64 cost;
    };
    void trim();

    qint64 limit_;
    qint64 bytes_ = 0;
    std::list<Entry> entries_;  // the most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
};

}  // namespace browser
