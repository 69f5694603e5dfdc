/*
 * Runs work on its own thread; the destructor raises the stop flag, then waits for the thread to
 * end.
 */
#include "job.h"

#include <QMetaObject>

namespace browser {

Job::Job(Work work, QObject* parent) : QObject(parent), work_(std::move(work)) {}

Job::~Job() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void Job::start() {
    thread_ = std::thread([this] {
        work_(stop_, [this](int done) { emit progressed(done); });
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Queued to the thread the Job lives in, so the worker is joined before finished()
                // goes out.
                if (thread_.joinable()) thread_.join();
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace browser
