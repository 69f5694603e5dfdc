// After an extraction: the folder the members went to, opened in the desktop's file manager.
#pragma once

#include <QDBusConnection>
#include <QPushButton>
#include <QString>

namespace browser {

// Opens `directory` in the file manager. With `file` (one file in it), a file manager on `bus`
// that takes org.freedesktop.FileManager1 requests shows the folder with the file selected;
// without one, the folder opens as it is. False when neither could be asked.
bool showInFolder(const QString& directory, const QString& file = {},
                  const QDBusConnection& bus = QDBusConnection::sessionBus());

// "Show in Folder" for the last extraction, hidden until there is one to show.
class ShowInFolderButton : public QPushButton {
    Q_OBJECT

public:
    explicit ShowInFolderButton(QWidget* parent = nullptr);
    // `file` when one member was written, to be selected there.
    void offer(const QString& directory, const QString& file = {});
    void withdraw();

private:
    QString directory_, file_;
};

}  // namespace browser
