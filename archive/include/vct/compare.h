// Comparing two archives member by member: each archive is read once, its members identified by
// their extracted name and by the digest of their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vct/archive_creator.h"
#include "vct/archive_file.h"
#include "vct/digest.h"
#include "vct/directory.h"
#include "vct/io.h"
#include "vct/problem.h"

namespace vct {

// A stretch of the file that either lies inside members (the one of them starting first gives its
// bytes) or belongs to no member. Cutting the file at every member's start and end gives pieces
// that two archives share whole when they share a member, whatever lies around it.
struct Piece {
    std::uint64_t offset = 0, length = 0;
    std::size_t member = NoMember;  // the covering member that starts first, or NoMember
    static constexpr std::size_t NoMember = static_cast<std::size_t>(-1);
};

// The pieces of a file of `fileSize` bytes whose directory is `entries`, in file order.
std::vector<Piece> piecesOf(const std::vector<DirEntry>& entries, std::uint64_t fileSize);

// Whether a member has bytes in the file: size above 0, all of them inside it.
bool hasBytes(const DirEntry& entry, std::uint64_t fileSize);

// The name a member is compared by: its extracted name as bytes. Members of one name are told
// apart by their place counted from the last, which is the one extraction leaves on disk.
struct MemberKey {
    std::string name;
    std::size_t fromLast = 0;
    bool operator==(const MemberKey&) const = default;
    auto operator<=>(const MemberKey&) const = default;
};
std::vector<MemberKey> keysOf(const std::vector<DirEntry>& entries);

// The digest of a whole file from its pieces' lengths and digests: the same bytes give the same
// digest whatever the pieces are.
Digest wholeDigest(std::uint64_t fileSize, const std::vector<Piece>& pieces,
                   const std::vector<Digest>& pieceDigests);

// An archive read and digested: its header, directory, each member's digest and the file's.
struct ArchiveImage {
    std::string path;
    std::unique_ptr<ArchiveFile> file;  // still open, for reading members
    std::uint64_t size = 0;
    std::size_t kind = 0;
    std::string header;  // the kind's header length of leading bytes
    Directory directory;
    std::vector<Digest> digests;  // of each member's bytes; of nothing when it has none
    std::vector<Piece> pieces;
    std::vector<Digest> pieceDigests;
    Digest whole{};
    // The bytes after the header and the directory that belong to no member.
    Digest outside{};
    std::uint64_t outsideSize = 0;
    FileIdentity identity;
};

struct ImageResult {
    Problem problem = Problem::None;
    int error = 0;
    std::string path;
};
std::string describe(const ImageResult& result);

// Opens, recognises and digests `path`, on several threads for large archives.
[[nodiscard]] ImageResult readImage(const std::string& path, ArchiveImage& image,
                                    Io& io = Io::system());
// readImage in two steps: openImage reads the header and the directory, digestImage the rest
// (digests, whole, outside), so that the reading of members may begin while it runs.
[[nodiscard]] ImageResult openImage(const std::string& path, ArchiveImage& image,
                                    Io& io = Io::system());
[[nodiscard]] ImageResult digestImage(ArchiveImage& image, Io& io = Io::system());

enum class Change { Header, Added, Removed, Changed, Renamed, Moved, NameField, Outside };
// "added", "name-field", …: the kinds machine-readable output names.
std::string_view identifierOf(Change change);

struct Difference {
    Change kind = Change::Changed;
    std::string name;     // UTF-8, in the new archive; the old one's for Removed
    std::string oldName;  // Renamed
    std::int64_t oldSize = 0, newSize = 0;
};
// One line of `diff`'s output.
std::string describe(const Difference& difference);

// The differences from `older` to `newer`, in the newer archive's order: the header first, then
// each member, then the removed ones in the older order, then bytes outside members.
std::vector<Difference> compare(const ArchiveImage& older, const ArchiveImage& newer);

// For each member of `newer`, the member of `older` of the same key, or Piece::NoMember.
std::vector<std::size_t> matchByKey(const std::vector<DirEntry>& older,
                                    const std::vector<DirEntry>& newer);

}  // namespace vct
