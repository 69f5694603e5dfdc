// What a browser leaves for the next one: its window's layout, the archives opened last and
// the folder files were last added from.
#pragma once

#include <QStringList>

class QMainWindow;
class QSplitter;
class QTableView;

namespace browser {

class LayoutMemory {
public:
    // Window geometry, splitter, columns and sort as the last browser closed left them. The
    // table keeps at least `tableWidth` (all its columns) where the window has that room: a
    // splitter dragged far left last time must not hide them.
    static void restore(QMainWindow& window, QSplitter& splitter, QTableView& table,
                        int tableWidth = 0);
    // Forgets the layout remembered, for View ▸ Reset Layout.
    static void forget();
    static void remember(const QMainWindow& window, const QSplitter& splitter,
                         const QTableView& table);

    // The archives opened last, the most recent first.
    static QStringList recent();
    static void rememberRecent(const QString& path);
    // An archive that is gone is not offered again.
    static void forgetRecent(const QString& path);

    // The folder the last Add Files… took files from; empty before the first.
    static QString addFolder();
    static void rememberAddFolder(const QString& folder);

    static constexpr int RecentKept = 8;
};

}  // namespace browser
