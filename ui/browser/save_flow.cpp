/*
 * Takes a save from the user's request to its outcome, asking whatever has to be asked on the way.
 * Save, Save As and leaving a modified archive all lead to saveTo, which first looks for changes
 * on disk, then for members that cannot be written, and then starts a job whose result arrives in
 * ended. The outcome travels in the `saved` callback, which each path calls once or hands on to
 * another save, so a function that has passed it on must not call it again. After a successful
 * write the saved file is loaded into the window.
 */
#include "save_flow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <memory>
#include <optional>

#include "document.h"
#include "job_progress.h"
#include "open_member.h"
#include "save.h"
#include "texts.h"

namespace browser {

// Adds an empty row below whatever the grid holds, spanning its columns, so callers put in their
// texts and buttons first. At an average character width of 7 pixels the row asks for 420. The
// grid takes ownership of the spacer; a box with another kind of layout is left as it is.
void widen(QMessageBox& box) {
    // A box as narrow as Qt makes it breaks a path word by word; room for 60 characters keeps
    // most on one line.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(60 * box.fontMetrics().averageCharWidth(), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// Blocks until the user closes the box. The translations are looked up in SaveFlow's context, as a
// free function has none of its own.
void refuse(QWidget* parent, const QString& what, const QString& why) {
    QMessageBox box(QMessageBox::Warning, SaveFlow::tr("Quillmere browser"), what, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("RefusalBox"));
    box.setInformativeText(why);
    widen(box);
    box.exec();
}

// The window is the parent and so deletes this object; the document, progress and opened files are
// held by reference and must outlive its use of them.
SaveFlow::SaveFlow(Document& document, JobProgress& progress, OpenedFiles& opened, QWidget* window,
                   QStatusBar* status, std::function<bool(const QString&)> load)
    : QObject(window),
      document_(document),
      progress_(progress),
      opened_(opened),
      window_(window),
      status_(status),
      load_(std::move(load)) {}

// Now tells the caller to go on by itself, No to stay. Later means a save is still running: `then`
// is called when it succeeds, and not at all when it fails or is stopped.
SaveFlow::Leaving SaveFlow::leave(const std::function<void()>& then) {
    if (!document_.isOpen() || !document_.modified()) return Leaving::Now;
    QMessageBox box(
        QMessageBox::Question, tr("Unsaved changes"),
        tr("%1 has changes that are not saved.").arg(QFileInfo(document_.path()).fileName()),
        QMessageBox::NoButton, window_);
    box.setObjectName(QStringLiteral("UnsavedChangesBox"));
    box.setInformativeText(tr("Save them before you go on?"));
    QPushButton* saveButton = box.addButton(tr("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveButton);
    box.setEscapeButton(cancel);
    widen(box);
    box.exec();
    if (box.clickedButton() == discard) return Leaving::Now;
    if (box.clickedButton() != saveButton) return Leaving::No;
    // A save refused before it started answers at once; one that runs answers when it ended.
    auto inside = std::make_shared<bool>(true);
    auto answer = std::make_shared<std::optional<bool>>();
    saveTo(document_.path(), [inside, answer, then](bool saved) {
        if (*inside)
            *answer = saved;
        else if (saved)
            then();
    });
    *inside = false;
    // No answer yet means a job was started and will report by itself.
    if (!*answer) return Leaving::Later;
    return **answer ? Leaving::Now : Leaving::No;
}

void SaveFlow::save() {
    if (document_.isOpen()) saveTo(document_.path(), [](bool) {});
}

namespace {

// "BG.VCT" → "BG (2).VCT", or the first number that no file beside it has.
QString freshName(const QString& path) {
    const QFileInfo info(path);
    // Just the last suffix is split off, so "A.B.VCT" becomes "A.B (2).VCT"; a name without a
    // suffix gets no dot at its end.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(
            QStringLiteral("%1 (%2)%3").arg(info.completeBaseName()).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

}  // namespace

// With `fresh`, the dialog proposes a name not yet taken, for when the file at the archive's own
// path must not be overwritten. Cancelling counts as not saved.
void SaveFlow::saveAs(const Saved& saved, bool fresh) {
    if (!document_.isOpen()) return saved(false);
    QFileDialog dialog(window_, tr("Save the archive as"));
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("VCT files (*.vct)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("VCT"));
    dialog.selectFile(fresh ? freshName(document_.path()) : document_.path());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return saved(false);
    saveTo(dialog.selectedFiles().front(), saved);
}

void SaveFlow::saveTo(const QString& target, const Saved& saved) {
    if (!document_.isOpen() || progress_.busy()) return saved(false);
    // This comes before the question about unsavable members, which would be pointless if the save
    // cannot go ahead. The callback has been dealt with when it returns true.
    if (answeredChangeOnDisk(target, saved)) return;
    std::vector<std::size_t> leftOut;
    if (!mayLeaveOut(leftOut)) return saved(false);
    SaveJob* job = document_.save(target, leftOut, tr("Saving %1").arg(target));
    progress_.follow(job);
    // The target, the rows and the callback are captured by value, since the job ends after this
    // function has returned. With `this` as context, the connection goes away with the SaveFlow.
    connect(job, &SaveJob::finished, this,
            [this, target, leftOut, saved](const vct::CreateResult& result) {
                ended(target, leftOut, result, saved);
            });
}

void SaveFlow::ended(const QString& target, const std::vector<std::size_t>& leftOut,
                     const vct::CreateResult& result, const Saved& saved) {
    // Changed while it was written: asked about as a change found before.
    if (result.problem == vct::Problem::ArchiveChanged && answeredChangeOnDisk(target, saved))
        return;
    // Counted before load_ below, which may replace the members: 5 rows with 2 left out make 3.
    const std::size_t count = document_.members().size() - leftOut.size();
    if (result.problem == vct::Problem::Stopped) {
        status_->showMessage(tr("Stopped; %1 is as it was.").arg(target), 10000);
    } else if (result.problem != vct::Problem::None) {
        // The writer counts sources, not rows. With row 1 left out, source 1 is row 2, which the
        // message calls member 3. A result that names no member gets the general message.
        const std::optional<std::size_t> row = rowOfSource(result.member, leftOut);
        refuse(row && *row < document_.members().size()
                   ? tr("%1 is not saved: member %2 %3 cannot go into it.")
                         .arg(target)
                         .arg(Texts::number(std::int64_t(*row + 1)))
                         .arg(visibleName(document_.members()[*row].name))
                   : tr("%1 is not saved.").arg(target),
               Texts::createResult(result));
    } else {
        // The saved archive is what the window shows from now on, with nothing left to undo.
        opened_.saving(target, leftOut);
        if (load_(target))
            status_->showMessage(
                count == 1
                    ? tr("Saved 1 member to %1.").arg(target)
                    : tr("Saved %1 members to %2.").arg(Texts::number(std::int64_t(count)), target),
                10000);
    }
    // Reports the write alone: a stopped save counts as not saved, and a failed load_ does not
    // turn a written archive into a failure.
    saved(result.problem == vct::Problem::None);
}

// Returns false when the save may go on. True means the user was asked and `saved` was called or
// passed to saveAs, so the caller just returns.
bool SaveFlow::answeredChangeOnDisk(const QString& target, const Saved& saved) {
    const DiskState state = document_.onDisk();
    const bool own = QFileInfo(target).absoluteFilePath() == document_.path();
    // A replaced file matters only when the save would go over it. Any other change stops a save
    // to every target.
    if (state == DiskState::AsOpened || (state == DiskState::Replaced && !own)) return false;
    QMessageBox box(QMessageBox::Warning, tr("Quillmere browser"),
                    tr("%1 was changed by another program after it was opened.")
                        .arg(visibleName(QFileInfo(document_.path()).fileName())),
                    QMessageBox::NoButton, window_);
    box.setObjectName(QStringLiteral("ChangedOnDiskBox"));
    QPushButton* saveAsButton = nullptr;
    if (state == DiskState::Replaced) {
        box.setInformativeText(
            tr("Saving would overwrite what that program wrote. Save your "
               "changes under another name, or reload the archive as it is "
               "now and lose them."));
        saveAsButton = box.addButton(tr("Save As…"), QMessageBox::AcceptRole);
    } else {
        // The opened file's own bytes changed: the kept members would be read from the new ones.
        box.setInformativeText(
            tr("Its members' bytes are no longer the ones shown, so the "
               "changes cannot be saved. Reload the archive as it is now; "
               "the changes are lost."));
    }
    QPushButton* reload = box.addButton(tr("Reload"), QMessageBox::DestructiveRole);
    box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    widen(box);
    box.exec();
    if (saveAsButton && box.clickedButton() == saveAsButton) {
        // This leads back to saveTo, which looks at the disk again: another path passes while the
        // state is still Replaced, the same one brings this box back.
        saveAs(saved, true);
        return true;
    }
    if (box.clickedButton() == reload) load_(document_.path());
    // A reload drops the changes, so it counts as not saved too, and a pending leave does not go
    // on.
    saved(false);
    return true;
}

// Replaces leftOut with the rows that cannot be written, in ascending order, which saveArchive's
// binary search and rowOfSource both rely on. With none there is no question; otherwise anything
// but Leave Them Out, Escape included, calls the save off.
bool SaveFlow::mayLeaveOut(std::vector<std::size_t>& leftOut) {
    leftOut = unsavableRows(document_.session());
    if (leftOut.empty()) return true;
    QStringList names;
    for (const std::size_t row : leftOut) names << visibleName(document_.members()[row].name);
    QMessageBox box(QMessageBox::Warning, tr("Quillmere browser"),
                    leftOut.size() == 1
                        ? tr("1 member cannot go into the archive: its bytes lie outside the "
                             "archive it comes from.")
                        : tr("%1 members cannot go into the archive: their bytes lie outside the "
                             "archive they come from.")
                              .arg(Texts::number(std::int64_t(leftOut.size()))),
                    QMessageBox::NoButton, window_);
    box.setObjectName(QStringLiteral("UnsavableMembersBox"));
    box.setInformativeText(tr("Save without them?"));
    box.setDetailedText(names.join(QLatin1Char('\n')));
    QPushButton* leave = box.addButton(tr("Leave Them Out"), QMessageBox::AcceptRole);
    box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    widen(box);
    box.exec();
    return box.clickedButton() == leave;
}

}  // namespace browser
