// Removing old files: an old file a member replaces is removed after the new one has its name,
// as a job of its own that any worker may take; the member's result waits for that.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "pool/member.h"

namespace vct::pool {

struct OldFile {
    MemberPtr member;
    int dirFd = -1;  // where its temporary name is
    std::string temporary;
};

// Removes it. Should that fail, the old file is put back under the member's name and the new
// one goes; the outcome is then the member's failure.
WriteOutcome removeOldFile(Io& io, const OldFile& old);

// Each old file queued belongs to a member whose result waits for its removal; those being
// removed count as pending until removed() says so.
class OldFiles {
public:
    void add(OldFile old);
    bool queued() const { return !queued_.empty(); }
    OldFile take();  // the oldest queued; only when queued()
    void removed() { --pending_; }
    std::size_t pending() const { return pending_; }

private:
    std::deque<OldFile> queued_;
    std::size_t pending_ = 0;
};

}  // namespace vct::pool
