/*
 * Decides whether the raw bytes of a member name can serve as a file name, words the reasons when
 * they cannot, and recognises the names of temporary files. checkName returns either a problem or
 * the name in UTF-8. One constant table gives each problem its identifier and its English text,
 * which describe translates and completes with the limits concerned.
 */
#include "vct/names.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "enum_table.h"
#include "text_mark.h"
#include "vct/cp932.h"
#include "vct/io.h"
#include "vct/vct_format.h"

namespace vct {

namespace {

struct NameProblemRow {
    NameProblem key;
    std::string_view identifier;
    std::string_view text;
};

// The identifiers lack the translation mark and stay the same in every language; only the texts
// are translated.
constexpr std::array<NameProblemRow, 9> NameProblems{{
    {NameProblem::None, "", ""},
    {NameProblem::HasSeparator, "name-has-separator", VCT_TEXT("vct", "name holds a \\, / or :")},
    {NameProblem::NotCp932, "name-not-cp932", VCT_TEXT("vct", "name is not valid code page 932")},
    {NameProblem::NotAFileName, "name-not-a-file-name", VCT_TEXT("vct", "name is not a file name")},
    {NameProblem::NotInCp932, "name-not-in-cp932",
     VCT_TEXT("vct", "name cannot be written in code page 932")},
    {NameProblem::HasNul, "name-has-nul", VCT_TEXT("vct", "name holds a NUL byte")},
    {NameProblem::StemTooLong, "name-stem-too-long",
     VCT_TEXT("vct", "name has more than %1 bytes before its last dot")},
    {NameProblem::ExtensionNotThree, "name-extension-not-three",
     VCT_TEXT("vct", "name needs exactly %1 bytes after its last dot")},
    {NameProblem::StemTrailingSpace, "name-stem-trailing-space",
     VCT_TEXT("vct", "name has a space just before its last dot")},
}};
static_assert(coversInOrder<NameProblem::StemTrailingSpace>(NameProblems));

// Steps by character: in 83 5C the second byte is no backslash. A lead byte at the very end just
// ends the loop, and judging it is left to the conversion in checkName.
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

// The first problem found wins, so a name with both a separator and invalid bytes is reported as
// HasSeparator.
CheckedName checkName(std::string_view cp932Bytes) {
    if (hasSeparator(cp932Bytes)) return {NameProblem::HasSeparator, {}};
    auto utf8 = cp932::toUtf8(cp932Bytes);
    if (!utf8) return {NameProblem::NotCp932, {}};
    // "." and ".." name directories, and an empty name would leave only the directory's path.
    if (utf8->empty() || *utf8 == "." || *utf8 == "..") return {NameProblem::NotAFileName, {}};
    return {NameProblem::None, std::move(*utf8)};
}

std::string_view identifierOf(NameProblem problem) {
    return rowOf(NameProblems, problem).identifier;
}

std::string describe(NameProblem problem, Translate translate) {
    const std::string text = inLanguage(translate, rowOf(NameProblems, problem).text);
    // The number goes in after translation, so a translation may put %1 wherever its grammar needs
    // it.
    if (problem == NameProblem::StemTooLong) return fill(text, {std::to_string(MaxStemLength)});
    if (problem == NameProblem::ExtensionNotThree)
        return fill(text, {std::to_string(ExtensionLength)});
    return text;
}

namespace {

// Skips the decimal number at the start of `s`; false when there is none.
bool skipNumber(std::string_view& s, unsigned long& value) {
    // An unsigned parse takes no sign, and a number too large for the type counts as a failure.
    // From "12-3.tmp" it reads 12 and leaves "-3.tmp"; on failure the text is left as it was.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data()) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

}  // namespace

// Keeps the length test in isTemporaryName sound: the longest base name, a dot and the extension
// must stay below the shortest length it accepts.
static_assert(TemporaryNameLength > BaseNameLength + 1 + ExtensionLength);

bool isTemporaryName(std::string_view name) {
    // A shorter name may be a member's file.
    if (name.size() < TemporaryNameLength) return false;
    for (const std::string_view prefix : {".qm-", ".quillmere-"}) {
        if (!name.starts_with(prefix)) continue;
        std::string_view rest = name.substr(prefix.size());
        unsigned long process = 0, counter = 0;
        // The shape is prefix, process number, "-", counter, ".tmp". The process number must lie
        // between 1 and INT32_MAX.
        if (!skipNumber(rest, process) || process == 0 || process > INT32_MAX ||
            !rest.starts_with('-'))
            return false;
        rest.remove_prefix(1);
        return skipNumber(rest, counter) && rest == ".tmp";
    }
    return false;
}

}  // namespace vct
