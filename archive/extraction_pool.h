// Writing members on several threads at once, so that the files left are those one thread leaves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "guarded.h"
#include "member_file.h"
#include "vct/extractor.h"
#include "vct/io.h"

namespace vct {

// The descriptors a pool of `workers` may hold at once, and how many more this process may open.
std::size_t descriptorsFor(unsigned workers);
std::size_t freeDescriptors();
// Makes the process's descriptor table hold `count` more descriptors than are open below the
// lowest free one, so that opening them never grows it; `openFd` is any open descriptor.
void reserveDescriptorTable(int openFd, std::size_t count);

// One member to write, as the run hands it over, in directory order.
struct PoolMember {
    std::size_t index = 0;  // in the directory
    // The output directory. It stays open until the member's result is collected.
    int dirFd = -1;
    std::string name;
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

struct PoolResult {
    std::size_t index = 0;
    WriteOutcome outcome;
    std::uint64_t bytes = 0;  // what was written: 0 for a skipped or failed member
};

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
    struct Shared;
    struct Member;
    using MemberPtr = std::shared_ptr<Member>;
    struct OldFile {
        MemberPtr member;
        int dirFd = -1;  // where its temporary name is
        std::string temporary;
    };
    struct Job;
    struct Done;
    class Removal;
    class Place;
    class ProducerCall;

    // A worker: takes a job with the mutex held, does it without, books it with it held again.
    // Every other function either needs the mutex held (REQUIRES) or takes it itself (EXCLUDES).
    void work() EXCLUDES(mutex_);
    Job next(Lock& lock) REQUIRES(mutex_);  // waits for a job; none when the pool closes
    Job available() REQUIRES(mutex_);
    struct Worker;
    Done run(Worker& worker, Job& job) EXCLUDES(mutex_);
    void book(const Job& job, const Done& done) REQUIRES(mutex_);
    Shared& of(const Member& m) const REQUIRES(mutex_);

    // Naming in order.
    std::string pathOf(const PoolMember& m) REQUIRES(mutex_);
    bool mayStart() const REQUIRES(mutex_);
    Job start(MemberPtr m) REQUIRES(mutex_);
    Job copyJob(MemberPtr m) REQUIRES(mutex_);
    Done copy(Worker& worker, const Job& job) EXCLUDES(mutex_);
    Job nameBatch() REQUIRES(mutex_);
    Done name(Worker& worker, Job& job) EXCLUDES(mutex_);
    void named(const Job& job, const Done& done) REQUIRES(mutex_);
    void copyEnded(const MemberPtr& m, const WriteOutcome& outcome) REQUIRES(mutex_);
    void finished(const Member& m, const WriteOutcome& outcome, bool reported) REQUIRES(mutex_);
    void dropQueued() REQUIRES(mutex_);
    bool stopping() const REQUIRES(mutex_);
    bool idle() const REQUIRES(mutex_);
    bool jobWaits() const REQUIRES(mutex_);
    void wakeProducer() REQUIRES(mutex_);
    // Splitting large members.
    Job chunk() REQUIRES(mutex_);
    void chunkCopied(const Job& job, const WriteOutcome& outcome) REQUIRES(mutex_);
    void endIdleSplits() REQUIRES(mutex_);
    // A tight disk.
    void beginAlone(const MemberPtr& failing) REQUIRES(mutex_);
    bool waitsBehindARetry(const MemberPtr& m) const REQUIRES(mutex_);
    Job retry() REQUIRES(mutex_);
    // Directories for temporary names.
    int temporaryDirectory(Worker& worker, const Member& m, unsigned epoch) EXCLUDES(mutex_);
    void removeTemporaryDirectories() REQUIRES(mutex_);
    // Removing old files.
    void removeLater(const MemberPtr& m, int dirFd, const std::string& temporary) EXCLUDES(mutex_);
    WriteOutcome remove(const OldFile& old);

    Io& io_;
    const int archiveFd_;
    const PoolOptions options_;
    const unsigned workers_;
    std::atomic<bool> producerBusy_{false};

