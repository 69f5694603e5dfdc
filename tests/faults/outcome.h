// What every failing run must leave behind, checked the same way for every kind of fault.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/files.h"

namespace vct::testing {

// Members A.TXT (small), B.TXT (several copy buffers long) and C.TXT, with their contents.
struct SpanningMembers {
    ArchiveBuilder archive;
    std::vector<std::string> names;
    std::vector<std::string> data;
    std::size_t offsetOf(std::size_t member) const;  // where its bytes start in the archive
    // What out/ must hold when member `failing` failed, with or without an old B.TXT.
    Files filesBefore(std::size_t failing, bool existingB) const;
};
SpanningMembers spanningMembers();

// What stands in out/B.TXT before a run that replaces it.
inline const std::string OldB = "B as it was before the run";

// The calls of a run that ended with `box` after listing the first `listed` of `names`: no
// member after those listed, then the caption back to idle.
void expectEndedAt(const std::vector<std::string>& calls, const std::vector<std::string>& names,
                   std::size_t listed, const std::string& box);

// Runs `body` in a forked child and returns the calls it sent back; `body` fills them in.
std::vector<std::string> inChild(const std::function<std::vector<std::string>()>& body);

}  // namespace vct::testing
