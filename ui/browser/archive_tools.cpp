/*
 * Compares the archive shown with another, makes patches and applies them. Each menu action first
 * asks for its files and then calls the matching public step, which can also be called directly
 * with paths. Comparing opens a dialog of its own, while both patch steps go through run(), which
 * does the work on a single background thread and comes back to the window thread to report. The
 * work returns its problem as text, and an empty text means success throughout.
 */
#include "archive_tools.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include "compare_dialog.h"
#include "session.h"
#include "vct/patch.h"

namespace browser {

namespace {

// The patch functions take paths as std::string, so the name is put in the encoding the file
// system uses.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString joined(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines) out << visibleName(QString::fromStdString(line));
    return out.join(QLatin1Char('\n'));
}

// "BG.VCT" → "BG-patched.VCT" beside it.
QString besideWith(const QString& path, const QString& suffix, const QString& extension) {
    // Only the last extension is dropped: with "-patched" and ".VCT", "BG.OLD.VCT" gives
    // "BG.OLD-patched.VCT".
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + suffix + extension);
}

}  // namespace

ArchiveTools::ArchiveTools(QWidget* window, std::function<QString()> current,
                           std::function<void(const QString&)> open)
    : QObject(window), window_(window), current_(std::move(current)), open_(std::move(open)) {
    pool_.setMaxThreadCount(1);
    compare_ = new QAction(tr("&Compare With…"), this);
    compare_->setObjectName(QStringLiteral("ActionCompareWith"));
    make_ = new QAction(tr("Make &Patch…"), this);
    make_->setObjectName(QStringLiteral("ActionMakePatch"));
    apply_ = new QAction(tr("&Apply Patch…"), this);
    apply_->setObjectName(QStringLiteral("ActionApplyPatch"));
    connect(compare_, &QAction::triggered, this, &ArchiveTools::chooseCompared);
    connect(make_, &QAction::triggered, this, &ArchiveTools::chooseMakePatch);
    connect(apply_, &QAction::triggered, this, &ArchiveTools::chooseApplyPatch);
    // The actions start disabled because the steps rely on current_() naming an archive; the
    // window enables them once one is shown.
    setEnabled(false);
}

ArchiveTools::~ArchiveTools() {
    // A running job cannot be cancelled, so destruction blocks until it has ended.
    watcher_.waitForFinished();
}

void ArchiveTools::addTo(QMenu* archive, QMenu* file) {
    archive->addAction(compare_);
    file->addSeparator();
    file->addAction(make_);
    file->addAction(apply_);
}

void ArchiveTools::setEnabled(bool shown) {
    for (QAction* action : {compare_, make_, apply_}) action->setEnabled(shown);
}

void ArchiveTools::chooseCompared() {
    const QString other = QFileDialog::getOpenFileName(
        window_, tr("Compare With"), QFileInfo(current_()).path(), tr("VCT files (*.vct *.VCT)"));
    // An empty name means the file dialog was cancelled; the other choosers stop on it in the same
    // way.
    if (!other.isEmpty()) compareWith(other);
}

