// What a browser leaves for the next one: its window's layout and the archives opened last.
#pragma once

#include <QStringList>

class QMainWindow;
class QSplitter;
class QTableView;

namespace browser {

class LayoutMemory {
public:
    // Window geometry, splitter, columns and sort as the last browser closed left them.
    static void restore(QMainWindow& window, QSplitter& splitter, QTableView& table);
    static void remember(const QMainWindow& window, const QSplitter& splitter,
                         const QTableView& table);

    // The archives opened last, the most recent first.
    static QStringList recent();
    static void rememberRecent(const QString& path);
    // An archive that is gone is not offered again.
    static void forgetRecent(const QString& path);

    static constexpr int RecentKept = 8;
};

}  // namespace browser
