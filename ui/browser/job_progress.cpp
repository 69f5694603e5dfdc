/*
 * Ties a progress dialog to one job through signals: progress moves the bar, its Stop button stops
 * the job, and workDone deletes it before the result is announced.
 */
#include "job_progress.h"

#include <QProgressDialog>

#include "job.h"

namespace browser {

JobProgress::JobProgress(QWidget* window) : QObject(window), window_(window) {}

void JobProgress::follow(Job* job) {
    job_ = job;
    auto* dialog = new QProgressDialog(job->label(), tr("Stop"), 0, job->steps(), window_);
    dialog_ = dialog;
    dialog->setObjectName(QStringLiteral("JobProgress"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(300);
    // Otherwise the dialog would reset and hide at the last step, while the job may still be
    // working.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    connect(job, &Job::progressed, dialog, &QProgressDialog::setValue);
    connect(dialog, &QProgressDialog::canceled, job, &Job::stop);
    // Gone before the window says what came of the job, so that no box comes up under it.
    connect(job, &Job::workDone, this, [this, dialog] {
        // Cleared first, so that busy() is already false for those who hear busyChanged.
        job_ = nullptr;
        delete dialog;
        emit busyChanged(false);
    });
    connect(job, &Job::ended, this, &JobProgress::idle);
    emit busyChanged(true);
}

void JobProgress::stop() {
    if (job_) job_->stop();
}

QWidget* JobProgress::questionParent() {
    // The QPointer turns null when workDone deletes the dialog.
    if (!dialog_) return window_;
    dialog_->show();
    return dialog_;
}

}  // namespace browser
