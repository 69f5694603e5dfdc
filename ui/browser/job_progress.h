// The window's side of the job under way: a window-modal progress dialog with a Stop button,
// shown once the job has taken a moment, and the window told when it is busy and when it is idle
// again.
#pragma once

#include <QObject>
#include <QPointer>

class QProgressDialog;
class QWidget;

namespace browser {

class Job;

class JobProgress : public QObject {
    Q_OBJECT

public:
    explicit JobProgress(QWidget* window);

    // Follows `job` until it ended; one job at a time.
    void follow(Job* job);
    bool busy() const { return job_ != nullptr; }
    // Asks the job under way to stop at its next step.
    void stop();
    // The parent for a question asked during the job: its dialog, shown at once, which would
    // otherwise come up over the question later; the window when no job runs.
    QWidget* questionParent();

signals:
    void busyChanged(bool busy);
    // The job ended, after what it finished with was handled.
    void idle();

private:
    QWidget* window_;
    QPointer<Job> job_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace browser
