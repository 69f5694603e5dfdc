/*
 * Builds the record that workers and producer share, with a key that ignores ASCII case.
 */
#include "pool/member.h"

#include <algorithm>
#include <utility>

namespace vct::pool {

namespace {

std::string folded(std::string path) {
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return path;
}

}  // namespace

std::uint64_t sizeOf(const PoolMember& m) {
    // A negative size counts as 0 instead of wrapping to a huge value.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(m.size, 0));
}

bool failed(const WriteOutcome& w) {
    return w.status != WriteStatus::Written && w.status != WriteStatus::Skipped;
}

// The key is folded from path, already initialised, because p has been moved from.
Member::Member(Io& io, PoolMember m, std::string p, unsigned generation)
    : member(std::move(m)),
      path(std::move(p)),
      key(folded(path)),
      dirGeneration(generation),
      file(io) {}

}  // namespace vct::pool
