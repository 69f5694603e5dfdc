// Repacking what extraction wrote, as `create --like` does, and what the repacked archive must
// keep of the old one. Shared by the round-trip table test and the round-trip fuzz target.
#pragma once

#include <filesystem>
#include <string>

#include "vct/archive_creator.h"

namespace vct::testing {

// Packs the files of `dir` into `target` with the header, raw name fields and order of `old`.
[[nodiscard]] CreateResult repackLike(const std::filesystem::path& dir,
                                      const std::filesystem::path& old,
                                      const std::filesystem::path& target);

// What the repacked archive gets wrong, or nothing. It must have the old header and, in the old
// order, every member of the old archive that extraction leaves a file of (of equal file names
// the later), each with its raw name field and its bytes.
std::string repackDifference(const std::string& oldArchive, const std::string& repacked);

}  // namespace vct::testing
