// The mounted directory: one file for each name extraction gives, showing the bytes of the
// archive member left under that name until it is changed, then those of a scratch file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/mount/scratch.h"
#include "vct/archive_creator.h"
#include "vct/archive_file.h"
#include "vct/directory.h"

namespace cli::mounting {

constexpr std::size_t NewFile = static_cast<std::size_t>(-1);

// One file. Open handles share it with the tree, so that a removed file stays readable. Its
// fields change only under the tree's lock.
struct Node {
    Node() = default;
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;              // empty once removed
    std::size_t member = NewFile;  // whose bytes it shows while it has no scratch file
    int scratch = -1;              // from the first change on
    bool created = false;          // made while mounted, not left by a member
    bool packed = false;           // whether its name is one the archive takes back
    std::int64_t size = 0;         // as the archive would hold it
    int writeError = 0;            // of a write that failed since it was last emptied
};

// What the archive takes back of the tree, and what the change amounts to, by file name.
struct Packing {
    std::vector<vct::MemberSource> files;  // each named like its file
    std::vector<std::string> added, removed;
    std::vector<std::string> hidden;     // left out: made while mounted, named with a dot
    std::vector<std::string> unnamable;  // left out: no member can have the name
    std::vector<std::pair<std::string, int>> cutShort;  // a write failed: the name, the errno
    // False when only files the archive does not take were made, changed or removed.
    bool changesArchive = false;
};

// Where a file's bytes can be read right now.
struct Bytes {
    int fd = -1;
    bool archive = false;  // then the member's bytes are [offset, offset + size) of fd
    bool outside = false;  // they lie outside the archive: nothing can be read
    std::int64_t offset = 0, size = 0;
};

class Tree {
public:
    // `scratch` only for a writable mount; it outlives the tree.
    Tree(const vct::ArchiveFile& archive, const vct::Directory& directory, Scratch* scratch);

    // The members whose names extraction refuses, which the tree leaves out.
    const std::vector<std::size_t>& refused() const { return refused_; }

    std::shared_ptr<Node> find(std::string_view name) const;
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> list() const;
    Bytes bytesOf(const Node& node) const;
    // Size and times; the rest is the mount's. 0, or the errno value.
    [[nodiscard]] int attributes(const Node& node, const struct stat& archive,
                                 struct stat& st) const;

    // A writable mount's changes; each returns 0 or the errno value.
    [[nodiscard]] int create(const std::string& name, std::shared_ptr<Node>& node);
    [[nodiscard]] int remove(const std::string& name);
    [[nodiscard]] int rename(const std::string& from, const std::string& to, unsigned flags);
    // Gives the file a scratch file of its own: empty, or holding the member's bytes.
    [[nodiscard]] int makeWritable(Node& node, bool empty);
    // Before a write that ends at `end`: EFBIG when the archive could not hold the file so large.
    [[nodiscard]] int grow(Node& node, std::int64_t end);
    // After a failed write: the file may now be cut short, until it is emptied.
    void writeFailed(Node& node, int error);
    // The scratch file set to `size` bytes; emptying it forgets a failed write.
    [[nodiscard]] int truncate(Node& node, std::int64_t size);
    bool changed() const;
    // Takes up the changes of a session that ended without writing back. 0, or the errno value
    // with the name of the file that could not be opened.
    [[nodiscard]] int resume(const std::vector<Change>& changes, std::string& missing);

    // Any name the kernel passes is taken while mounted, so that tools may write a temporary
    // and rename it into place; the archive's name rule applies here, at the end.
    Packing packing() const;

    // Moves or copies the file `name` into the directory `dir`, after the mount has ended.
    // 0, or the errno value.
    [[nodiscard]] int keep(const std::string& name, const std::string& dir) const;

private:
    bool packs(const std::string& name, bool created) const;
    void recount();
    // ENOSPC or EFBIG when the archive could not hold `members` packed files of `bytes` in all
    // while the tree now has fewer or less; otherwise 0, with the totals taken.
    [[nodiscard]] int take(std::size_t members, std::int64_t bytes);
    [[nodiscard]] int copyMember(const Node& node, int fd) const;

    const vct::ArchiveFile& archive_;
    const vct::Directory& directory_;
    Scratch* scratch_;
    std::vector<std::size_t> refused_;
    std::set<std::string, std::less<>> memberNames_;  // names a member left: always fit a record
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Node>, std::less<>> nodes_;
    bool changed_ = false;
    // What the rewritten archive would hold: the packed files, and the members kept as they
    // stand (refused names, earlier members of a repeated name) with the header and directory.
    std::size_t packedFiles_ = 0, keptMembers_ = 0;
    std::int64_t packedBytes_ = 0, fixedBytes_ = 0;
};

}  // namespace cli::mounting
