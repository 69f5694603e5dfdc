// Reading an archive's directory and saying, member by member, what extraction would refuse or
// do unexpectedly, without writing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vct/directory.h"
#include "vct/io.h"
#include "vct/names.h"
#include "vct/problem.h"

namespace vct {

enum class Severity { Warning, Failure };

constexpr std::size_t NoMember = static_cast<std::size_t>(-1);

struct Finding {
    Problem kind;
    std::size_t member = NoMember;  // index into the directory
    std::size_t other = NoMember;
    std::uint64_t from = 0, to = 0;
    int error = 0;
    NameProblem name = NameProblem::None;
};

struct CheckReport {
    std::string path;
    std::uint64_t fileSize = 0;
    Directory directory;
    std::vector<std::string> names;  // each member's name for display (UTF-8)
    std::vector<Finding> findings;   // member findings in directory order, then the archive's

    bool fails() const;
};

Severity severityOf(Problem kind);
// A short stable identifier, for machine-readable output.
std::string_view identifierOf(const Finding& finding);
// Every identifier a finding can carry, in the order of the kinds.
std::vector<std::string_view> findingIdentifiers();
// One English sentence, without the archive's path.
std::string describe(const Finding& finding, const CheckReport& report);

[[nodiscard]] CheckReport checkArchive(const std::string& path, Io& io = Io::system());
// The same findings for a directory already read from an archive of `fileSize` bytes, for a reader
// that keeps the archive open and reads everything through that one descriptor.
[[nodiscard]] CheckReport checkDirectory(std::string path, std::uint64_t fileSize,
                                         Directory directory);

}  // namespace vct
