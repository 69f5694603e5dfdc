// The browser's save flow: Save and Save As as jobs, the answers when the archive changed on disk,
// the members that cannot go in, and whether the archive shown may be left with unsaved changes.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "vct/archive_creator.h"

class QStatusBar;
class QWidget;

class QMessageBox;

namespace browser {

class Document;
class JobProgress;
class OpenedFiles;

// A box over `parent` saying what was not done and why.
void refuse(QWidget* parent, const QString& what, const QString& why);
// Gives a box room enough that a path in it does not wrap word by word.
void widen(QMessageBox& box);

class SaveFlow : public QObject {
    Q_OBJECT

public:
    // `load` opens an archive in the window, saying why when it cannot.
    SaveFlow(Document& document, JobProgress& progress, OpenedFiles& opened, QWidget* window,
             QStatusBar* status, std::function<bool(const QString&)> load);

    // Hears whether the archive was saved, once that is known.
    using Saved = std::function<void(bool saved)>;
    void save();
    // With `fresh`, the dialog proposes a name no file has beside the archive (after the
    // changed-on-disk warning, where the archive's own name is the one not to take).
    void saveAs(const Saved& saved, bool fresh = false);
    void saveTo(const QString& target, const Saved& saved);

    // Whether the archive shown may be left now (nothing unsaved, or discarded), not at all, or
    // once it is saved, when `then` is called.
    enum class Leaving { Now, No, Later };
    Leaving leave(const std::function<void()>& then);

private:
    void ended(const QString& target, const std::vector<std::size_t>& leftOut,
               const vct::CreateResult& result, const Saved& saved);
    // False when the archive on disk is still the one opened, or `target` is another file; else
    // the user chose what to do instead of overwriting it, and `saved` hears of it.
    bool answeredChangeOnDisk(const QString& target, const Saved& saved);
    // The rows that cannot be saved, and whether the user agreed to save without them.
    bool mayLeaveOut(std::vector<std::size_t>& leftOut);
    void refuse(const QString& what, const QString& why) { browser::refuse(window_, what, why); }

    Document& document_;
    JobProgress& progress_;
    OpenedFiles& opened_;
    QWidget* window_;
    QStatusBar* status_;
    std::function<bool(const QString&)> load_;
};

}  // namespace browser
