// The file system's operations, over a tree of the archive's members.
#pragma once

#include <fuse.h>
#include <sys/stat.h>
#include <sys/types.h>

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
};

// Read-only: every change is refused by the kernel (the mount is "ro") before it reaches us.
fuse_operations operationsFor(bool writable);

}  // namespace cli::mounting
