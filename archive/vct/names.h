// Whether a member's name may become a file in the output directory.
#pragma once

#include <string>
#include <string_view>

namespace vct {

enum class NameVerdict {
    Ok,
    HasSeparator,  // a single-byte "\", "/" or ":" (not the trail byte of a double-byte character)
    NotCp932,
    NotAFileName,  // empty, "." or "..": never a file of its own
};

struct CheckedName {
    NameVerdict verdict = NameVerdict::Ok;
    std::string fileName;  // UTF-8, set when the verdict is Ok
};

CheckedName checkName(std::string_view cp932Bytes);

}  // namespace vct
