/*
 * Starts the two kinds of job: each start hands its work to Job::run, which runs it on the pool
 * and brings the result back to the job's thread.
 */
#include "job.h"

namespace browser {

Job::Job(QString label, int steps, bool readsSession, QObject* parent)
    : QObject(parent), label_(std::move(label)), steps_(steps), readsSession_(readsSession) {}

void SaveJob::start(
    QThreadPool& pool,
    std::function<vct::CreateResult(const std::atomic<bool>&, const Progress&)> work) {
    // The signal is emitted here because each job class declares finished with its own result
    // type.
    run<vct::CreateResult>(pool, std::move(work),
                           [this](const vct::CreateResult& r) { emit finished(r); });
}

void ExtractJob::start(
    QThreadPool& pool,
    std::function<ExtractOutcome(const std::atomic<bool>&, const Progress&)> work) {
    run<ExtractOutcome>(pool, std::move(work),
                        [this](const ExtractOutcome& o) { emit finished(o); });
}

}  // namespace browser
