#include "vct/extraction_pool.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vct {

namespace {

// How far the run may get ahead of the workers. A queued member costs a few dozen bytes, and
// nothing queued is started after a failure or a stop, so the queue can be long enough for the
// run to be woken only now and then.
constexpr std::size_t QueueLength = 64;

// A member done before those ahead of it holds its unnamed file open until they are named; this
// bounds the descriptors held while one member takes long.
constexpr std::size_t StartedLength = 128;

// ext4 takes a file's lock for every buffered write, so a third writer of one file only waits:
// one 1 GiB member took 0.82 x as long with two workers, 0.98 x with four.
constexpr unsigned WritersPerFile = 2;

// Removals move to other threads once this many more were slow than were not.
constexpr int SlowRemovals = 8;

std::string pathOf(const PoolMember& m) {
    return std::to_string(m.dirFd) + '/' + m.name;
}

// Names that differ only in the case of ASCII letters share a key: on a file system that
// ignores case (a FAT stick) they are one file, and --keep must see the earlier one named.
std::string keyOf(const PoolMember& m) {
    std::string key = pathOf(m);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

bool failed(const WriteOutcome& w) {
    return w.status != WriteStatus::Written && w.status != WriteStatus::Skipped;
}

}  // namespace

// Each worker's file and each waiting one, a few to spare.
std::size_t descriptorsFor(unsigned workers) {
    return workers + StartedLength + 8;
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

// Hands a member's old file to the pool's removers.
class ExtractionPool::Removal : public OldFileRemover {
public:
    Removal(ExtractionPool& pool, MemberPtr member) : pool_(pool), member_(std::move(member)) {}
    bool remove(int dirFd, const std::string& temporary) override {
        return pool_.removeLater(member_, dirFd, temporary);
    }

private:
    ExtractionPool& pool_;
    MemberPtr member_;
};

struct ExtractionPool::Member {
    explicit Member(Io& io, PoolMember m) : member(std::move(m)), key(keyOf(member)), file(io) {}

    PoolMember member;
    std::string key;
    bool keep = false;  // leave a regular file at the name alone
    PendingFile file;
    // Guarded by mutex_: for a member several workers copy, the first byte no worker has taken
    // yet and how many copy now; the copy's outcome, and whether it is over.
    std::int64_t next = 0;
    unsigned writers = 0;
    WriteOutcome outcome;
    bool copied = false;
    bool removing = false;  // its old file is being removed: its result waits
};

ExtractionPool::ExtractionPool(Io& io, int archiveFd, const PoolOptions& options)
    : io_(io), archiveFd_(archiveFd), options_(options), workers_(std::max(options.workers, 1u)) {
    threads_.reserve(workers_);
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

ExtractionPool::~ExtractionPool() {
    {
        const std::lock_guard lock(mutex_);
        dropQueued();
        closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    {
        const std::lock_guard lock(mutex_);
        removersClosing_ = true;
    }
    removal_.notify_all();
    for (std::thread& t : removers_) t.join();
}

bool ExtractionPool::submit(PoolMember member) {
    auto m = std::make_shared<Member>(io_, std::move(member));
    Lock lock(mutex_);
    producerWaits_ = true;
    progress_.wait(lock, [&] {
        return stopping() || (queue_.size() < QueueLength && !unfinished_.contains(m->key));
    });
    producerWaits_ = false;
    if (stopped_) return false;
    unfinished_.insert(m->key);
    queue_.push_back(std::move(m));
    const bool wake = idleWorkers_ > 0;
    lock.unlock();
    if (wake) work_.notify_one();
    return true;
}

void ExtractionPool::stop() {
    const std::lock_guard lock(mutex_);
    dropQueued();
    wakeProducer();
}

std::vector<PoolResult> ExtractionPool::collect(bool wait) {
    Lock lock(mutex_);
    if (wait) {
        producerWaits_ = true;
        progress_.wait(lock, [&] { return !results_.empty() || idle(); });
        producerWaits_ = false;
    }
    return std::exchange(results_, {});
}

void ExtractionPool::work() {
    MemberFileWriter writer(io_);
    Lock lock(mutex_);
    while (const MemberPtr m = next(lock)) {
        const bool joined = m->writers > 0;
        ++running_;
        lock.unlock();
        const bool done = joined ? copyChunks(writer, *m) : start(writer, m);
        // Only this worker holds the member now that its copy is over. Looking up a name that is
        // not there waits for the directory's lock: only done while members replace files.
        const bool ready = done && m->outcome.status == WriteStatus::Written && replacing_;
        const WriteOutcome readied = ready ? m->file.prepare(m->member.name) : WriteOutcome{};
        lock.lock();
        if (failed(readied)) copyFailed(*m, readied);
        --running_;
        if (done) {
            m->copied = true;
            nameInOrder(lock);
        }
    }
}

// A new member before helping with a started one: writers of different files do not wait for
// each other (4 x 256 MiB took 0.57 x as long as with helping first).
ExtractionPool::MemberPtr ExtractionPool::next(Lock& lock) {
    for (;;) {
        if (!stopping() && mayStart()) {
            MemberPtr m = std::move(queue_.front());
            queue_.pop_front();
            started_.push_back(m);
            // Decided only now: an earlier member of the same name is named by now.
            m->keep = options_.keepExisting && !writtenHere_.contains(pathOf(m->member));
            if (queue_.size() <= QueueLength / 2) wakeProducer();
            return m;
        }
        if (MemberPtr j = joinable()) {
            ++j->writers;
            return j;
        }
        if (closing_) return nullptr;
        ++idleWorkers_;
        work_.wait(lock);
        --idleWorkers_;
    }
}

bool ExtractionPool::start(MemberFileWriter& writer, const MemberPtr& m) {
    const PoolMember& p = m->member;
    WriteOutcome outcome;
    if (m->keep && keptAsItStands(io_, p.dirFd, p.name)) {
        outcome = {WriteStatus::Skipped, 0};
    } else if (p.size <= options_.splitAbove || workers_ < 2) {
        outcome = writer.fill(m->file, p.dirFd, archiveFd_, p.offset, p.size);
    } else if (const int e = m->file.create(p.dirFd)) {
        outcome = {WriteStatus::CreateFailed, e};
    } else {
        {
            const std::lock_guard lock(mutex_);
            m->writers = 1;
            splitting_.push_back(m);
        }
        work_.notify_one();
        return copyChunks(writer, *m);
    }
    const std::lock_guard lock(mutex_);
    if (failed(outcome))
        copyFailed(*m, outcome);
    else
        m->outcome = outcome;
    return true;
}

// Takes chunks until none is left; true for the last of the member's writers to leave.
bool ExtractionPool::copyChunks(MemberFileWriter& writer, Member& m) {
    const PoolMember& p = m.member;
    const auto leave = [&] { std::erase_if(splitting_, [&](auto& s) { return s.get() == &m; }); };
    Lock lock(mutex_);
    // After an earlier member failed this one is dropped anyway.
    while (m.next < p.size && !failed(m.outcome) && !failed_) {
        const std::int64_t from = m.next;
        const std::int64_t length = std::min(options_.chunkSize, p.size - from);
        m.next += length;
        if (m.next == p.size) leave();
        lock.unlock();
        const WriteOutcome w = writer.copy(archiveFd_, p.offset + from, length, m.file.fd(), from);
        lock.lock();
        if (failed(w)) copyFailed(m, w);
    }
    leave();
    return --m.writers == 0;
}

// The members at the head of started_ whose copy is over get their names (or are dropped after a
// failure), one after the other, by whichever worker finds them so.
void ExtractionPool::nameInOrder(Lock& lock) {
    if (naming_) return;  // that worker will get to this member too
    naming_ = true;
    while (!started_.empty() && started_.front()->copied) {
        const MemberPtr m = std::move(started_.front());
        started_.pop_front();
        const bool drop = failed_;
        WriteOutcome outcome = m->outcome;
        lock.unlock();
        Removal later(*this, m);
        if (!drop && outcome.status == WriteStatus::Written) {
            const auto begun = std::chrono::steady_clock::now();
            outcome = m->file.publish(m->member.name, &later);
            const bool slow = std::chrono::steady_clock::now() - begun > options_.slowRemoval;
            replacing_ = m->file.replaces();
            if (m->file.replaces()) {
                slowRemovals_ = std::max(0, slowRemovals_ + (slow ? 1 : -1));
                if (slowRemovals_ >= SlowRemovals) deferRemovals_ = true;
            }
        }
        m->file.discard();  // closes what is left unnamed; a named file stays
        lock.lock();
        if (!m->removing) finished(*m, outcome, !drop);
    }
    naming_ = false;
    wakeProducer();
    if (idleWorkers_ > 0) work_.notify_all();  // room in started_
}

bool ExtractionPool::removeLater(const MemberPtr& m, int dirFd, const std::string& temporary) {
    if (!deferRemovals_) return false;
    const std::lock_guard lock(mutex_);
    m->removing = true;
    oldFiles_.push_back({m, dirFd, temporary});
    ++removing_;
    if (removers_.empty())
        for (unsigned i = 0; i < workers_; ++i)
            removers_.emplace_back([this] { removeOldFiles(); });
    removal_.notify_one();
    return true;
}

void ExtractionPool::removeOldFiles() {
    Lock lock(mutex_);
    for (;;) {
        removal_.wait(lock, [&] { return removersClosing_ || !oldFiles_.empty(); });
        if (oldFiles_.empty()) return;
        const OldFile old = std::move(oldFiles_.front());
        oldFiles_.pop_front();
        lock.unlock();
        WriteOutcome outcome;
        const char* temporary = old.temporary.c_str();
        // A sweep may have removed it first: it is no one's once swapped out.
        if (io_.unlinkat(old.dirFd, temporary, 0) != 0 && errno != ENOENT) {
            outcome = {WriteStatus::ReplaceFailed, errno};
            // The old file goes back; the new one, now under the temporary name, goes.
            const char* name = old.member->member.name.c_str();
            if (io_.renameat2(old.dirFd, temporary, old.dirFd, name, RENAME_EXCHANGE) == 0)
                static_cast<void>(io_.unlinkat(old.dirFd, temporary, 0));
        }
        lock.lock();
        --removing_;
        finished(*old.member, outcome, true);
        wakeProducer();
    }
}

// Drops the queue once the stop signal is seen.
bool ExtractionPool::stopping() {
    if (!stopped_ && options_.stopSignal && options_.stopSignal->load(std::memory_order_relaxed)) {
        dropQueued();
        wakeProducer();
    }
    return stopped_;
}

bool ExtractionPool::mayStart() const {
    return !queue_.empty() && started_.size() < StartedLength;
}

ExtractionPool::MemberPtr ExtractionPool::joinable() const {
    for (const MemberPtr& s : splitting_)
        if (s->writers < WritersPerFile) return s;
    return nullptr;
}

bool ExtractionPool::idle() const {
    return queue_.empty() && started_.empty() && running_ == 0 && !naming_ && removing_ == 0;
}

// The started members stay: they are in flight.
void ExtractionPool::dropQueued() {
    stopped_ = true;
    for (const MemberPtr& m : queue_) unfinished_.erase(unfinished_.find(m->key));
    queue_.clear();
}

// Every member before it has started by now; none after it is started.
void ExtractionPool::copyFailed(Member& m, const WriteOutcome& outcome) {
    if (!failed(m.outcome)) m.outcome = outcome;
    dropQueued();
}

void ExtractionPool::finished(const Member& m, const WriteOutcome& outcome, bool reported) {
    unfinished_.erase(unfinished_.find(m.key));
    if (!reported) return;
    const bool written = outcome.status == WriteStatus::Written;
    if (written && options_.keepExisting) writtenHere_.insert(pathOf(m.member));
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(m.member.size, 0));
    results_.push_back({m.member.index, outcome, written ? bytes : 0});
    if (failed(outcome)) {
        failed_ = true;
        dropQueued();
    }
}

void ExtractionPool::wakeProducer() {
    if (producerWaits_) progress_.notify_all();
}

}  // namespace vct
