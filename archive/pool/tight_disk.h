// A tight disk: when a member meets a full disk, a quota or a file-size limit, what members
// after it hold is freed and it is copied again alone; from then on members go one at a time.
#pragma once

#include <deque>

#include "pool/member.h"

namespace vct::pool {

// What one thread would not have met with less held at once: worth a second try alone.
bool tight(const WriteOutcome& w);

// Once alone, a member starts only when nothing else is copied or waits, and a member that
// finished behind one to retry frees its file and is copied again in turn.
class TightDisk {
public:
    bool alone() const { return alone_; }
    // From `failing` on, the started members that finished free their files and are retried;
    // those before it are named as they come.
    void begin(const std::deque<MemberPtr>& started, const MemberPtr& failing);
    // A member before `m` among the started is to be retried.
    bool waitsBehindARetry(const std::deque<MemberPtr>& started, const MemberPtr& m) const;
    // The head of the started is to be retried.
    bool headRetries(const std::deque<MemberPtr>& started) const;
    // The member at the head, no longer a retry: copied now, alone.
    void retryAlone(Member& m);

private:
    bool alone_ = false;
};

}  // namespace vct::pool
