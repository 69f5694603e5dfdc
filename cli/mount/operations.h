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
    bool opensInKernel = false;  // read-only, where the kernel can open files without asking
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

// Read-only: every change is refused by the kernel (the mount is "ro") before it reaches us.
fuse_operations operationsFor(bool writable);

}  // namespace cli::mounting
