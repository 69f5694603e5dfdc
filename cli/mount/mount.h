// quillmere-cli mount: an archive as a directory, read-only or with its edits written back.
#pragma once

#include <string>

namespace cli {

struct MountOptions {
    std::string archive;
    std::string dir;
    bool writable = false;
    bool foreground = false;
    bool resume = false;          // take up the edits an earlier writable mount left
    bool discardEarlier = false;  // drop them
};
int mount(const MountOptions& options);

// Ends the mount at `dir` and, for a writable one, waits for its write-back: the exit status is
// the write-back's, and so are the lines said.
int unmount(const std::string& dir);

}  // namespace cli
