// Writing members on several threads at once, so that the files left are those one thread leaves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "guarded.h"
#include "member_file.h"
#include "pool/descriptors.h"
#include "pool/member.h"
#include "pool/naming_order.h"
#include "pool/old_files.h"
#include "pool/splits.h"
#include "pool/temporary_dirs.h"
#include "pool/tight_disk.h"
#include "vct/extractor.h"
#include "vct/io.h"

namespace vct {

struct PoolOptions {
    unsigned workers = 2;
    bool keepExisting = false;
    // With keepExisting, decides about each file found at a member's name, in submission order
    // as the member is named; Stop names no member from it on and gives it no result. Unset
    // keeps every such file.
    std::function<Existing(const PoolMember&)> existing;
    // A worker with nothing else to do helps copy a member larger than this.
    std::int64_t splitAbove = 64 << 20;
    std::int64_t chunkSize = 8 << 20;  // what a worker takes of such a member at a time; > 0
    // Finished files waiting unnamed for those before them hold this many bytes at most (the
    // member next in line not counted), so that a tight disk fills no sooner than with one thread.
    std::uint64_t waitingBytes = 256 << 20;
    // Set from a signal handler, it stops the pool as stop() does, before the next member a
    // worker would start.
    const std::atomic<bool>* stopSignal = nullptr;
};

// Workers copy members into unnamed files, each worker with a copy buffer of its own, and the
// files are named strictly in the order the members were submitted: a member done early waits
// for those before it. So the names appear as they would one after the other: equal names end
// with the later one, nothing after a failing member is ever named, and with keepExisting a
// member keeps or replaces what it finds exactly as on one thread. After a failure or a stop no
// queued member is started; those already started are finished.
//
// When a member meets a full disk, a quota or a file-size limit (ENOSPC, EDQUOT, EFBIG), the
// pool frees what members after it hold, names what is finished before it, and copies it again
// alone; only a failure then is its result. From then on members go one at a time.
//
// An old file a member replaces is removed after the new one has its name, as a job of its own
// that any worker may take; the member's result waits for that. Should such a removal fail, the
// old file is put back and the member fails, but members named meanwhile keep their names.
//
// One thread, the producer, calls submit, stop and collect; calls from another end the process.
class ExtractionPool {
public:
    ExtractionPool(Io& io, int archiveFd, const PoolOptions& options);
    // Finishes what was started, drops what was not.
    ~ExtractionPool();
    ExtractionPool(const ExtractionPool&) = delete;
    ExtractionPool& operator=(const ExtractionPool&) = delete;

    // Waits for room in the queue. False when the member was not queued because a member
    // failed or the pool was stopped.
    bool submit(PoolMember member) EXCLUDES(mutex_);
    // No queued member is started from now on.
    void stop() EXCLUDES(mutex_);
    // The members named, skipped or failed since the last call, in the order they ended (not
    // the order they were submitted); with `wait`, waits for at least one unless nothing is
    // left. Members after a failure have no result. Waited for until nothing is left, the pool
    // has removed what it made for itself in the directories.
    std::vector<PoolResult> collect(bool wait) EXCLUDES(mutex_);

private:
    using Member = pool::Member;
    using MemberPtr = pool::MemberPtr;
    struct Job;
    struct Done;
    struct Worker;
    class Removal;
    class Place;
    class ProducerCall;

    // A worker: takes a job with the mutex held, does it without, books it with it held again.
    // Every other function either needs the mutex held (REQUIRES) or takes it itself (EXCLUDES).
    void work() EXCLUDES(mutex_);
    Job next(Lock& lock) REQUIRES(mutex_);  // waits for a job; none when the pool closes
    Job available() REQUIRES(mutex_);
    bool jobWaits() const REQUIRES(mutex_);
    Done run(Worker& worker, Job& job) EXCLUDES(mutex_);
    void book(const Job& job, const Done& done) REQUIRES(mutex_);
    pool::MemberState& of(const Member& m) const REQUIRES(mutex_);

    // The jobs, in the order a worker looks for them, each none when there is none.
    Job nameBatch() REQUIRES(mutex_);
    Job removeOld() REQUIRES(mutex_);
    Job retry() REQUIRES(mutex_);
    Job startNext() REQUIRES(mutex_);
    Job chunk() REQUIRES(mutex_);

    // Copying and naming, without the mutex.
    Job copyJob(MemberPtr m) REQUIRES(mutex_);
    Done copy(Worker& worker, const Job& job) EXCLUDES(mutex_);
    Done name(Worker& worker, Job& job) EXCLUDES(mutex_);
    int temporaryDirectory(Worker& worker, const Member& m, unsigned epoch) EXCLUDES(mutex_);
    void removeLater(const MemberPtr& m, int dirFd, const std::string& temporary) EXCLUDES(mutex_);

    // Booking what a job did.
    bool mayStart() const REQUIRES(mutex_);
    void named(const Job& job, const Done& done) REQUIRES(mutex_);
    void chunkCopied(const Job& job, const WriteOutcome& outcome) REQUIRES(mutex_);
    void copyEnded(const MemberPtr& m, const WriteOutcome& outcome) REQUIRES(mutex_);
    void finished(const Member& m, const WriteOutcome& outcome, bool reported) REQUIRES(mutex_);
    void fail() REQUIRES(mutex_);
    void endIdleSplits() REQUIRES(mutex_);
    void beginAlone(const MemberPtr& failing) REQUIRES(mutex_);
    void dropQueued() REQUIRES(mutex_);
    void removeTemporaryDirectories() REQUIRES(mutex_);
    bool stopping() const REQUIRES(mutex_);
    bool idle() const REQUIRES(mutex_);
    void wakeProducer() REQUIRES(mutex_);

    Io& io_;
    const int archiveFd_;
    const PoolOptions options_;
    const unsigned workers_;
    std::atomic<bool> producerBusy_{false};

    // One mutex guards every part; each part's invariant is written at its declaration.
    Mutex mutex_;
    std::condition_variable work_;      // a job may be available, or the pool closes
    std::condition_variable progress_;  // room in the queue, a result, or the pool is idle

    pool::NamingOrder order_ GUARDED_BY(mutex_);
    pool::Splits splits_ GUARDED_BY(mutex_);
    pool::TightDisk tightDisk_ GUARDED_BY(mutex_);
    pool::TemporaryDirectories temporaries_ GUARDED_BY(mutex_);
    pool::OldFiles oldFiles_ GUARDED_BY(mutex_);

    std::vector<PoolResult> results_ GUARDED_BY(mutex_);
    // results_ is not empty: lets collect(false) pass without the mutex when it is.
    std::atomic<bool> resultsReady_{false};

    // The workers: how many do a job now, how many wait for one.
    std::size_t running_ GUARDED_BY(mutex_) = 0;
    std::size_t idleWorkers_ GUARDED_BY(mutex_) = 0;
    bool closing_ GUARDED_BY(mutex_) = false;
    // What the producer waits for, if anything: room in the queue and no unfinished member of
    // the name *waitKey_ (submit), or a result or an idle pool (collect).
    enum class ProducerWait { None, Room, Result };
    ProducerWait producerWaits_ GUARDED_BY(mutex_) = ProducerWait::None;
    const std::string* waitKey_ GUARDED_BY(mutex_) = nullptr;

    std::vector<std::thread> threads_;
};

}  // namespace vct
