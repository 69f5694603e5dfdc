// Splitting large members: a worker with nothing else to do helps copy a member larger than the
// pool's bound, a range at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pool/member.h"

namespace vct::pool {

// ext4 takes a file's lock for every buffered write, so a third writer of one file only waits:
// one 1 GiB member took 0.82 x as long with two workers, 0.98 x with four.
constexpr unsigned WritersPerFile = 2;

struct Range {
    MemberPtr member;
    std::int64_t from = 0, length = 0;
};

// Each split is a started member whose file is there, with bytes no worker has taken yet or a
// worker copying a range of it. Once it is over (every byte taken, a range failed, or an earlier
// member failed) no range of it is handed out; its copy is over when its last writer leaves.
class Splits {
public:
    explicit Splits(std::int64_t chunkSize) : chunkSize_(chunkSize) {}

    void add(MemberPtr m);
    // What take() would find.
    bool hasWork() const;
    // The next range of a member with fewer than WritersPerFile writers.
    std::optional<Range> take();
    // A writer of `m` is done with `outcome`; `dropped`: an earlier member failed. When that
    // ends the member's copy, the copy's outcome: the first failure, if any.
    std::optional<WriteOutcome> copied(const Member& m, const WriteOutcome& outcome, bool dropped);
    // The members no worker copies now, with their copy's outcome: over, as after a failure.
    std::vector<std::pair<MemberPtr, WriteOutcome>> endIdle();

private:
    struct Split {
        MemberPtr member;
        std::int64_t next = 0;  // the first byte no worker has taken yet
        unsigned writers = 0;   // the workers copying a range now
        WriteOutcome outcome;
        bool over = false;
    };
    bool takes(const Split& s) const;

    const std::int64_t chunkSize_;
    std::vector<Split> splits_;
};

}  // namespace vct::pool
