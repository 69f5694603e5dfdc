// quillmere-cli mount: an archive as a directory, read-only or with its edits written back.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct MountOptions {
    std::string archive;
    std::string dir;
    bool writable = false;
    bool foreground = false;
    bool resume = false;                   // take up the edits an earlier writable mount left
    bool discardEarlier = false;           // drop them
    std::vector<std::string> fuseOptions;  // as fuse's -o: each a comma-separated list
};
int mount(const MountOptions& options);

// Why the options of -o cannot be passed to FUSE, or nothing.
std::string checkFuseOptions(const MountOptions& options);

// Whether fusermount3, which mounts for a user and ends every mount, is on PATH.
bool fusermountInstalled();

// Ends the mount at `dir` and, for a writable one, waits for its write-back: the exit status is
// the write-back's, and so are the lines said.
int unmount(const std::string& dir);

}  // namespace cli
