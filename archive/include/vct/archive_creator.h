// Making a VCT archive from a list of member sources: members of an open archive, files, bytes in
// memory. Every name and size is checked before anything is written, and the archive appears at
// its path only once it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vct/io.h"
#include "vct/names.h"
#include "vct/problem.h"
#include "vct/vct_format.h"

namespace vct {

class ArchiveFile;
struct Directory;

struct CreateResult {
    Problem problem = Problem::None;
    int error = 0;
    std::string path;  // the file concerned, or the name of a source that is not a file
    NameProblem name = NameProblem::None;
    std::size_t member = static_cast<std::size_t>(-1);  // index of the source concerned
    std::string other;                                  // SameName: the first file of that name
};

struct ArchiveHeader {
    std::size_t kind = 0;  // row of the kind table
    std::string rest;      // bytes 4 and on; zeros when short
};

// Where one member's bytes come from and what its record's name field holds: a raw field as it
// stands (only a field whose byte 19 is not a space is refused, since it would end the
// directory), or else `name`, converted and checked as a file's base name.
struct MemberSource {
    enum class From { Archive, File, Bytes };
    From from = From::Bytes;
    std::optional<NameField> field;
    std::string name;   // UTF-8; converted when `field` is empty
    std::string label;  // what messages call it: the file's path, or the member's name
    // From::Archive: the open archive's descriptor and size, read with pread only, so that
    // other threads may read it at the same time.
    int archiveFd = -1;
    std::uint64_t archiveSize = 0;
    std::int32_t offset = 0, size = 0;
    std::string path;                          // From::File
    std::shared_ptr<const std::string> bytes;  // From::Bytes

    // Member `index` of an open archive whose directory is `directory`, with its raw name field.
    static MemberSource member(const ArchiveFile& archive, const Directory& directory,
                               std::size_t index);
    // A file, named after its base name.
    static MemberSource file(std::string path);
    static MemberSource inMemory(std::string utf8Name, std::string bytes);
};

// What tells one file from another, and a file from itself rewritten.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;  // of the last modification
    long nanoseconds = 0;
    // Of the last change to the file or its inode: a program can put the modification time
    // back after rewriting the file in place, but not this.
    time_t changeSeconds = 0;
    long changeNanoseconds = 0;
    // No name is left: removing the last one moved the change time, not the bytes, so an open
    // file replaced by a rename is still the file it was.
    bool unlinked = false;
    bool operator==(const FileIdentity& other) const;
};
FileIdentity identityOf(const struct stat& st);

struct WriteCallbacks {
    // Asked before each member and between blocks of at most 1 MiB, from the writing thread;
    // true abandons the archive (Problem::Stopped).
    std::function<bool()> stopRequested;
    // `done` of `members` copied and `bytes` of member data so far, after each block and member.
    std::function<void(std::size_t done, std::size_t members, std::uint64_t bytes)> progress;
};

// Writes `target` holding `members` in order. The archive is written to a temporary file
// beside `target` and renamed over it only when complete; any failure leaves `target` as it was.
// Only a regular file is replaced, keeping its owner, group and permissions; a symbolic link at
// `target` is written through, the file it names replaced and the link left as it is. A link to
// nothing, and a file to pack that is the archive itself, are refused.
// With `onlyReplacing`, the file at `target` must be that one when the archive is put in place:
// if another program changed or replaced it meanwhile, it is kept (Problem::ArchiveChanged).
// The archive is swapped with what stands there, and what came out is looked at afterwards and
// swapped back unless it is what may be replaced, so no change is missed between a last look and
// the rename; a file system that cannot swap is looked at just before the rename.
// Safe on a worker thread while others read the source archive.
[[nodiscard]] CreateResult writeArchive(const std::string& target, const ArchiveHeader& header,
                                        const std::vector<MemberSource>& members,
                                        Io& io = Io::system(), const WriteCallbacks& callbacks = {},
                                        const std::optional<FileIdentity>& onlyReplacing = {});

// Writes the archive to `fd` from its current position, as a stream (standard output): nothing is
// renamed, and a failure leaves what was written so far. `label` names it in results.
[[nodiscard]] CreateResult writeArchiveTo(int fd, const std::string& label,
                                          const ArchiveHeader& header,
                                          const std::vector<MemberSource>& members,
                                          Io& io = Io::system(),
                                          const WriteCallbacks& callbacks = {});

// Hands bytes to the file being written, in order: 0, or the errno value of writing them.
using AppendBytes = std::function<int(const std::uint8_t* bytes, std::size_t count)>;

// Writes `target` with whatever `produce` appends, through the same temporary beside it and the
// same swap as writeArchive, with the same guarantees; a problem `produce` returns abandons it.
[[nodiscard]] CreateResult writeFile(const std::string& target,
                                     const std::function<CreateResult(const AppendBytes&)>& produce,
                                     Io& io = Io::system(),
                                     const std::optional<FileIdentity>& onlyReplacing = {});

// The record's name field for a file's base name (UTF-8).
[[nodiscard]] NameProblem makeNameField(std::string_view utf8BaseName, NameField& field);

// The kind and uninterpreted header bytes of an existing archive.
[[nodiscard]] CreateResult headerLike(const std::string& archive, ArchiveHeader& header,
                                      Io& io = Io::system());

// An entry of an input directory that is not packed.
struct SkippedEntry {
    enum class Why { Link, Directory, NotRegularFile, Temporary, TheArchive };
    std::string path;
    Why why;
};
std::string describe(const SkippedEntry& skipped, Translate translate = nullptr);

// The files to pack: a file as it stands, a directory's regular files sorted by name (not
// recursing into subdirectories, not following links). Our own temporary files, and the archive
// `target` that will hold them, are never taken from a directory. Two files of one base name are
// refused.
[[nodiscard]] CreateResult gatherFiles(const std::vector<std::string>& arguments,
                                       std::vector<std::string>& files,
                                       std::vector<SkippedEntry>& skipped,
                                       const std::string& target = {});

// The files as sources in their order, each named after its base name.
std::vector<MemberSource> fileSources(const std::vector<std::string>& files);

// Takes the header of the archive `old` and arranges `sources` after its directory: a source
// whose name is the file name extraction gives a member of `old` gets that member's raw name
// field and its place in `old`'s order (of members with equal names, the later); the others
// follow, sorted by name.
[[nodiscard]] CreateResult arrangeLike(const std::string& old, ArchiveHeader& header,
                                       std::vector<MemberSource>& sources, Io& io = Io::system());

// Arranges an edited extraction of the open archive `old` (whose directory is `directory`) as
// arrangeLike arranges files: each of `files` is named (`name`) like a file of the tree; one named
// like the file a member left takes that member's raw name field and place, the rest follow,
// sorted by name. A name missing from `files` drops its members. Members that left no file keep
// their place as they stand: those whose name extraction refuses, and the earlier members of a
// name still present. A source of `old`'s bytes lying outside it cannot be copied and is left
// out, its label added to `leftOut`.
[[nodiscard]] std::vector<MemberSource> arrangeEdited(const ArchiveFile& old,
                                                      const Directory& directory,
                                                      std::vector<MemberSource> files,
                                                      std::vector<std::string>& leftOut);

// Why it failed, without the path, in English or as `translate` gives the core's texts: "more than
// 8191 members".
std::string reasonOf(const CreateResult& result, Translate translate = nullptr);
// One line, starting with the path concerned.
std::string describe(const CreateResult& result, Translate translate = nullptr);

}  // namespace vct
