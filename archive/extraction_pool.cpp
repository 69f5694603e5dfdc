#include "extraction_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vct {

using pool::failed;
using pool::tight;

// What one worker keeps between jobs, touched by it alone.
struct ExtractionPool::Worker {
    explicit Worker(Io& io) : writer(io) {}
    MemberFileWriter writer;
    // The permission bits files are created with in the directory of generation
    // `modeGeneration`, once one was looked at: the umask, or the directory's default ACL,
    // decides them alike for every file there (neither changes during a run), so a replacement
    // whose old file has them needs no fchmod.
    unsigned modeGeneration = 0;
    int createdMode = -1;
    // Its directory for temporary names in the directory `temporaryParent` (device and inode),
    // made in epoch `temporaryEpoch`, or -1 where none could be made.
    std::string temporaryParent;
    unsigned temporaryEpoch = 0;
    int temporaryDir = -1;
};

struct ExtractionPool::Job {
    enum class Kind { None, Start, Chunk, Name, Remove } kind = Kind::None;
    MemberPtr member;             // Start, Chunk
    bool keep = false;            // Start: leave a file at the name alone
    bool split = false;           // Start: only create the file; chunks fill it
    bool prepare = false;         // Start: ready the file for an exchange
    unsigned temporaryEpoch = 0;  // Start, Name: of the workers' directories for temporary names
    std::int64_t from = 0, length = 0;  // Chunk
    struct Naming {
        MemberPtr member;
        WriteOutcome copy;
        bool keepIfItLeadsToAFile, alone;
    };
    std::vector<Naming> batch;  // Name: the head of the started whose copy is over, in order
    bool drop = false;          // Name: a failure was reported first
    pool::OldFile old;          // Remove
    explicit operator bool() const { return kind != Kind::None; }
};

struct ExtractionPool::Done {
    WriteOutcome outcome;                              // Start, Chunk, Remove
    bool splitReady = false;                           // Start: the file is there for chunks
    bool keepIfItLeadsToAFile = false;                 // Start
    std::vector<std::pair<WriteOutcome, bool>> named;  // Name: outcome, reported
    std::size_t unnamedFrom = 0;  // Name: the batch from here on goes back, its first to retry
    bool replaced = false;        // Name: the last member named replaced a file
    bool stopAsked = false;       // Name: the answer about a file found was Stop
};

// Hands a member's old file to the workers. Naming in order is the one step no other thread can
// take over: freeing the old file's blocks is left to them, even when they are only in memory
// (8,000 tiny files over the tree they left: 0.93 x tar, against 1.02 x when the thread that
// names removed them itself).
class ExtractionPool::Removal : public OldFileRemover {
public:
    Removal(ExtractionPool& pool, MemberPtr member) : pool_(pool), member_(std::move(member)) {}
    bool remove(int dirFd, const std::string& temporary) override {
        pool_.removeLater(member_, dirFd, temporary);
        return true;
    }

private:
    ExtractionPool& pool_;
    MemberPtr member_;
};

// The worker's directory for temporary names, made once a member of its job asks for it; none
// in epoch 0.
class ExtractionPool::Place : public TemporaryPlace {
public:
    Place(ExtractionPool& pool, Worker& worker, const Member& member, unsigned epoch)
        : pool_(pool), worker_(worker), member_(member), epoch_(epoch) {}
    int directory() override {
        return epoch_ == 0 ? -1 : pool_.temporaryDirectory(worker_, member_, epoch_);
    }

private:
    ExtractionPool& pool_;
    Worker& worker_;
    const Member& member_;
    const unsigned epoch_;
};

// Ends the process when two calls of the producer's overlap: the pool's waits assume one.
class ExtractionPool::ProducerCall {
public:
    explicit ProducerCall(std::atomic<bool>& busy) : busy_(busy) {
        if (!busy_.exchange(true)) return;
        std::fputs("ExtractionPool: two threads call it at once\n", stderr);
        std::abort();
    }
    ~ProducerCall() { busy_ = false; }

private:
    std::atomic<bool>& busy_;
};

