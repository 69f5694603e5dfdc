// A member as the pool's producer hands it over, and as its workers share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "member_file.h"
#include "vct/io.h"

namespace vct {

class ExtractionPool;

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
    std::string besideName;   // the free name it took beside a file kept at its own (KeepBoth)
};

namespace pool {

class TightDisk;
struct MemberStateForTests;

std::uint64_t sizeOf(const PoolMember& m);
// Neither written nor skipped.
bool failed(const WriteOutcome& w);

// The copy, the naming and the result of one member as the workers and the producer decide
// them. Touched only with the pool's mutex held: by the pool through its of(), and by the parts
// it holds under that mutex.
struct MemberState {
    WriteOutcome outcome;  // of the copy, once it is over
    bool copied = false;   // the copy is over: the member may be named
    bool retry = false;    // holds nothing, and is copied again alone in its turn
    bool alone = false;    // copied alone after a tight disk: a failure now is its result
    bool keepIfItLeadsToAFile = false;  // with keepExisting: a link, decided when it is named
    bool removing = false;              // its result comes from the removal of its old file
};

struct Member {
    Member(Io& io, PoolMember m, std::string p, unsigned generation);

    const PoolMember member;
    const std::string path;  // the directory's device and inode, and the name
    // The path with ASCII letters folded: names that differ only in their case are one file
    // on a file system that ignores case (a FAT stick), and --keep must see the earlier one.
    const std::string key;
    const unsigned dirGeneration;
    // Touched without the mutex by the workers a job hands the member to: one creates and fills
    // it (or several fill disjoint ranges of it), later one names it, never at the same time.
    PendingFile file;
    std::string besideName;  // set by the worker that names it, when it is kept beside a file

private:
    friend class vct::ExtractionPool;
    friend class NamingOrder;
    friend class TightDisk;
    friend struct MemberStateForTests;  // the parts' tests, which set what a job would
    mutable MemberState state_;
};

using MemberPtr = std::shared_ptr<Member>;

}  // namespace pool
}  // namespace vct
