// quillmere-cli mount: an archive as a directory, read-only or with its edits written back.
#pragma once

#include <string>

namespace cli {

struct MountOptions {
    std::string archive;
    std::string dir;
    bool writable = false;
    bool foreground = false;
};
int mount(const MountOptions& options);

}  // namespace cli
