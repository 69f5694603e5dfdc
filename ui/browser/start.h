// All the main window and the program's entry need of the browser: a way to start one.
#pragma once

#include <QString>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace browser {

// A browser window of its own, shown and opened on `path` unless that is empty; it is deleted
// when it is closed.
QWidget* browse(const QString& path = {});

// Gives a field's context menu an entry that opens a browser on the archive `archive` names when
// the menu is shown: how the main window reaches the browser.
void offerBrowser(QLineEdit* field, std::function<QString()> archive);
void offerBrowser(QPlainTextEdit* field, std::function<QString()> archive);

}  // namespace browser
