/*
 * Switches to copying one at a time when space runs out, through flags in the members' state:
 * begin sets retry, two queries read it and retryAlone clears it.
 */
#include "pool/tight_disk.h"

#include <errno.h>

#include <algorithm>

namespace vct::pool {

bool tight(const WriteOutcome& w) {
    return failed(w) && (w.error == ENOSPC || w.error == EDQUOT || w.error == EFBIG);
}

void TightDisk::begin(const std::deque<MemberPtr>& started, const MemberPtr& failing) {
    alone_ = true;
    for (auto i = std::find(started.begin(), started.end(), failing); i != started.end(); ++i) {
        Member& m = **i;
        // With B failing in A, B, C, D, where C is copied and D still copying, only C is
        // discarded: A comes before the search and B's outcome is a failure.
        if (!m.state_.copied || m.state_.outcome.status != WriteStatus::Written) continue;
        m.file.discard();
        m.state_.copied = false;
        m.state_.retry = true;
    }
}

bool TightDisk::waitsBehindARetry(const std::deque<MemberPtr>& started, const MemberPtr& m) const {
    for (const MemberPtr& s : started) {
        // The retry flag of m itself does not count.
        if (s == m) return false;
        if (s->state_.retry) return true;
    }
    return false;
}

bool TightDisk::headRetries(const std::deque<MemberPtr>& started) const {
    return alone_ && !started.empty() && started.front()->state_.retry;
}

void TightDisk::retryAlone(Member& m) {
    m.state_.retry = false;
    m.state_.alone = true;
}

}  // namespace vct::pool
