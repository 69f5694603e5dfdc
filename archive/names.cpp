#include "vct/names.h"

#include <array>
#include <cstdint>

#include "vct/cp932.h"
#include "vct/enum_table.h"

namespace vct {

namespace {

struct NameProblemRow {
    NameProblem key;
    std::string_view identifier;
    std::string_view text;
};

constexpr std::array<NameProblemRow, 10> NameProblems{{
    {NameProblem::None, "", ""},
    {NameProblem::HasSeparator, "name-has-separator", "name holds a \\, / or :"},
    {NameProblem::NotCp932, "name-not-cp932", "name is not valid code page 932"},
    {NameProblem::NotAFileName, "name-not-a-file-name", "name is not a file name"},
    {NameProblem::NotInCp932, "name-not-in-cp932", "name cannot be written in code page 932"},
    {NameProblem::HasNul, "name-has-nul", "name holds a NUL byte"},
    {NameProblem::StemEmpty, "name-stem-empty", "name has nothing before its last dot"},
    {NameProblem::StemTooLong, "name-stem-too-long",
     "name has more than 19 bytes before its last dot"},
    {NameProblem::ExtensionNotThree, "name-extension-not-three",
     "name needs exactly three bytes after its last dot"},
    {NameProblem::StemTrailingSpace, "name-stem-trailing-space",
     "name has a space just before its last dot"},
}};
static_assert(coversInOrder<NameProblem::StemTrailingSpace>(NameProblems));

bool hasSeparator(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (cp932::isLeadByte(b)) {
            ++i;  // the trail byte belongs to the character, even when it is 0x5C
        } else if (b == '\\' || b == '/' || b == ':') {
            return true;
        }
    }
    return false;
}

}  // namespace

CheckedName checkName(std::string_view cp932Bytes) {
    if (hasSeparator(cp932Bytes)) return {NameProblem::HasSeparator, {}};
    auto utf8 = cp932::toUtf8(cp932Bytes);
    if (!utf8) return {NameProblem::NotCp932, {}};
    if (utf8->empty() || *utf8 == "." || *utf8 == "..") return {NameProblem::NotAFileName, {}};
    return {NameProblem::None, std::move(*utf8)};
}

std::string_view identifierOf(NameProblem problem) {
    return rowOf(NameProblems, problem).identifier;
}

std::string_view describe(NameProblem problem) {
    return rowOf(NameProblems, problem).text;
}

bool isTemporaryName(std::string_view name) {
    constexpr std::string_view prefix = ".quillmere-", suffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = name.find('-');
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && digits(name.substr(0, dash)) &&
           digits(name.substr(dash + 1));
}

}  // namespace vct
