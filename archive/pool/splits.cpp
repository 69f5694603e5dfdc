/*
 * Hands out consecutive ranges of split members and gathers their outcomes. take() books a range
 * and a writer, copied() gives the writer back, and the call that finds the split over with no
 * writers left returns its outcome and forgets it.
 */
#include "pool/splits.h"

#include <algorithm>

namespace vct::pool {

void Splits::add(MemberPtr m) {
    splits_.push_back({.member = std::move(m)});
}

bool Splits::takes(const Split& s) const {
    return !s.over && s.next < s.member->member.size && s.writers < WritersPerFile;
}

bool Splits::hasWork() const {
    return std::any_of(splits_.begin(), splits_.end(), [&](const Split& s) { return takes(s); });
}

std::optional<Range> Splits::take() {
    for (Split& s : splits_) {
        if (!takes(s)) continue;
        // The last range may be shorter: a size of 10 in chunks of 4 gives 4, 4 and 2.
        const std::int64_t length = std::min(chunkSize_, s.member->member.size - s.next);
        Range range{s.member, s.next, length};
        s.next += length;
        ++s.writers;
        return range;
    }
    return std::nullopt;
}

std::optional<WriteOutcome> Splits::copied(const Member& m, const WriteOutcome& outcome,
                                           bool dropped) {
    const auto at = std::find_if(splits_.begin(), splits_.end(),
                                 [&](const Split& s) { return s.member.get() == &m; });
    if (at == splits_.end()) return std::nullopt;
    --at->writers;
    if (failed(outcome) && !failed(at->outcome)) at->outcome = outcome;
    // When next reaches the size, every byte has been taken but not necessarily written, so the
    // other writer may still be copying.
    at->over = at->over || at->next == m.member.size || failed(at->outcome) || dropped;
    if (!at->over || at->writers > 0) return std::nullopt;
    const WriteOutcome ended = at->outcome;
    splits_.erase(at);
    return ended;
}

std::vector<std::pair<MemberPtr, WriteOutcome>> Splits::endIdle() {
    std::vector<std::pair<MemberPtr, WriteOutcome>> ended;
    std::erase_if(splits_, [&](const Split& s) {
        // A split that still has a writer stays, for copied() to end.
        if (s.writers > 0) return false;
        ended.emplace_back(s.member, s.outcome);
        return true;
    });
    return ended;
}

}  // namespace vct::pool
