// Writing members on several threads at once, so that the files left are those one thread leaves.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vct/io.h"
#include "vct/member_file.h"

namespace vct {

// The descriptors a pool of `workers` may hold at once, and how many more this process may open.
std::size_t descriptorsFor(unsigned workers);
std::size_t freeDescriptors();

// One member to write, as the run hands it over, in directory order.
struct PoolMember {
    std::size_t index = 0;  // in the directory
    int dirFd = -1;         // the output directory, open for the pool's whole life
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
    // A worker with nothing else to do helps copy a member larger than this.
    std::int64_t splitAbove = 64 << 20;
    std::int64_t chunkSize = 8 << 20;  // what a worker takes of such a member at a time; > 0
    // Removing an old file is quick while its data is only in memory, and the thread that names
    // files does it best itself (8,000 tiny files over a tree just written: 0.35 s, against 0.49 s
    // handed to other threads). Once its blocks are on disk, freeing them takes long (0.2 ms a
    // file with discard), and other threads should (0.52 s against 1.16 s). A replacement that
    // takes longer than this counts as slow.
    std::chrono::microseconds slowRemoval{100};
    // Set from a signal handler, it stops the pool as stop() does, at the next member a worker
    // would start.
    const std::atomic<bool>* stopSignal = nullptr;
};

// Workers copy members into unnamed files, each worker with a copy buffer of its own, and the
// files are named strictly in the order the members were queued: a member done early waits for
// those before it. So the names appear as they would one after the other: equal names end with
// the later one, and nothing after a failing member is ever named. With keepExisting, a later
// member of a name replaces what an earlier one wrote, as in a run on one thread. After a failure
// or a stop no queued member is started; those already started are finished.
//
// An old file a member replaces is removed after the new one has its name, by other threads once
// removals turn out slow; the member's result waits for that. Should such a removal fail, the old
// file is put back and the member fails, but members named meanwhile keep their names.
class ExtractionPool {
public:
    ExtractionPool(Io& io, int archiveFd, const PoolOptions& options);
    // Finishes what was started, drops what was not.
    ~ExtractionPool();
    ExtractionPool(const ExtractionPool&) = delete;
    ExtractionPool& operator=(const ExtractionPool&) = delete;

    // Waits for room in the queue. False when the member was not queued because a member
    // failed or the pool was stopped.
    bool submit(PoolMember member);
    // No queued member is started from now on.
    void stop();
    // The members named, skipped or failed since the last call, in queue order; with `wait`,
    // waits for at least one unless nothing is left. Members after a failure have no result.
    std::vector<PoolResult> collect(bool wait);

private:
    struct Member;
    using MemberPtr = std::shared_ptr<Member>;
    class Removal;
    struct OldFile {
        MemberPtr member;
        int dirFd;
        std::string temporary;
    };
    using Lock = std::unique_lock<std::mutex>;

    void work();
    MemberPtr next(Lock& lock);  // the member a worker takes on next; null when closing
    // Each copies; true when this worker finished the member's copy. The worker then readies the
    // file for replacing what stands at its name, so that naming in order only swaps it in.
    [[nodiscard]] bool start(MemberFileWriter& writer, const MemberPtr& m);
    [[nodiscard]] bool copyChunks(MemberFileWriter& writer, Member& m);
    void nameInOrder(Lock& lock);
    bool removeLater(const MemberPtr& m, int dirFd, const std::string& temporary);
    void removeOldFiles();
    // With mutex_ held:
    bool stopping();
    bool mayStart() const;
    MemberPtr joinable() const;
    bool idle() const;
    void dropQueued();
    void copyFailed(Member& m, const WriteOutcome& outcome);
    void finished(const Member& m, const WriteOutcome& outcome, bool reported);
    void wakeProducer();

    Io& io_;
    const int archiveFd_;
    const PoolOptions options_;
    const unsigned workers_;

    std::mutex mutex_;
    std::condition_variable work_, progress_;
    std::deque<MemberPtr> queue_;            // not started
    std::deque<MemberPtr> started_;          // started, in queue order, until named or dropped
    std::vector<MemberPtr> splitting_;       // started, with bytes no worker has taken yet
    std::multiset<std::string> unfinished_;  // keys of the names queued or in flight
    // With keepExisting, what the pool wrote itself: a later member of the same name replaces it.
    std::set<std::string> writtenHere_;
    std::vector<PoolResult> results_;
    std::deque<OldFile> oldFiles_;  // swapped out, to be removed
    std::condition_variable removal_;
    std::size_t running_ = 0, idleWorkers_ = 0, removing_ = 0;
    bool naming_ = false;   // a worker names the finished members at the head of started_
    bool failed_ = false;   // a member failed: those after it are dropped, not named
    bool stopped_ = false;  // nothing more is started
    bool closing_ = false, removersClosing_ = false;
    bool producerWaits_ = false;
    int slowRemovals_ = 0;  // by the thread naming files
    std::atomic<bool> deferRemovals_{false};
    std::atomic<bool> replacing_{false};  // the member named last replaced a file
    std::vector<std::thread> threads_;
    std::vector<std::thread> removers_;  // started with the first old file
};

}  // namespace vct
