// Making a VCT archive from files. Every name and size is checked before anything is written,
// and the archive appears at its path only once it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vct/io.h"
#include "vct/names.h"
#include "vct/vct_format.h"

namespace vct {

enum class CreateProblem {
    None,
    ReadFailed,      // `error` holds errno; `path` is the file read
    WriteFailed,     // `error` holds errno; `path` is the archive
    NotRegularFile,  // neither a regular file nor a directory
    RefusedName,     // `name` says what is wrong with the file's base name
    TooManyMembers,  // more than MaxMembers
    TooLarge,        // data past what a signed 32-bit offset can address
    LikeNotVct,      // the archive to take the header from is not one
    FileShrank,      // a file ended before the size it had when the directory was made
    Stopped,         // asked to stop; nothing was left behind
};

struct CreateResult {
    CreateProblem problem = CreateProblem::None;
    int error = 0;
    std::string path;  // the file concerned
    NameProblem name = NameProblem::None;
};

using NameField = std::array<std::uint8_t, NameFieldLength>;

struct ArchiveHeader {
    std::size_t kind = 0;  // row of the kind table
    std::string rest;      // bytes 4 and on; zeros when short
};

// The record's name field for a file's base name (UTF-8).
[[nodiscard]] NameProblem makeNameField(std::string_view utf8BaseName, NameField& field);

// The kind and uninterpreted header bytes of an existing archive.
[[nodiscard]] CreateResult headerLike(const std::string& archive, ArchiveHeader& header,
                                      Io& io = Io::system());

// The files to pack: a file as it stands, a directory's regular files sorted by name (not
// recursing into subdirectories).
[[nodiscard]] CreateResult gatherFiles(const std::vector<std::string>& arguments,
                                       std::vector<std::string>& files);

// Writes `target` holding `files` in order, each named after its base name. `stopRequested`,
// when given, is asked between blocks of at most 1 MiB.
[[nodiscard]] CreateResult createArchive(const std::string& target,
                                         const std::vector<std::string>& files,
                                         const ArchiveHeader& header = {}, Io& io = Io::system(),
                                         bool (*stopRequested)() = nullptr);

// One English line, starting with the path concerned.
std::string describe(const CreateResult& result);

}  // namespace vct
