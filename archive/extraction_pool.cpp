#include "extraction_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

namespace vct {

namespace {

// How far the run may get ahead of the workers. A queued member costs a few dozen bytes, and
// nothing queued is started after a failure or a stop, so the queue can be long enough for the
// run to be woken only now and then.
constexpr std::size_t QueueLength = 64;

// A member done before those ahead of it holds its unnamed file open until they are named, and
// so do those being named; this bounds the descriptors held while one member takes long.
constexpr std::size_t StartedLength = 128;

// ext4 takes a file's lock for every buffered write, so a third writer of one file only waits:
// one 1 GiB member took 0.82 x as long with two workers, 0.98 x with four.
constexpr unsigned WritersPerFile = 2;

bool failed(const WriteOutcome& w) {
    return w.status != WriteStatus::Written && w.status != WriteStatus::Skipped;
}

// What one thread would not have met with less held at once: worth a second try alone.
bool tight(const WriteOutcome& w) {
    return failed(w) && (w.error == ENOSPC || w.error == EDQUOT || w.error == EFBIG);
}

std::uint64_t sizeOf(const PoolMember& m) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(m.size, 0));
}

// Names that differ only in the case of ASCII letters share a key: on a file system that
// ignores case (a FAT stick) they are one file, and --keep must see the earlier one named.
std::string folded(std::string path) {
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return path;
}

}  // namespace

// Each worker's file and directory for temporary names (with its parent's handle), each waiting
// file, a few to spare.
std::size_t descriptorsFor(unsigned workers) {
    return 3 * workers + StartedLength + 8;
}

