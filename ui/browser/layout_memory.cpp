/*
 * Keeps the window layout, the recent archives and the last folder in QSettings, each under its
 * own key. Nothing is cached: every call reads or writes the settings directly.
 */
#include "layout_memory.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace browser {

namespace {

const QString Geometry = QStringLiteral("browser/geometry");
const QString Splitter = QStringLiteral("browser/splitter");
const QString Columns = QStringLiteral("browser/columns");
const QString Recent = QStringLiteral("browser/recent");
const QString AddFolder = QStringLiteral("browser/addFolder");

}  // namespace

void LayoutMemory::restore(QMainWindow& window, QSplitter& splitter, QTableView& table,
                           int tableWidth) {
    const QSettings settings;
    window.restoreGeometry(settings.value(Geometry).toByteArray());
    // On a first run the values are empty arrays, which the restore calls reject, leaving the
    // defaults in place.
    splitter.restoreState(settings.value(Splitter).toByteArray());
    // Sizes are known once the window is laid out, after it is shown.
    QTimer::singleShot(0, &splitter, [&splitter, tableWidth] {
        QList<int> sizes = splitter.sizes();
        if (sizes.size() != 2) return;
        const int total = sizes[0] + sizes[1];
        // The preview keeps a quarter at least; the table what its columns need within that.
        const int wanted = std::min(tableWidth, total - total / 4);
        if (sizes[0] < wanted) splitter.setSizes({wanted, total - wanted});
    });
    QHeaderView* header = table.horizontalHeader();
    // The header brings back only the indicator; the rows still have to be sorted to match it.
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

void LayoutMemory::forget() {
    QSettings settings;
    // The recent archives and the add folder are not layout and stay.
    for (const QString& key : {Geometry, Splitter, Columns}) settings.remove(key);
}

QStringList LayoutMemory::recent() {
    return QSettings().value(Recent).toStringList();
}

void LayoutMemory::rememberRecent(const QString& path) {
    QStringList paths = recent();
    // Removing the path first moves a known archive to the front without a duplicate; a ninth path
    // then pushes out the oldest.
    paths.removeAll(path);
    paths.prepend(path);
    QSettings().setValue(Recent, paths.mid(0, RecentKept));
}

void LayoutMemory::forgetRecent(const QString& path) {
    QStringList paths = recent();
    if (paths.removeAll(path) > 0) QSettings().setValue(Recent, paths);
}

QString LayoutMemory::addFolder() {
    return QSettings().value(AddFolder).toString();
}

void LayoutMemory::rememberAddFolder(const QString& folder) {
    QSettings().setValue(AddFolder, folder);
}

}  // namespace browser
