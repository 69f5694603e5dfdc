/*
 * Shows an extracted file or its folder in the desktop's file manager. showInFolder() goes over
 * D-Bus when there is a file to select and the bus offers the service; otherwise, or when the
 * message cannot be sent, it opens the directory as a URL. The button keeps the pair last given to
 * offer() and uses it on a click.
 */
#include "show_in_folder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QStyle>
#include <QUrl>

namespace browser {

namespace {

const QString FileManager = QStringLiteral("org.freedesktop.FileManager1");

// Running, or started by the bus when asked.
bool offered(const QDBusConnection& bus) {
    // interface() is null on a bus that is not connected, so this test has to come before the
    // queries below.
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(FileManager)) return true;
    const QDBusReply<QStringList> names =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return names.isValid() && names.value().contains(FileManager);
}

}  // namespace

bool showInFolder(const QString& directory, const QString& file, const QDBusConnection& bus) {
    if (!file.isEmpty() && offered(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            FileManager, QStringLiteral("/org/freedesktop/FileManager1"), FileManager,
            QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())
                                .toString(QUrl::FullyEncoded)}
             << QString();
        // Not waited for: a file manager that starts slowly would hold the window.
        if (bus.send(call)) return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(directory).absoluteFilePath()));
}

ShowInFolderButton::ShowInFolderButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("ShowInFolder"));
    setText(tr("Show in Folder"));
    setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // Hidden explicitly, so that showing the parent does not show the button too; offer() does
    // that.
    hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (showInFolder(directory_, file_)) return;
        QMessageBox box(QMessageBox::Warning, tr("Quillmere browser"),
                        tr("%1 cannot be shown.").arg(directory_), QMessageBox::Ok, window());
        box.setInformativeText(tr("No file manager answered."));
        box.exec();
    });
}

// Both fields are replaced together: an offer without a file drops the one selected before.
void ShowInFolderButton::offer(const QString& directory, const QString& file) {
    directory_ = directory;
    file_ = file;
    setToolTip(directory);
    show();
}

void ShowInFolderButton::withdraw() {
    hide();
    directory_.clear();
    file_.clear();
}

}  // namespace browser
