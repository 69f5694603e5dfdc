// Naming in order: the members submitted and not yet ended, and what decides when the next one
// starts and which are named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "pool/member.h"
#include "vct/io.h"

namespace vct::pool {

// How far the run may get ahead of the workers. A queued member costs a few dozen bytes, and
// nothing queued is started after a failure or a stop, so the queue can be long enough for the
// run to be woken only now and then.
constexpr std::size_t QueueLength = 64;

// A member done before those ahead of it holds its unnamed file open until they are named, and
// so do those being named; this bounds the descriptors held while one member takes long.
constexpr std::size_t StartedLength = 128;

// Every member submitted and not yet ended is in the queue (not started) or among the started
// (in submission order); only the head of the started is ever named, so no member has its name
// before all members submitted before it have ended. The key of each of them, and of each whose
// old file is being removed, is unfinished: a member waits to be submitted while its key is, so
// two members of one name are never in flight at once. The bytes held are the size of the
// started members; while a batch is being named its members are counted as open files too.
class NamingOrder {
public:
    // The member's path: the identity (device and inode) of its directory, and its name. The
    // identity is looked up again only when no unfinished member was submitted with the
    // directory's descriptor: while one is, the descriptor is open and its number names it.
    std::string pathOf(Io& io, const PoolMember& m);
    unsigned generation() const { return dir_.generation; }  // of that identity

    // There is room in the queue, and nothing of the key is unfinished.
    bool accepts(const std::string& key) const;
    // Room enough to wake the producer for: half the queue, so that it submits a run of
    // members between waits.
    bool roomFor(const std::string& key) const;
    void submit(MemberPtr m);

    bool queued() const { return !queue_.empty(); }
    bool nothingStarted() const { return started_.empty(); }
    // Finished files waiting for their turn are bounded in bytes, and with those being named in
    // count; the head of the started is not waiting, and a member larger than the bound starts
    // once it is next in line.
    bool mayStart(std::uint64_t waitingBytes) const;
    // The head of the queue, now started.
    MemberPtr start();
    bool queueLow() const { return queue_.size() <= QueueLength / 2; }

    // No batch is being named and the head's copy is over.
    bool nameable() const;
    bool naming() const { return naming_; }
    // The started members from the head whose copy is over, in order, now being named.
    std::vector<MemberPtr> takeBatch();
    void namingEnded();
    // What of the batch was not named goes back to the head, in order.
    void putBack(const std::vector<MemberPtr>& batch, std::size_t unnamedFrom);
    const std::deque<MemberPtr>& started() const { return started_; }

    // The member is no longer in flight: its key is free, its directory descriptor unused.
    void ended(const Member& m);
    // Every queued member ends unstarted; the started stay, they are in flight.
    void dropQueued();

    // With keepExisting, what the pool wrote itself: a later member of the same name replaces it.
    bool writtenHere(const std::string& path) const { return writtenHere_.contains(path); }
    void wrote(const std::string& path) { writtenHere_.insert(path); }

    bool failed = false;     // a result was a failure, or an answer Stop: no later member is named
    bool stopped = false;    // nothing more is started from the queue
    bool replacing = false;  // the member named last replaced a file

private:
    std::deque<MemberPtr> queue_;
    std::deque<MemberPtr> started_;
    std::multiset<std::string> unfinished_;
    std::uint64_t heldBytes_ = 0;
    bool naming_ = false;         // one worker names the head of the started
    std::size_t beingNamed_ = 0;  // members it took from there
    std::set<std::string> writtenHere_;

    // The directory members were last submitted to, valid while its users (members submitted
    // under it) are unfinished.
    struct DirectoryId {
        int fd = -1;
        std::string id;
        unsigned generation = 0;
    };
    DirectoryId dir_;
    std::size_t dirUsers_ = 0;
};

}  // namespace vct::pool