void ArchiveTools::compareWith(const QString& other) {
    // The other archive is passed as the older side and the one shown as the newer. The dialog is
    // not run with exec(), so it deletes itself on closing and several can be open together.
    auto* dialog = new CompareDialog(other, current_(), window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ArchiveTools::chooseMakePatch() {
    const QString older =
        QFileDialog::getOpenFileName(window_, tr("Make Patch: the archive the changes are made to"),
                                     QFileInfo(current_()).path(), tr("VCT files (*.vct *.VCT)"));
    if (older.isEmpty()) return;
    const QString output = QFileDialog::getSaveFileName(
        window_, tr("Make Patch: the patch to write"), besideWith(current_(), {}, ".QMP"),
        tr("Patches (*.qmp *.QMP)"));
    if (!output.isEmpty()) makePatch(older, output);
}

void ArchiveTools::makePatch(const QString& older, const QString& output) {
    // The path is read now, on the window thread, and captured by value. The worker then never
    // calls back into the window, and the job keeps its archive even if another is shown later.
    const QString newer = current_();
    run(
        tr("Making a patch…"),
        [older, newer, output] {
            const std::string problem =
                vct::createPatch(local(older), local(newer), local(output), true);
            return QString::fromStdString(problem);
        },
        [this, output] {
            QMessageBox box(QMessageBox::Information, tr("Quillmere browser"),
                            tr("The patch is %1: it makes this archive from the other one, and "
                               "can take it back.")
                                .arg(visibleName(output)),
                            QMessageBox::Ok, window_);
            box.setObjectName(QStringLiteral("PatchMadeBox"));
            box.exec();
        });
}

void ArchiveTools::chooseApplyPatch() {
    const QString patch = QFileDialog::getOpenFileName(
        window_, tr("Apply Patch"), QFileInfo(current_()).path(), tr("Patches (*.qmp *.QMP)"));
    if (patch.isEmpty()) return;
    const QString output = QFileDialog::getSaveFileName(
        window_, tr("Apply Patch: the patched archive to write"),
        besideWith(current_(), QStringLiteral("-patched"), QStringLiteral(".VCT")),
        tr("VCT files (*.vct *.VCT)"));
    if (!output.isEmpty()) applyPatch(patch, output);
}

void ArchiveTools::applyPatch(const QString& patch, const QString& output) {
    // Taken before the job starts, for the same reason as in makePatch.
    const QString archive = current_();
    run(
        tr("Applying a patch…"),
        [patch, archive, output] {
            vct::ApplyOptions options;
            options.output = local(output);
            const vct::ApplyResult r =
                vct::applyPatch(local(patch), local(archive), options, vct::Io::system());
            // Turns the result into the text run() expects: empty when it went well, else the
            // problems one to a line.
            return r.ok() ? QString() : joined(r.problems);
        },
        [this, output] {
            QMessageBox box(QMessageBox::Information, tr("Quillmere browser"),
                            tr("The patched archive is %1.").arg(visibleName(output)),
                            QMessageBox::NoButton, window_);
            box.setObjectName(QStringLiteral("PatchAppliedBox"));
            QPushButton* open = box.addButton(tr("Open It"), QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Close);
            box.exec();
            // The patched archive replaces the one shown only if the user asks for it; closing the
            // box leaves the window as it was.
            if (box.clickedButton() == open) open_(output);
        });
}

void ArchiveTools::run(const QString& title, std::function<QString()> work,
                       std::function<void()> afterwards) {
    // One job at a time: a call made while another runs is dropped without a message or a
    // finished() signal.
    if (watcher_.isRunning()) return;
    // The range 0 to 0 shows a busy bar, as the work reports no progress, and the null label
    // leaves out the cancel button.
    auto* progress = new QProgressDialog(title, QString(), 0, 0, window_);
    progress->setObjectName(QStringLiteral("ArchiveToolProgress"));
    progress->setWindowModality(Qt::WindowModal);
    // A job done within 300 ms does not flash a box.
    progress->setMinimumDuration(300);
    // Drops the connection left by the previous run. Otherwise its lambda would run again for this
    // job, with its old `afterwards` and a progress box already deleted.
    watcher_.disconnect(this);
    connect(&watcher_, &QFutureWatcher<QString>::finished, this,
            [this, progress, afterwards = std::move(afterwards)] {
                progress->deleteLater();
                const QString problem = watcher_.result();
                // Emitted before any box opens, so listeners need not wait for the user to close
                // it. The message is empty on success.
                emit finished(problem.isEmpty(), problem);
                if (!problem.isEmpty()) {
                    QMessageBox box(QMessageBox::Warning, tr("Quillmere browser"), problem,
                                    QMessageBox::Ok, window_);
                    box.setObjectName(QStringLiteral("PatchFailedBox"));
                    box.exec();
                } else if (afterwards) {
                    afterwards();
                }
            });
    // Set only after finished() is connected, so that even a very quick job is reported.
    watcher_.setFuture(QtConcurrent::run(&pool_, std::move(work)));
}

}  // namespace browser