// Without /proc to count them, none: the run then goes on one thread.
std::size_t freeDescriptors() {
    struct rlimit limit {};
    std::error_code e;
    std::filesystem::directory_iterator fds("/proc/self/fd", e);
    if (e || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const auto open = static_cast<rlim_t>(std::distance(fds, {}));
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

// A process started with only descriptors 0 to 2 open (a script's subprocess, a file manager, a
// CI runner) has a table of 64 slots. When a worker opens past it the kernel grows the table,
// and while threads share it that waits for an RCU grace period with every worker stalled. One
// thread alone grows it without that wait, so the table is made large enough before there are
// workers: a descriptor is placed in the highest slot the pool may reach, and closed again.
void reserveDescriptorTable(int openFd, std::size_t count) {
    const int lowest = ::fcntl(openFd, F_DUPFD_CLOEXEC, 0);
    if (lowest < 0) return;
    struct rlimit limit {};
    std::size_t top = static_cast<std::size_t>(lowest) + count;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        top = std::min<std::size_t>(top, limit.rlim_cur - 1);
    top = std::min<std::size_t>(top, std::numeric_limits<int>::max());
    const int highest = ::fcntl(openFd, F_DUPFD_CLOEXEC, static_cast<int>(top));
    ::close(lowest);
    if (highest >= 0) ::close(highest);
}

// What the workers and the producer share of a member.
struct ExtractionPool::Shared {
    std::int64_t next = 0;  // split: the first byte no worker has taken yet
    unsigned writers = 0;   // split: the workers copying a range now
    WriteOutcome outcome;   // of the copy, once it is over
    bool copied = false;    // the copy is over: the member may be named
    bool retry = false;     // holds nothing, and is copied again alone in its turn
    bool alone = false;     // copied alone after a tight disk: a failure now is its result
    bool keepIfItLeadsToAFile = false;  // with keepExisting: a link, decided when it is named
    bool removing = false;              // its result comes from the removal of its old file
};

struct ExtractionPool::Member {
    Member(Io& io, PoolMember m, std::string p, unsigned generation)
        : member(std::move(m)),
          path(std::move(p)),
          key(folded(path)),
          dirGeneration(generation),
          file(io) {}

    const PoolMember member;
    const std::string path;  // the directory's device and inode, and the name
    const std::string key;
    const unsigned dirGeneration;
    // Touched without the mutex by the workers a job hands the member to: one creates and fills
    // it (or several fill disjoint ranges of it), later one names it, never at the same time.
    PendingFile file;

private:
    friend class ExtractionPool;
    mutable Shared shared_;  // only through ExtractionPool::of(), which needs the pool's mutex
};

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
    std::vector<Naming> batch;  // Name: the head of started_ whose copy is over, in order
    bool drop = false;          // Name: a failure was reported first
    OldFile old;                // Remove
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
    : io_(io), archiveFd_(archiveFd), options_(options), workers_(std::max(options.workers, 1u)) {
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

bool ExtractionPool::submit(PoolMember member) {
    const ProducerCall call(producerBusy_);
    Lock lock(mutex_);
    std::string path = pathOf(member);
    auto m = std::make_shared<Member>(io_, std::move(member), std::move(path), dir_.generation);
    while (!stopping() && (queue_.size() >= QueueLength || unfinished_.contains(m->key))) {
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
    ++dirUsers_;
    unfinished_.insert(m->key);
    queue_.push_back(std::move(m));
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
        if (stopping() && !stopped_) dropQueued();  // a stop signal, seen here first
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
    if (!oldFiles_.empty()) {
        Job job{.kind = Job::Kind::Remove, .old = std::move(oldFiles_.front())};
        oldFiles_.pop_front();
        return job;
    }
    if (Job job = retry()) return job;
    if (mayStart()) return start(std::move(queue_.front()));
    return chunk();
}

// What available() would find, without taking it. It may say so of a job that a running worker
// takes first; it never misses one.
bool ExtractionPool::jobWaits() const {
    if (!naming_ && !started_.empty() && of(*started_.front()).copied) return true;
    if (!oldFiles_.empty() || mayStart()) return true;
    if (alone_ && !started_.empty() && of(*started_.front()).retry) return true;
    for (const MemberPtr& s : splitting_)
        if (of(*s).writers < WritersPerFile) return true;
    return false;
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
            return {remove(job.old)};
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
                splitting_.push_back(job.member);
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
            --removing_;
            finished(*job.old.member, done.outcome, true);
            break;
        case Job::Kind::None:
            break;
    }
}

ExtractionPool::Shared& ExtractionPool::of(const Member& m) const {
    return m.shared_;
}

// --- Naming in order ---------------------------------------------------------------------------

// The identity of the directory, looked up again only when no unfinished member was submitted
// with its descriptor: while one is, the descriptor is open and its number names it.
std::string ExtractionPool::pathOf(const PoolMember& m) {
    if (m.dirFd != dir_.fd || dirUsers_ == 0) {
        struct stat st {};
        const bool known = io_.fstat(m.dirFd, &st) == 0;
        dir_.id = known ? std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino)
                        : "fd " + std::to_string(m.dirFd);
        dir_.fd = m.dirFd;
        ++dir_.generation;
        dirUsers_ = 0;
    }
    return dir_.id + '/' + m.name;
}

// Finished files waiting for their turn are bounded in bytes, and with those being named in
// count; the head of started_ is not waiting, and a member larger than the bound starts once it
// is next in line.
bool ExtractionPool::mayStart() const {
    if (queue_.empty() || stopping()) return false;
    if (alone_) return started_.empty() && running_ == 0;
    if (started_.empty()) return true;
    const std::uint64_t waiting =
        heldBytes_ - sizeOf(started_.front()->member) + sizeOf(queue_.front()->member);
    const std::size_t open = started_.size() + beingNamed_;
    return open < StartedLength && waiting <= options_.waitingBytes;
}

ExtractionPool::Job ExtractionPool::start(MemberPtr m) {
    queue_.pop_front();
    started_.push_back(m);
    heldBytes_ += sizeOf(m->member);
    if (queue_.size() <= QueueLength / 2) wakeProducer();
    return copyJob(std::move(m));
}

// Decided only now: an earlier member of the same name has ended by now.
ExtractionPool::Job ExtractionPool::copyJob(MemberPtr m) {
    const bool keep = options_.keepExisting && !writtenHere_.contains(m->path);
    const bool split = m->member.size > options_.splitAbove && workers_ > 1;
    return {.kind = Job::Kind::Start,
            .member = std::move(m),
            .keep = keep,
            .split = split,
            .prepare = replacing_,
            .temporaryEpoch = alone_ ? 0 : temporaryEpoch_};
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

// Hands out the head of started_ whose copy is over, to one worker at a time.
ExtractionPool::Job ExtractionPool::nameBatch() {
    if (naming_ || started_.empty() || !of(*started_.front()).copied) return {};
    Job job{
        .kind = Job::Kind::Name, .temporaryEpoch = alone_ ? 0 : temporaryEpoch_, .drop = failed_};
    while (!started_.empty() && of(*started_.front()).copied) {
        MemberPtr m = std::move(started_.front());
        started_.pop_front();
        heldBytes_ -= sizeOf(m->member);
        job.batch.push_back({m, of(*m).outcome, of(*m).keepIfItLeadsToAFile, of(*m).alone});
    }
    naming_ = true;
    beingNamed_ = job.batch.size();
    return job;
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

void ExtractionPool::named(const Job& job, const Done& done) {
    naming_ = false;
    beingNamed_ = 0;
    // As after a failure no later member is named, but no result says so.
    if (done.stopAsked) {
        failed_ = true;
        dropQueued();
        endIdleSplits();
    }
    if (!done.named.empty()) replacing_ = done.replaced;
    for (std::size_t i = 0; i < done.named.size(); ++i) {
        const Member& m = *job.batch[i].member;
        if (!of(m).removing) finished(m, done.named[i].first, done.named[i].second);
    }
    // What was not named goes back to the head, in order.
    for (std::size_t i = job.batch.size(); i-- > done.unnamedFrom;) {
        started_.push_front(job.batch[i].member);
        heldBytes_ += sizeOf(job.batch[i].member->member);
    }
    if (done.unnamedFrom < job.batch.size()) {
        const MemberPtr& m = job.batch[done.unnamedFrom].member;
        of(*m).copied = false;
        of(*m).retry = true;
        beginAlone(m);
    }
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
    } else if (alone_ && waitsBehindARetry(m)) {
        m->file.discard();
        of(*m).copied = false;
        of(*m).retry = true;
    }
}

void ExtractionPool::finished(const Member& m, const WriteOutcome& outcome, bool reported) {
    unfinished_.erase(unfinished_.find(m.key));
    if (m.dirGeneration == dir_.generation) --dirUsers_;
    if (!reported) return;
    const bool written = outcome.status == WriteStatus::Written;
    if (written && options_.keepExisting) writtenHere_.insert(m.path);
    results_.push_back({m.member.index, outcome, written ? sizeOf(m.member) : 0});
    resultsReady_.store(true, std::memory_order_release);
    if (failed(outcome)) {
        failed_ = true;
        dropQueued();
        endIdleSplits();
    }
}

// The started members stay: they are in flight.
void ExtractionPool::dropQueued() {
    stopped_ = true;
    for (const MemberPtr& m : queue_) {
        unfinished_.erase(unfinished_.find(m->key));
        if (m->dirGeneration == dir_.generation) --dirUsers_;
    }
    queue_.clear();
    wakeProducer();
}

bool ExtractionPool::stopping() const {
    return stopped_ ||
           (options_.stopSignal && options_.stopSignal->load(std::memory_order_relaxed));
}

bool ExtractionPool::idle() const {
    return (queue_.empty() || stopping()) && started_.empty() && running_ == 0 && !naming_ &&
           removing_ == 0;
}

// --- Splitting large members ------------------------------------------------------------------

ExtractionPool::Job ExtractionPool::chunk() {
    for (const MemberPtr& s : splitting_) {
        if (of(*s).writers >= WritersPerFile) continue;
        const std::int64_t length = std::min(options_.chunkSize, s->member.size - of(*s).next);
        Job job{.kind = Job::Kind::Chunk, .member = s, .from = of(*s).next, .length = length};
        of(*s).next += length;
        ++of(*s).writers;
        if (of(*s).next == s->member.size) std::erase(splitting_, job.member);
        return job;
    }
    return {};
}

void ExtractionPool::chunkCopied(const Job& job, const WriteOutcome& outcome) {
    Member& m = *job.member;
    --of(m).writers;
    if (failed(outcome) && !failed(of(m).outcome)) of(m).outcome = outcome;
    // After an earlier member failed this one is dropped anyway.
    const bool over = of(m).next == m.member.size || failed(of(m).outcome) || failed_;
    if (over) std::erase(splitting_, job.member);
    if (over && of(m).writers == 0) copyEnded(job.member, of(m).outcome);
}

// Members no worker copies now, with bytes left, are over once a failure drops them.
void ExtractionPool::endIdleSplits() {
    std::vector<MemberPtr> idle;
    for (const MemberPtr& s : splitting_)
        if (of(*s).writers == 0) idle.push_back(s);
    for (const MemberPtr& s : idle) {
        std::erase(splitting_, s);
        copyEnded(s, of(*s).outcome);
    }
}

// --- A tight disk ------------------------------------------------------------------------------

// What members after `failing` finished frees its blocks and is copied again in turn; those
// before it are named as they come.
void ExtractionPool::beginAlone(const MemberPtr& failing) {
    alone_ = true;
    const auto at = std::find(started_.begin(), started_.end(), failing);
    for (auto i = at; i != started_.end(); ++i) {
        Member& m = **i;
        if (!of(m).copied || of(m).outcome.status != WriteStatus::Written) continue;
        m.file.discard();
        of(m).copied = false;
        of(m).retry = true;
    }
}

bool ExtractionPool::waitsBehindARetry(const MemberPtr& m) const {
    for (const MemberPtr& s : started_) {
        if (s == m) return false;
        if (of(*s).retry) return true;
    }
    return false;
}

// The head of started_, once nothing else is copied, named or removed.
ExtractionPool::Job ExtractionPool::retry() {
    if (!alone_ || started_.empty() || !of(*started_.front()).retry || naming_ || running_ > 0)
        return {};
    // Nothing is in flight: what the directories take of a disk that is full goes back to it.
    removeTemporaryDirectories();
    const MemberPtr& m = started_.front();
    of(*m).retry = false;
    of(*m).alone = true;
    return copyJob(m);
}

// --- Directories for temporary names -----------------------------------------------------------

// Each worker takes the temporary names of the files it readies for an exchange, and so the old
// files swapped out, in a directory of its own inside the member's: only the exchange then
// waits for the lock of the directory being filled (8,000 tiny files over the tree they left:
// 0.65 x the time). Locked like a temporary, it is left alone by sweeps while the pool lives,
// and removed with what a killed run left in it by the next sweep. Where none can be made,
// the member's directory it is.
int ExtractionPool::temporaryDirectory(Worker& worker, const Member& m, unsigned epoch) {
    // Not by the directory's generation: that changes each time the pool has drained.
    const std::string_view parentId = std::string_view(m.path).substr(0, m.path.rfind('/'));
    if (worker.temporaryParent == parentId && worker.temporaryEpoch == epoch)
        return worker.temporaryDir;
    worker.temporaryParent = parentId;
    worker.temporaryEpoch = epoch;
    worker.temporaryDir = -1;
    const int parent = m.member.dirFd;
    TemporaryDirectory made{.name = temporaryName()};
    if (io_.mkdirat(parent, made.name.c_str(), 0700) != 0) return -1;
    made.fd =
        io_.openat(parent, made.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    made.parent = made.fd < 0 ? -1 : ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
    if (made.parent < 0 || lockTemporary(io_, made.fd, true) != 0) {
        if (made.fd >= 0) static_cast<void>(io_.close(made.fd));
        if (made.parent >= 0) static_cast<void>(io_.close(made.parent));
        static_cast<void>(io_.unlinkat(parent, made.name.c_str(), AT_REMOVEDIR));
        return -1;
    }
    worker.temporaryDir = made.fd;
    const Lock lock(mutex_);
    temporaryDirs_.push_back(std::move(made));
    return worker.temporaryDir;
}

// Once nothing is in flight: each is empty then, but for an old file that could not be put
// back after a failure, which stays there for a sweep. Workers make new ones, in a new epoch.
void ExtractionPool::removeTemporaryDirectories() {
    ++temporaryEpoch_;
    for (const TemporaryDirectory& d : temporaryDirs_) {
        static_cast<void>(io_.close(d.fd));
        static_cast<void>(io_.unlinkat(d.parent, d.name.c_str(), AT_REMOVEDIR));
        static_cast<void>(io_.close(d.parent));
    }
    temporaryDirs_.clear();
}

// --- Removing old files ------------------------------------------------------------------------

void ExtractionPool::removeLater(const MemberPtr& m, int dirFd, const std::string& temporary) {
    {
        const Lock lock(mutex_);
        of(*m).removing = true;
        oldFiles_.push_back({m, dirFd, temporary});
        ++removing_;
        if (idleWorkers_ == 0) return;
    }
    work_.notify_one();
}

WriteOutcome ExtractionPool::remove(const OldFile& old) {
    const char* temporary = old.temporary.c_str();
    // A sweep may have removed it first: it is no one's once swapped out.
    if (io_.unlinkat(old.dirFd, temporary, 0) == 0 || errno == ENOENT) return {};
    const WriteOutcome failure{WriteStatus::ReplaceFailed, errno};
    // The old file goes back; the new one, now under the temporary name, goes.
    const PoolMember& m = old.member->member;
    if (io_.renameat2(old.dirFd, temporary, m.dirFd, m.name.c_str(), RENAME_EXCHANGE) == 0)
        static_cast<void>(io_.unlinkat(old.dirFd, temporary, 0));
    return failure;
}

// Only once what the producer waits for is there: woken for less, it would only wait again. Room
// means half the queue, so that it submits a run of members between waits.
void ExtractionPool::wakeProducer() {
    bool go = false;
    switch (producerWaits_) {
        case ProducerWait::None:
            return;
        case ProducerWait::Room:
            go = stopping() ||
                 (queue_.size() <= QueueLength / 2 && !unfinished_.contains(*waitKey_));
            break;
        case ProducerWait::Result:
            go = !results_.empty() || idle();
            break;
    }
    if (go) progress_.notify_one();
}

}  // namespace vct
