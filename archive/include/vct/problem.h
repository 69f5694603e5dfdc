// Every way an archive, a member, its name or a file to pack can go wrong or deserve a word, in
// one list whichever step finds it (extraction, check, creation), with one English text each.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vct {

enum class Problem {
    None,
    ReadFailed,         // `error` holds errno
    WriteFailed,        // `error` holds errno; creating a directory is writing too
    NotAnArchive,       // leading bytes match no kind (or the file is shorter than four bytes)
    RefusedName,        // a NameProblem says what is wrong with the member's name
    OutsideArchive,     // the member's bytes lie before the archive's start or past its end
    ShortRead,          // the archive ended while a member was copied
    DanglingLink,       // a symbolic link to nothing where a directory or the archive goes
    SameName,           // another member of the same file name: extracting keeps the later
    Overlap,            // shares bytes with another member
    OverlapsDirectory,  // shares bytes with the header or the directory
    DirectoryAtEnd,     // the file ended before a terminating record
    NoTerminator,       // no record of the whole table ends it, so there are no members
    Uncovered,          // bytes that belong to no member
    NegativeSize,       // a size below 0, which extraction takes for an empty file
    NotRegularFile,     // a file to pack that is neither a regular file nor a directory
    // The archive written, or the one to take the header from, is a directory, a device, a FIFO
    // or a socket.
    NotRegularArchive,
    TooManyMembers,  // more than MaxMembers
    TooLarge,        // data past what a signed 32-bit offset can address
    FileChanged,     // a source's size changed while it was read
    Stopped,         // asked to stop; nothing was left behind
    IsTheArchive,    // a file to pack is the archive being written
    // The file the archive was to replace is no longer the one expected: another program changed
    // or replaced it, and it is kept.
    ArchiveChanged,
    ReplacesTheArchive,  // a member's file would stand where the archive being read stands
};

// A front end's lookup of a core text in the user's language: the translation of `english`, a
// source text of the context "vct". None keeps the English.
using Translate = std::string (*)(std::string_view english);
inline std::string inLanguage(Translate translate, std::string_view english) {
    return translate ? translate(english) : std::string(english);
}

// A short stable identifier, for machine-readable output: "outside-archive".
std::string_view identifierOf(Problem problem);

// The problem in a few English words, without the file or member concerned: "not a VCT
// archive". %1, %2 and %3 stand for what `fill` puts in, in the order each describe() of the
// core gives. Front ends that translate take it as the source text of the context "vct".
std::string_view textOf(Problem problem);

// A member's bytes outside the archive, where their place is known: its size ("4 bytes"), its
// offset, the archive's size.
extern const std::string_view OutsideArchiveAt;

// `text` with %1, %2, … replaced by `args` in their order.
std::string fill(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace vct