    Mutex mutex_;
    std::condition_variable work_;      // a job may be available, or the pool closes
    std::condition_variable progress_;  // room in the queue, a result, or the pool is idle

    // Naming in order. Every member submitted and not yet ended is in queue_ (not started) or
    // in started_ (in submission order); only the head of started_ is ever named, so no member
    // has its name before all members submitted before it have ended. unfinished_ holds the key
    // of each of them and of each whose old file is being removed: submit waits while a key is
    // there, so two members of one name are never in flight at once. heldBytes_ is the size of
    // the members in started_.
    std::deque<MemberPtr> queue_ GUARDED_BY(mutex_);
    std::deque<MemberPtr> started_ GUARDED_BY(mutex_);
    std::multiset<std::string> unfinished_ GUARDED_BY(mutex_);
    std::uint64_t heldBytes_ GUARDED_BY(mutex_) = 0;
    bool naming_ GUARDED_BY(mutex_) = false;         // one worker names the head of started_
    std::size_t beingNamed_ GUARDED_BY(mutex_) = 0;  // members it took from there
    // With keepExisting, what the pool wrote itself: a later member of the same name replaces it.
    std::set<std::string> writtenHere_ GUARDED_BY(mutex_);
    std::vector<PoolResult> results_ GUARDED_BY(mutex_);
    // A result was a failure, or an answer Stop: no later member is named.
    bool failed_ GUARDED_BY(mutex_) = false;
    bool stopped_ GUARDED_BY(mutex_) = false;    // nothing more is started from queue_
    bool replacing_ GUARDED_BY(mutex_) = false;  // the member named last replaced a file

    // Splitting large members. splitting_ holds each started member with bytes no worker has
    // taken yet; a member's copy is over when its last writer leaves with nothing left to take.
    std::vector<MemberPtr> splitting_ GUARDED_BY(mutex_);

    // A tight disk. Once alone_, a member starts only when nothing else is copied or waits, and
    // a member that finished behind one to retry frees its file and is copied again in turn.
    bool alone_ GUARDED_BY(mutex_) = false;

    // Removing old files. Each old file queued here belongs to a member whose result waits for
    // its removal; removing_ counts those members, whether queued or being removed.
    std::deque<OldFile> oldFiles_ GUARDED_BY(mutex_);
    std::size_t removing_ GUARDED_BY(mutex_) = 0;

    // Directories for temporary names, one a worker for each output directory it readied a
    // replacement in, with a handle of that directory (which may be closed before the pool ends).
    struct TemporaryDirectory {
        int parent = -1;
        std::string name;
        int fd = -1;
    };
    std::vector<TemporaryDirectory> temporaryDirs_ GUARDED_BY(mutex_);
    unsigned temporaryEpoch_ GUARDED_BY(mutex_) = 1;

    // The workers: how many do a job now, how many wait for one.
    std::size_t running_ GUARDED_BY(mutex_) = 0;
    std::size_t idleWorkers_ GUARDED_BY(mutex_) = 0;
    bool closing_ GUARDED_BY(mutex_) = false;
    // What the producer waits for, if anything: room in the queue and no unfinished member of
    // the name *waitKey_ (submit), or a result or an idle pool (collect).
    enum class ProducerWait { None, Room, Result };
    ProducerWait producerWaits_ GUARDED_BY(mutex_) = ProducerWait::None;
    const std::string* waitKey_ GUARDED_BY(mutex_) = nullptr;
    // results_ is not empty: lets collect(false) pass without the mutex when it is.
    std::atomic<bool> resultsReady_{false};

    // The identity (device and inode) of the directory members were last submitted to, valid
    // while members submitted under it are unfinished: their descriptor is open, so its number
    // names that directory. dirUsers_ counts those members.
    struct DirectoryId {
        int fd = -1;
        std::string id;
        unsigned generation = 0;
    };
    DirectoryId dir_ GUARDED_BY(mutex_);
    std::size_t dirUsers_ GUARDED_BY(mutex_) = 0;

    std::vector<std::thread> threads_;
};

}  // namespace vct
