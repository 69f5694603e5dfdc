#include "layout_memory.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QTableView>

namespace browser {

namespace {

const QString Geometry = QStringLiteral("browser/geometry");
const QString Splitter = QStringLiteral("browser/splitter");
const QString Columns = QStringLiteral("browser/columns");
const QString Recent = QStringLiteral("browser/recent");

}  // namespace

void LayoutMemory::restore(QMainWindow& window, QSplitter& splitter, QTableView& table) {
    const QSettings settings;
    window.restoreGeometry(settings.value(Geometry).toByteArray());
    splitter.restoreState(settings.value(Splitter).toByteArray());
    QHeaderView* header = table.horizontalHeader();
    if (header->restoreState(settings.value(Columns).toByteArray()))
        table.sortByColumn(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

void LayoutMemory::remember(const QMainWindow& window, const QSplitter& splitter,
                            const QTableView& table) {
    QSettings settings;
    settings.setValue(Geometry, window.saveGeometry());
    settings.setValue(Splitter, splitter.saveState());
    settings.setValue(Columns, table.horizontalHeader()->saveState());
}

QStringList LayoutMemory::recent() {
    return QSettings().value(Recent).toStringList();
}

void LayoutMemory::rememberRecent(const QString& path) {
    QStringList paths = recent();
    paths.removeAll(path);
    paths.prepend(path);
    QSettings().setValue(Recent, paths.mid(0, RecentKept));
}

void LayoutMemory::forgetRecent(const QString& path) {
    QStringList paths = recent();
    if (paths.removeAll(path) > 0) QSettings().setValue(Recent, paths);
}

}  // namespace browser
