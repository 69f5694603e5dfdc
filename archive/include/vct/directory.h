// Recognising an archive and reading its directory; nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vct/vct_format.h"

namespace vct {

// The kind table row whose leading bytes match, or nothing. Fewer than four bytes never match.
std::optional<std::size_t> recognise(std::span<const std::uint8_t> leading);

enum class DirectoryEnd {
    Terminator,    // a record whose base-name byte 19 is not a space
    EndOfFile,     // the file ended first; a record cut short is not a member
    NoTerminator,  // all MaxEntries records were read without a terminator: no members
};

struct Directory {
    std::vector<DirEntry> entries;  // the N members, in directory order
    DirectoryEnd end = DirectoryEnd::Terminator;
    std::uint64_t directoryOffset = 0;  // where the first record starts
    std::uint64_t bytesRead = 0;        // header and records consumed, terminator included
};

// Parses the directory from the bytes that follow the four leading bytes: the rest of the
// header, then the records. `afterSignature` may end anywhere (a short file).
Directory parseDirectory(std::span<const std::uint8_t> afterSignature, std::size_t headerLength);

// The member's name as raw code page 932 bytes: the base name without trailing spaces, ".",
// the three extension bytes, cut at the first NUL.
std::string memberName(const DirEntry& entry);

}  // namespace vct
