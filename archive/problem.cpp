/*
 * Looks up the identifier and English text of a Problem in one constant table, and puts values
 * into such texts. textOf returns a text with its placeholders still in it; fill replaces them.
 * The lookups return views of string literals, which stay valid for the whole run.
 */
#include "vct/problem.h"

#include <array>

#include "enum_table.h"
#include "text_mark.h"
#include "vct/vct_format.h"

namespace vct {

namespace {

struct ProblemRow {
    Problem key;
    std::string_view identifier;
    std::string_view text;
};

// The size is written out: a 25th row would not compile, while a missing one would leave a
// value-initialized row at the end, which the array type alone accepts.
constexpr std::array<ProblemRow, 24> Problems{{
    {Problem::None, "none", ""},
    {Problem::ReadFailed, "unreadable", VCT_TEXT("vct", "cannot read: %1")},
    {Problem::WriteFailed, "unwritable", VCT_TEXT("vct", "cannot write: %1")},
    {Problem::NotAnArchive, "not-an-archive", VCT_TEXT("vct", "not a VCT archive")},
    {Problem::RefusedName, "refused-name", VCT_TEXT("vct", "%1 and would be refused")},
    {Problem::OutsideArchive, "outside-archive",
     VCT_TEXT("vct", "its bytes lie outside the archive")},
    {Problem::ShortRead, "short-read", VCT_TEXT("vct", "the archive ends inside it")},
    {Problem::DanglingLink, "dangling-link", VCT_TEXT("vct", "a symbolic link to nothing")},
    {Problem::SameName, "same-name",
     VCT_TEXT("vct", "same name as %1, whose file extracting would replace")},
    {Problem::Overlap, "overlap", VCT_TEXT("vct", "shares bytes with %1")},
    {Problem::OverlapsDirectory, "overlaps-directory",
     VCT_TEXT("vct", "shares bytes with the header or directory")},
    {Problem::DirectoryAtEnd, "directory-at-end-of-file",
     VCT_TEXT("vct", "the directory runs to the end of the file without a terminating record")},
    {Problem::NoTerminator, "no-terminator",
     VCT_TEXT("vct", "no record ends the directory, so the archive has no members")},
    {Problem::Uncovered, "uncovered",
     VCT_TEXT("vct", "%1 at offsets %2 to %3 belong to no member")},
    {Problem::NegativeSize, "negative-size",
     VCT_TEXT("vct", "size %1: extraction writes an empty file")},
    {Problem::NotRegularFile, "not-a-regular-file",
     VCT_TEXT("vct", "not a regular file or directory")},
    {Problem::NotRegularArchive, "not-a-regular-archive", VCT_TEXT("vct", "not a regular file")},
    {Problem::TooManyMembers, "too-many-members", VCT_TEXT("vct", "more than %1 members")},
    {Problem::TooLarge, "too-large",
     VCT_TEXT("vct", "data would reach past byte %1, beyond a 32-bit offset")},
    {Problem::FileChanged, "file-changed", VCT_TEXT("vct", "file changed size while it was read")},
    {Problem::Stopped, "stopped", VCT_TEXT("vct", "stopped, nothing written")},
    {Problem::IsTheArchive, "is-the-archive",
     VCT_TEXT("vct", "the archive being written, not packed into itself")},
    {Problem::ArchiveChanged, "archive-changed",
     VCT_TEXT("vct", "changed by another program since it was opened, so it is not replaced")},
    {Problem::ReplacesTheArchive, "replaces-the-archive",
     VCT_TEXT("vct", "the archive being read, which extraction never replaces")},
}};
// Names the key of the last row, so it changes when a row is appended.
static_assert(coversInOrder<Problem::ReplacesTheArchive>(Problems));
// TooLarge's text says "a 32-bit offset".
static_assert(MaxOffset == (std::int64_t{1} << 31) - 1);

}  // namespace

const std::string_view OutsideArchiveAt =
    VCT_TEXT("vct", "its %1 at offset %2 lie outside the archive of %3 bytes");

std::string_view identifierOf(Problem problem) {
    return rowOf(Problems, problem).identifier;
}

std::string_view textOf(Problem problem) {
    return rowOf(Problems, problem).text;
}

// Makes one pass over the text, so an inserted argument is not scanned again: a name such as a%1
// comes out unchanged.
std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the very end gets '\0' as its successor and is copied as text.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const std::size_t n = static_cast<std::size_t>(next - '1');
        // Only one digit counts, so %12 is argument 1 followed by a 2. A placeholder without an
        // argument stays visible: %3 with two arguments gives n = 2, which is not below 2.
        if (text[i] == '%' && next >= '1' && next <= '9' && n < args.size()) {
            out += args.begin()[n];
            // Skips the digit, and the loop the percent sign: in "size %1: x", i goes from 5 to 6
            // here, then to 7, the colon.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace vct
