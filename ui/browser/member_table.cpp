#include "member_table.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace browser {

QStringList droppedFiles(const QMimeData* mime, const QObject* source, const QObject* self) {
    QStringList files;
    // Our own rows dropped back are files we just wrote into the drag directory.
    if (!mime || !mime->hasUrls() || (source && source == self)) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        const QString file = url.toLocalFile();
        if (!QFileInfo(file).isFile()) return {};
        files << file;
    }
    return files;
}

MemberTable::MemberTable(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setSortingEnabled(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setWordWrap(false);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // One row height for all: 8,191 rows are never measured one by one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSortIndicatorShown(true);
}

void MemberTable::startDrag(Qt::DropActions) {
    QMimeData* mime = dragMimeData();
    if (!mime) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// Files from elsewhere are taken as a copy; anything else is refused.
void MemberTable::takeDrag(QDragMoveEvent* event) {
    if (droppedFiles(event->mimeData(), event->source(), this).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MemberTable::dragEnterEvent(QDragEnterEvent* event) {
    takeDrag(event);
}

void MemberTable::dragMoveEvent(QDragMoveEvent* event) {
    takeDrag(event);
}

void MemberTable::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData(), event->source(), this);
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(files, at.isValid() ? at.row() : -1);
}

}  // namespace browser
