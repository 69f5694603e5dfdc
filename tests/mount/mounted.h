// A real FUSE mount of an archive by the quillmere-cli binary, for one test: every wait is
// bounded, and the mount is gone when the object is.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vct::testing {

// Why the mount tests cannot run here, or nothing.
std::string whyNoFuse();

// Whether `dir` is the mount point of one of our mounts.
bool isMounted(const std::filesystem::path& dir);

bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// fusermount3 -u, and a lazy one when the mount is busy; true once it is gone.
bool unmount(const std::filesystem::path& dir);

struct Ended {
    int status = -1;  // the exit status, or -1 when killed by a signal
    int signal = 0;
    std::string err;
};

// `quillmere-cli mount -f ARGS… ARCHIVE DIR`, in the foreground so that its end can be waited for.
class Mounted {
public:
    Mounted(const std::vector<std::string>& args, const std::filesystem::path& archive,
            const std::filesystem::path& dir);
    ~Mounted();
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    // False when the process ended, or the directory was not mounted in time.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    std::string err() const;  // what it said so far
    // Unmounts and waits for the process, which writes a writable mount's archive first.
    Ended unmount();
    // Ends the process with `signal` and waits for it; a dead mount is then unmounted.
    Ended end(int signal);

private:
    Ended wait();

    TempDir captures_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace vct::testing
