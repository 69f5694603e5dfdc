// The file system's operations, over a tree of the archive's members.
#pragma once

#include <fuse.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <unordered_set>

#include "cli/mount/tree.h"
#include "vct/archive_file.h"

namespace cli::mounting {

// What every operation reaches through the FUSE context.
struct MountState {
    bool writable = false;
    const vct::ArchiveFile* archive = nullptr;
    struct stat archiveStat {};  // when it was mounted
    Tree* tree = nullptr;
    uid_t uid = 0;
    gid_t gid = 0;

    // The handles of open files. The kernel may end a mount before it sends their releases, so
    // what is still open when the loop ends is freed here.
    std::mutex handlesMutex;
    std::unordered_set<std::shared_ptr<Node>*> handles;
    ~MountState() {
        for (std::shared_ptr<Node>* handle : handles) delete handle;
    }
};

// Whether the archive is still the file that was mounted, unchanged.
bool archiveAsMounted(const MountState& state);
void rootAttributes(const MountState& state, struct stat& st);
// 0, or the negated errno value.
int fileAttributes(const MountState& state, const Node& node, struct stat& st);
// A member's bytes straight from the archive into `buffer`: how many, or the negated errno value.
int readArchive(const MountState& state, const Bytes& bytes, char* buffer, std::size_t size,
                off_t offset);

// The writable mount's, on the library's paths.
fuse_operations writableOperations();

}  // namespace cli::mounting
