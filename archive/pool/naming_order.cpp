/*
 * Moves members from submit() through start() and takeBatch() to ended(), keeping the queue, the
 * started list, the unfinished keys and the held bytes in step. A batch stops at the first member
 * still being copied, so a finished one behind it waits. After takeBatch() nothing is nameable
 * until namingEnded().
 */
#include "pool/naming_order.h"

#include <sys/stat.h>

#include <utility>

namespace vct::pool {

std::string NamingOrder::pathOf(Io& io, const PoolMember& m) {
    if (m.dirFd != dir_.fd || dirUsers_ == 0) {
        struct stat st {};
        const bool known = io.fstat(m.dirFd, &st) == 0;
        dir_.id = known ? std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino)
                        : "fd " + std::to_string(m.dirFd);
        dir_.fd = m.dirFd;
        // A new generation keeps members of the previous directory from lowering the fresh user
        // count in ended().
        ++dir_.generation;
        dirUsers_ = 0;
    }
    return dir_.id + '/' + m.name;
}

bool NamingOrder::accepts(const std::string& key) const {
    return queue_.size() < QueueLength && !unfinished_.contains(key);
}

bool NamingOrder::roomFor(const std::string& key) const {
    return queueLow() && !unfinished_.contains(key);
}

void NamingOrder::submit(MemberPtr m) {
    ++dirUsers_;
    unfinished_.insert(m->key);
    queue_.push_back(std::move(m));
}

bool NamingOrder::mayStart(std::uint64_t waitingBytes) const {
    if (queue_.empty()) return false;
    if (started_.empty()) return true;
    // Everything held except the head, plus the candidate: with 30 bytes held, a head of 10 and a
    // next member of 5, 25 would wait.
    const std::uint64_t waiting =
        heldBytes_ - sizeOf(started_.front()->member) + sizeOf(queue_.front()->member);
    const std::size_t open = started_.size() + beingNamed_;
    return open < StartedLength && waiting <= waitingBytes;
}

MemberPtr NamingOrder::start() {
    MemberPtr m = std::move(queue_.front());
    queue_.pop_front();
    started_.push_back(m);
    heldBytes_ += sizeOf(m->member);
    return m;
}

bool NamingOrder::nameable() const {
    return !naming_ && !started_.empty() && started_.front()->state_.copied;
}

std::vector<MemberPtr> NamingOrder::takeBatch() {
    std::vector<MemberPtr> batch;
    while (!started_.empty() && started_.front()->state_.copied) {
        batch.push_back(std::move(started_.front()));
        started_.pop_front();
        heldBytes_ -= sizeOf(batch.back()->member);
    }
    naming_ = true;
    beingNamed_ = batch.size();
    return batch;
}

void NamingOrder::namingEnded() {
    naming_ = false;
    beingNamed_ = 0;
}

void NamingOrder::putBack(const std::vector<MemberPtr>& batch, std::size_t unnamedFrom) {
    // Going backwards keeps the order: of A, B, C with unnamedFrom 1, C is pushed first and then
    // B, which becomes the head.
    for (std::size_t i = batch.size(); i-- > unnamedFrom;) {
        started_.push_front(batch[i]);
        heldBytes_ += sizeOf(batch[i]->member);
    }
}

void NamingOrder::ended(const Member& m) {
    // Erasing through the iterator removes a single entry of the multiset; the key must be
    // present.
    unfinished_.erase(unfinished_.find(m.key));
    if (m.dirGeneration == dir_.generation) --dirUsers_;
}

void NamingOrder::dropQueued() {
    for (const MemberPtr& m : queue_) ended(*m);
    queue_.clear();
}

}  // namespace vct::pool
