// What the browser does with an archive beside showing it: compare it with another, make a patch
// of the changes from another to it, and apply a patch to it, as `quillmere-cli diff` and
// `patch` do. A collaborator of the window: it adds its actions to the window's menus.
#pragma once

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace browser {

class ArchiveTools : public QObject {
    Q_OBJECT

public:
    // `current` gives the path of the archive shown (empty when none); `open` opens another in
    // the window.
    ArchiveTools(QWidget* window, std::function<QString()> current,
                 std::function<void(const QString&)> open);
    ~ArchiveTools() override;

    // Compare With… into `archive`, Make Patch… and Apply Patch… into `file`.
    void addTo(QMenu* archive, QMenu* file);
    // Enabled while an archive is shown.
    void setEnabled(bool shown);

    // The steps, each with the files already chosen, as the dialogs lead to them.
    void compareWith(const QString& other);
    void makePatch(const QString& older, const QString& output);
    void applyPatch(const QString& patch, const QString& output);

signals:
    // A patch was made or applied; the message says what, or why not.
    void finished(bool ok, const QString& message);

private:
    void chooseCompared();
    void chooseMakePatch();
    void chooseApplyPatch();
    // Runs `work` off the window thread, with a progress box, and says how it went.
    void run(const QString& title, std::function<QString()> work,
             std::function<void()> afterwards = {});

    QWidget* window_;
    std::function<QString()> current_;
    std::function<void(const QString&)> open_;
    QAction* compare_ = nullptr;
    QAction* make_ = nullptr;
    QAction* apply_ = nullptr;
    QThreadPool pool_;
    QFutureWatcher<QString> watcher_;
};

}  // namespace browser
