#include "vct/extraction_pool.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vct {

namespace {

// How far the run may get ahead of the workers. A queued member costs a few dozen bytes, and
// nothing queued is started after a failure or a stop, so the queue can be long enough for the
// run to be woken only now and then.
constexpr std::size_t QueueLength = 64;

// ext4 takes a file's lock for every buffered write, so a third writer of one file only waits:
// one 1 GiB member took 0.82 x as long with two workers, 0.98 x with four.
constexpr unsigned WritersPerFile = 2;

std::string pathOf(const PoolMember& m) {
    return std::to_string(m.dirFd) + '/' + m.name;
}

// Names that differ only in the case of ASCII letters share a key: on a file system that
// ignores case (a FAT stick) they are one file, so they must be written in order.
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

unsigned defaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

struct ExtractionPool::Member {
    PoolMember member;
    std::string key;
    bool keep = false;  // leave a regular file at the name alone
    // A member that several workers copy: its unnamed file, the first byte no worker has taken
    // yet, how many copy now, and the first failure among them. Guarded by mutex_.
    std::optional<PendingFile> file;
    std::int64_t next = 0;
    unsigned writers = 0;
    WriteOutcome outcome;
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
}

bool ExtractionPool::submit(PoolMember member) {
    auto m = std::make_shared<Member>();
    m->member = std::move(member);
    m->key = keyOf(m->member);
    std::unique_lock lock(mutex_);
    producerWaits_ = true;
    progress_.wait(lock, [&] {
        return stopping() || (queue_.size() < QueueLength && !unfinished_.contains(m->key));
    });
    producerWaits_ = false;
    if (stopping()) return false;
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
    std::unique_lock lock(mutex_);
    if (wait) {
        producerWaits_ = true;
        progress_.wait(lock, [&] { return !results_.empty() || idle(); });
        producerWaits_ = false;
    }
    return std::exchange(results_, {});
}

void ExtractionPool::work() {
    MemberFileWriter writer(io_);
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        work_.wait(lock, [&] { return closing_ || !queue_.empty() || joinable(); });
        --idleWorkers_;
        MemberPtr m;
        static_cast<void>(stopping());
        // A new member before helping with a started one: writers of different files do not
        // wait for each other (4 x 256 MiB took 0.57 x as long as with helping first).
        if (!queue_.empty()) {
            m = std::move(queue_.front());
            queue_.pop_front();
            // Decided only now: an earlier member of the same name has finished by now.
            m->keep = options_.keepExisting && !writtenHere_.contains(pathOf(m->member));
            if (queue_.size() <= QueueLength / 2) wakeProducer();
        } else if ((m = joinable())) {
            ++m->writers;
        } else if (closing_) {
            return;
        } else {
            continue;  // the queue was dropped on a stop signal
        }
        ++running_;
        const bool joined = m->writers > 0;
        lock.unlock();
        const std::optional<WriteOutcome> outcome =
            joined ? copyChunks(writer, *m) : start(writer, m);
        lock.lock();
        --running_;
        if (outcome) finished(*m, *outcome);
    }
}

std::optional<WriteOutcome> ExtractionPool::start(MemberFileWriter& writer, const MemberPtr& m) {
    const PoolMember& p = m->member;
    if (p.size <= options_.splitAbove || workers_ < 2)
        return writer.write(p.dirFd, p.name, archiveFd_, p.offset, p.size, m->keep);
    if (m->keep && keptAsItStands(io_, p.dirFd, p.name))
        return WriteOutcome{WriteStatus::Skipped, 0};
    m->file.emplace(io_);
    if (const int e = m->file->create(p.dirFd)) return WriteOutcome{WriteStatus::CreateFailed, e};
    {
        const std::lock_guard lock(mutex_);
        m->writers = 1;
        splitting_.push_back(m);
    }
    work_.notify_one();
    return copyChunks(writer, *m);
}

// Takes chunks until none is left; the last of the member's writers to leave names its file.
std::optional<WriteOutcome> ExtractionPool::copyChunks(MemberFileWriter& writer, Member& m) {
    const PoolMember& p = m.member;
    std::unique_lock lock(mutex_);
    while (m.next < p.size && !failed(m.outcome)) {
        const std::int64_t from = m.next;
        const std::int64_t length = std::min(options_.chunkSize, p.size - from);
        m.next += length;
        if (m.next == p.size) std::erase_if(splitting_, [&](auto& s) { return s.get() == &m; });
        lock.unlock();
        const WriteOutcome w = writer.copy(archiveFd_, p.offset + from, length, m.file->fd(), from);
        lock.lock();
        if (failed(w) && !failed(m.outcome)) {
            m.outcome = w;
            std::erase_if(splitting_, [&](auto& s) { return s.get() == &m; });
        }
    }
    if (--m.writers > 0) return std::nullopt;
    lock.unlock();
    if (failed(m.outcome)) {
        m.file->discard();
        return m.outcome;
    }
    return m.file->publish(p.name);
}

// Drops the queue once the stop signal is seen.
bool ExtractionPool::stopping() {
    if (!stopped_ && options_.stopSignal && options_.stopSignal->load(std::memory_order_relaxed)) {
        dropQueued();
        wakeProducer();
    }
    return stopped_;
}

ExtractionPool::MemberPtr ExtractionPool::joinable() const {
    for (const MemberPtr& s : splitting_)
        if (s->writers < WritersPerFile) return s;
    return nullptr;
}

bool ExtractionPool::idle() const {
    return queue_.empty() && running_ == 0;
}

// The members being split stay: they are in flight.
void ExtractionPool::dropQueued() {
    stopped_ = true;
    for (const MemberPtr& m : queue_) unfinished_.erase(unfinished_.find(m->key));
    queue_.clear();
}

void ExtractionPool::finished(const Member& m, const WriteOutcome& outcome) {
    unfinished_.erase(unfinished_.find(m.key));
    const bool written = outcome.status == WriteStatus::Written;
    if (written && options_.keepExisting) writtenHere_.insert(pathOf(m.member));
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(m.member.size, 0));
    results_.push_back({m.member.index, outcome, written ? bytes : 0});
    if (failed(outcome)) dropQueued();
    wakeProducer();
}

void ExtractionPool::wakeProducer() {
    if (producerWaits_) progress_.notify_all();
}

}  // namespace vct
