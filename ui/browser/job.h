// Work the document runs on its own pool, off the window thread: a save, an extraction, the files
// of a drag, a member written for another program, an opened file copied back. Each says how far
// it got, can be asked to stop, and says once, by its typed `finished` signal, what came of it;
// `ended` follows for whoever only waits for the end, and the job is deleted after that.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>
#include <memory>

#include "extract.h"
#include "vct/archive_creator.h"

namespace browser {

struct WrittenMember;

class Job : public QObject {
    Q_OBJECT

public:
    using Stop = std::shared_ptr<const std::atomic<bool>>;
    using Progress = std::function<void(int)>;

    // What a progress dialog says of it, and how many steps make the whole.
    const QString& label() const { return label_; }
    int steps() const { return steps_; }
    // Whether it reads the session's members as they stand: the document is not edited meanwhile.
    bool readsSession() const { return readsSession_; }
    // Asks the work to stop at its next step; `finished` still comes, saying how far it got.
    void stop() { *stop_ = true; }
    bool stopping() const { return *stop_; }
    const Stop& stopFlag() const { return stopView_; }

signals:
    void progressed(int done);
    // The work is over; its typed `finished` comes next, then `ended`.
    void workDone();
    void ended();

protected:
    Job(QString label, int steps, bool readsSession, QObject* parent);

    // Runs `work(stop, progress)` on `pool`; its result comes back to this job's thread and goes
    // to `deliver`, which emits the typed `finished`.
    template <typename T>
    void run(QThreadPool& pool, std::function<T(const std::atomic<bool>&, const Progress&)> work,
             std::function<void(const T&)> deliver) {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::progressValueChanged, this, &Job::progressed);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, deliver] {
            emit workDone();
            deliver(watcher->result());
            emit ended();
            deleteLater();
        });
        watcher->setFuture(
            QtConcurrent::run(&pool, [work = std::move(work), stop = stop_](QPromise<T>& promise) {
                promise.addResult(work(*stop, [&](int n) { promise.setProgressValue(n); }));
            }));
    }

private:
    QString label_;
    int steps_;
    bool readsSession_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    Stop stopView_ = stop_;
};

// The edited archive written to a file.
class SaveJob : public Job {
    Q_OBJECT

public:
    SaveJob(const QString& label, int steps, QObject* parent) : Job(label, steps, true, parent) {}
    void start(QThreadPool& pool,
               std::function<vct::CreateResult(const std::atomic<bool>&, const Progress&)> work);

signals:
    void finished(const vct::CreateResult& result);
};

// Members written out as files: an extraction, or the files of a drag.
class ExtractJob : public Job {
    Q_OBJECT

public:
    ExtractJob(const QString& label, int steps, QObject* parent)
        : Job(label, steps, false, parent) {}
    void start(QThreadPool& pool,
               std::function<ExtractOutcome(const std::atomic<bool>&, const Progress&)> work);

signals:
    void finished(const browser::ExtractOutcome& outcome);
};

}  // namespace browser