ExtractionPool::ExtractionPool(Io& io, int archiveFd, const PoolOptions& options)
    : io_(io),
      archiveFd_(archiveFd),
      options_(options),
      workers_(std::max(options.workers, 1u)),
      splits_(options.chunkSize) {
    reserveDescriptorTable(archiveFd_, descriptorsFor(workers_));
    threads_.reserve(workers_);
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

ExtractionPool::~ExtractionPool() {
    {
        const Lock lock(mutex_);
        dropQueued();
        closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    const Lock lock(mutex_);
    removeTemporaryDirectories();
}

// --- The producer ------------------------------------------------------------------------------

bool ExtractionPool::submit(PoolMember member) {
    const ProducerCall call(producerBusy_);
    Lock lock(mutex_);
    std::string path = order_.pathOf(io_, member);
    auto m = std::make_shared<Member>(io_, std::move(member), std::move(path), order_.generation());
    while (!stopping() && !order_.accepts(m->key)) {
        producerWaits_ = ProducerWait::Room;
        waitKey_ = &m->key;
        lock.wait(progress_);
    }
    producerWaits_ = ProducerWait::None;
    waitKey_ = nullptr;
    if (stopping()) {
        dropQueued();  // a stop signal, seen here first
        return false;
    }
    order_.submit(std::move(m));
    const bool wake = idleWorkers_ > 0;
    lock.unlock();
    if (wake) work_.notify_one();
    return true;
}

void ExtractionPool::stop() {
    const ProducerCall call(producerBusy_);
    const Lock lock(mutex_);
    dropQueued();
}

std::vector<PoolResult> ExtractionPool::collect(bool wait) {
    const ProducerCall call(producerBusy_);
    // Called after every member submitted: most calls find nothing, and need not take the mutex
    // the workers share for that.
    if (!wait && !resultsReady_.load(std::memory_order_acquire)) return {};
    Lock lock(mutex_);
    while (wait && results_.empty() && !idle()) {
        producerWaits_ = ProducerWait::Result;
        lock.wait(progress_);
    }
    producerWaits_ = ProducerWait::None;
    // A pool waited for until idle leaves nothing of its own in the directories.
    if (wait && results_.empty()) removeTemporaryDirectories();
    resultsReady_.store(false, std::memory_order_relaxed);
    return std::exchange(results_, {});
}

// Only once what the producer waits for is there: woken for less, it would only wait again.
void ExtractionPool::wakeProducer() {
    bool go = false;
    switch (producerWaits_) {
        case ProducerWait::None:
            return;
        case ProducerWait::Room:
            go = stopping() || order_.roomFor(*waitKey_);
            break;
        case ProducerWait::Result:
            go = !results_.empty() || idle();
            break;
    }
    if (go) progress_.notify_one();
}

// --- The workers and the dispatcher ------------------------------------------------------------

void ExtractionPool::work() {
    Worker worker(io_);
    Lock lock(mutex_);
    for (Job job = next(lock); job; job = next(lock)) {
        ++running_;
        lock.unlock();
        const Done done = run(worker, job);
        lock.lock();
        --running_;
        book(job, done);
        wakeProducer();
    }
}

// The worker that booked a job looks for the next one itself; one that takes a job wakes one
// more while another is there, so that each job wakes at most one sleeper, and none is woken
// to find nothing.
ExtractionPool::Job ExtractionPool::next(Lock& lock) {
    for (;;) {
        if (stopping() && !order_.stopped) dropQueued();  // a stop signal, seen here first
        if (Job job = available()) {
            if (idleWorkers_ > 0 && jobWaits()) work_.notify_one();
            return job;
        }
        if (closing_) return {};
        ++idleWorkers_;
        lock.wait(work_);
        --idleWorkers_;
    }
}

// Naming first, since it frees what waits; a new member before helping with a started one, since
// writers of different files do not wait for each other (4 x 256 MiB took 0.57 x as long as
// with helping first).
ExtractionPool::Job ExtractionPool::available() {
    if (Job job = nameBatch()) return job;
    if (Job job = removeOld()) return job;
    if (Job job = retry()) return job;
    if (Job job = startNext()) return job;
    return chunk();
}

// What available() would find, without taking it. It may say so of a job that a running worker
// takes first; it never misses one.
bool ExtractionPool::jobWaits() const {
    return order_.nameable() || oldFiles_.queued() || tightDisk_.headRetries(order_.started()) ||
           mayStart() || splits_.hasWork();
}

ExtractionPool::Done ExtractionPool::run(Worker& worker, Job& job) {
    switch (job.kind) {
        case Job::Kind::Start:
            return copy(worker, job);
        case Job::Kind::Chunk: {
            const PoolMember& p = job.member->member;
            const int fd = job.member->file.fd();
            return {worker.writer.copy(archiveFd_, p.offset + job.from, job.length, fd, job.from)};
        }
        case Job::Kind::Name:
            return name(worker, job);
        case Job::Kind::Remove:
            return {removeOldFile(io_, job.old)};
        case Job::Kind::None:
            break;
    }
    return {};
}

void ExtractionPool::book(const Job& job, const Done& done) {
    switch (job.kind) {
        case Job::Kind::Start:
            of(*job.member).keepIfItLeadsToAFile = done.keepIfItLeadsToAFile;
            if (done.splitReady)
                splits_.add(job.member);
            else
                copyEnded(job.member, done.outcome);
            break;
        case Job::Kind::Chunk:
            chunkCopied(job, done.outcome);
            break;
        case Job::Kind::Name:
            named(job, done);
            break;
        case Job::Kind::Remove:
            oldFiles_.removed();
            finished(*job.old.member, done.outcome, true);
            break;
        case Job::Kind::None:
            break;
    }
}

pool::MemberState& ExtractionPool::of(const Member& m) const {
    return m.state_;
}

// --- The jobs ----------------------------------------------------------------------------------

// The head of the started whose copy is over, to one worker at a time.
ExtractionPool::Job ExtractionPool::nameBatch() {
    if (!order_.nameable()) return {};
    Job job{.kind = Job::Kind::Name,
            .temporaryEpoch = tightDisk_.alone() ? 0 : temporaries_.epoch(),
            .drop = order_.failed};
    for (MemberPtr& m : order_.takeBatch())
        job.batch.push_back({m, of(*m).outcome, of(*m).keepIfItLeadsToAFile, of(*m).alone});
    return job;
}

ExtractionPool::Job ExtractionPool::removeOld() {
    if (!oldFiles_.queued()) return {};
    return {.kind = Job::Kind::Remove, .old = oldFiles_.take()};
}

// The head of the started, once nothing else is copied, named or removed.
ExtractionPool::Job ExtractionPool::retry() {
    if (!tightDisk_.headRetries(order_.started()) || order_.naming() || running_ > 0) return {};
    // Nothing is in flight: what the directories take of a disk that is full goes back to it.
    removeTemporaryDirectories();
    const MemberPtr& m = order_.started().front();
    tightDisk_.retryAlone(*m);
    return copyJob(m);
}

ExtractionPool::Job ExtractionPool::startNext() {
    if (!mayStart()) return {};
    MemberPtr m = order_.start();
    if (order_.queueLow()) wakeProducer();
    return copyJob(std::move(m));
}

ExtractionPool::Job ExtractionPool::chunk() {
    const std::optional<pool::Range> range = splits_.take();
    if (!range) return {};
    return {.kind = Job::Kind::Chunk,
            .member = range->member,
            .from = range->from,
            .length = range->length};
}

// --- Copying and naming ------------------------------------------------------------------------

// Decided only now: an earlier member of the same name has ended by now.
ExtractionPool::Job ExtractionPool::copyJob(MemberPtr m) {
    const bool keep = options_.keepExisting && !order_.writtenHere(m->path);
    const bool split = m->member.size > options_.splitAbove && workers_ > 1;
    return {.kind = Job::Kind::Start,
            .member = std::move(m),
            .keep = keep,
            .split = split,
            .prepare = order_.replacing,
            .temporaryEpoch = tightDisk_.alone() ? 0 : temporaries_.epoch()};
}

ExtractionPool::Done ExtractionPool::copy(Worker& worker, const Job& job) {
    Member& m = *job.member;
    const PoolMember& p = m.member;
    Done done;
    // Asked about only when its name turns out to be taken: a lookup of a free name waits for
    // the directory's lock while the other workers create files there.
    if (job.keep && options_.existing) done.keepIfItLeadsToAFile = true;
    if (job.keep && !options_.existing) {
        struct stat st {};
        const bool found = io_.fstatat(p.dirFd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && S_ISREG(st.st_mode)) return {{WriteStatus::Skipped, 0}};
        // A link may lead to the file of a member before this one: decided in turn, as one
        // thread decides.
        done.keepIfItLeadsToAFile = found && (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode));
    }
    if (job.split) {
        if (const int e = m.file.create(p.dirFd)) done.outcome = {WriteStatus::CreateFailed, e};
        if (done.outcome.status == WriteStatus::Written) reserveSpace(io_, m.file.fd(), p.size);
        done.splitReady = done.outcome.status == WriteStatus::Written;
        return done;
    }
    done.outcome = worker.writer.fill(m.file, p.dirFd, archiveFd_, p.offset, p.size);
    // Looking up a name that is not there waits for the directory's lock: only done while
    // members replace files.
    if (done.outcome.status != WriteStatus::Written || !job.prepare) return done;
    if (worker.modeGeneration != m.dirGeneration) {
        struct stat st {};
        worker.createdMode = io_.fstat(m.file.fd(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        worker.modeGeneration = m.dirGeneration;
    }
    Place place(*this, worker, m, job.temporaryEpoch);
    done.outcome = m.file.prepare(p.name, worker.createdMode, &place);
    return done;
}

// Names the batch in order; after a failure the rest is dropped. A name the disk has no room
// for ends the batch there: that member is retried alone and the rest waits again.
ExtractionPool::Done ExtractionPool::name(Worker& worker, Job& job) {
    Done done;
    bool drop = job.drop;
    for (Job::Naming& n : job.batch) {
        Member& m = *n.member;
        WriteOutcome outcome = n.copy;
        if (!drop && outcome.status == WriteStatus::Written) {
            // Questions come in member order, as one thread asks them.
            Existing found = Existing::Replace;
            const auto keep = [&] {
                if (keptAsItStands(io_, m.member.dirFd, m.member.name))
                    found = options_.existing ? options_.existing(m.member) : Existing::Keep;
                return found != Existing::Replace;
            };
            Removal later(*this, n.member);
            Place place(*this, worker, m, job.temporaryEpoch);
            const WriteOutcome published = m.file.publish(
                m.member.name, &later,
                n.keepIfItLeadsToAFile ? std::function<bool()>(keep) : std::function<bool()>(),
                &place);
            if (found == Existing::Stop) {
                done.stopAsked = drop = true;
            } else if (found == Existing::KeepBoth) {
                outcome = m.file.publishBeside(m.member.name, m.besideName);
            } else {
                outcome = published;
                if (found == Existing::Replace) done.replaced = m.file.replaces();
            }
        }
        m.file.discard();  // closes what is left unnamed; a named file stays
        if (tight(outcome) && !n.alone) break;
        done.named.emplace_back(outcome, !drop);
        drop = drop || failed(outcome);
    }
    done.unnamedFrom = done.named.size();
    return done;
}

// Each worker takes the temporary names of the files it readies for an exchange, and so the old
// files swapped out, in a directory of its own inside the member's: only the exchange then
// waits for the lock of the directory being filled (8,000 tiny files over the tree they left:
// 0.65 x the time). Where none can be made, the member's directory it is.
int ExtractionPool::temporaryDirectory(Worker& worker, const Member& m, unsigned epoch) {
    // Not by the directory's generation: that changes each time the pool has drained.
    const std::string_view parentId = std::string_view(m.path).substr(0, m.path.rfind('/'));
    if (worker.temporaryParent == parentId && worker.temporaryEpoch == epoch)
        return worker.temporaryDir;
    worker.temporaryParent = parentId;
    worker.temporaryEpoch = epoch;
    pool::TemporaryDirectory made = pool::makeTemporaryDirectory(io_, m.member.dirFd);
    worker.temporaryDir = made.fd;
    if (made.fd < 0) return -1;
    const Lock lock(mutex_);
    temporaries_.add(std::move(made));
    return worker.temporaryDir;
}

void ExtractionPool::removeLater(const MemberPtr& m, int dirFd, const std::string& temporary) {
    {
        const Lock lock(mutex_);
        of(*m).removing = true;
        oldFiles_.add({m, dirFd, temporary});
        if (idleWorkers_ == 0) return;
    }
    work_.notify_one();
}

// --- Booking -----------------------------------------------------------------------------------

bool ExtractionPool::mayStart() const {
    if (!order_.queued() || stopping()) return false;
    if (tightDisk_.alone()) return order_.nothingStarted() && running_ == 0;
    return order_.mayStart(options_.waitingBytes);
}

void ExtractionPool::named(const Job& job, const Done& done) {
    order_.namingEnded();
    // As after a failure no later member is named, but no result says so.
    if (done.stopAsked) fail();
    if (!done.named.empty()) order_.replacing = done.replaced;
    for (std::size_t i = 0; i < done.named.size(); ++i) {
        const Member& m = *job.batch[i].member;
        if (!of(m).removing) finished(m, done.named[i].first, done.named[i].second);
    }
    std::vector<MemberPtr> batch;
    for (const Job::Naming& n : job.batch) batch.push_back(n.member);
    order_.putBack(batch, done.unnamedFrom);
    if (done.unnamedFrom < job.batch.size()) {
        const MemberPtr& m = job.batch[done.unnamedFrom].member;
        of(*m).copied = false;
        of(*m).retry = true;
        beginAlone(m);
    }
}

void ExtractionPool::chunkCopied(const Job& job, const WriteOutcome& outcome) {
    // After an earlier member failed this one is dropped anyway.
    if (const auto over = splits_.copied(*job.member, outcome, order_.failed))
        copyEnded(job.member, *over);
}

void ExtractionPool::copyEnded(const MemberPtr& m, const WriteOutcome& outcome) {
    if (tight(outcome) && !of(*m).alone) {
        m->file.discard();  // frees its blocks; only on this rare path with the mutex held
        of(*m).retry = true;
        beginAlone(m);
        return;
    }
    of(*m).outcome = outcome;
    of(*m).copied = true;
    if (failed(outcome)) {
        dropQueued();  // every member before it has started by now; none after it will
    } else if (tightDisk_.alone() && tightDisk_.waitsBehindARetry(order_.started(), m)) {
        m->file.discard();
        of(*m).copied = false;
        of(*m).retry = true;
    }
}

void ExtractionPool::finished(const Member& m, const WriteOutcome& outcome, bool reported) {
    order_.ended(m);
    if (!reported) return;
    const bool written = outcome.status == WriteStatus::Written;
    // Kept beside a file, it left that file at its name: a later member of the name asks again.
    if (written && options_.keepExisting && m.besideName.empty()) order_.wrote(m.path);
    results_.push_back({m.member.index, outcome, written ? pool::sizeOf(m.member) : 0,
                        written ? m.besideName : std::string()});
    resultsReady_.store(true, std::memory_order_release);
    if (failed(outcome)) fail();
}

// No later member is named: the queued ones are dropped, the split ones no worker copies end.
void ExtractionPool::fail() {
    order_.failed = true;
    dropQueued();
    endIdleSplits();
}

void ExtractionPool::endIdleSplits() {
    for (const auto& [m, outcome] : splits_.endIdle()) copyEnded(m, outcome);
}

void ExtractionPool::beginAlone(const MemberPtr& failing) {
    tightDisk_.begin(order_.started(), failing);
}

// The started members stay: they are in flight.
void ExtractionPool::dropQueued() {
    order_.stopped = true;
    order_.dropQueued();
    wakeProducer();
}

void ExtractionPool::removeTemporaryDirectories() {
    temporaries_.removeAll(io_);
}

bool ExtractionPool::stopping() const {
    return order_.stopped ||
           (options_.stopSignal && options_.stopSignal->load(std::memory_order_relaxed));
}

bool ExtractionPool::idle() const {
    return (!order_.queued() || stopping()) && order_.nothingStarted() && running_ == 0 &&
           !order_.naming() && oldFiles_.pending() == 0;
}

}  // namespace vct
