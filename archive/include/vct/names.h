// Whether a member's name may become a file in the output directory, and every way a name can be
// refused, by extraction or when an archive is made.
#pragma once

#include <string>
#include <string_view>

#include "vct/problem.h"

namespace vct {

enum class NameProblem {
    None,
    HasSeparator,  // a single-byte "\", "/" or ":" (not the trail byte of a double-byte character)
    NotCp932,      // bytes that are not valid code page 932
    NotAFileName,  // empty, "." or "..": never a file of its own
    // Only when a record's name is made from a file's UTF-8 name:
    NotInCp932,         // a character code page 932 cannot hold, or one that comes back changed
    HasNul,             // a NUL byte
    StemTooLong,        // more than MaxStemLength bytes before the last dot
    ExtensionNotThree,  // not exactly ExtensionLength bytes after the last dot, or no dot at all
    StemTrailingSpace,  // extraction would drop it
};

struct CheckedName {
    NameProblem problem = NameProblem::None;
    std::string fileName;  // UTF-8, set when there is no problem
};

[[nodiscard]] CheckedName checkName(std::string_view cp932Bytes);
// The problems checkName finds: those a member's name can have when it is extracted.
constexpr bool foundInArchives(NameProblem problem) {
    return problem != NameProblem::None && problem <= NameProblem::NotAFileName;
}

// A short stable identifier, for machine-readable output: "name-has-separator".
std::string_view identifierOf(NameProblem problem);
// The phrase about the name in English, or as `translate` gives it: "name holds a \, / or :".
std::string describe(NameProblem problem, Translate translate = nullptr);

// Whether a file name is one of the temporaries we write beside a file we replace or create
// (".qm-PID-N.tmp", or ".quillmere-PID-N.tmp" from earlier versions), of TemporaryNameLength
// bytes or more, which no member's file name has: never a member to pack.
[[nodiscard]] bool isTemporaryName(std::string_view fileName);

}  // namespace vct
