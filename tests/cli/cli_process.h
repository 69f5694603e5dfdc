// Runs quillmere-cli as a child process, its output caught in files.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace vct::testing {

struct CliResult {
    int status = -1;  // the exit status, or -1 for a child killed by a signal
    int signal = 0;   // the signal that killed it
    std::string out, err;
};

struct CliLimits {
    std::optional<off_t> fileSize;         // RLIMIT_FSIZE in the child
    bool terminalStderr = false;           // stderr on a pseudo-terminal instead of a file
    bool terminalStdout = false;           // with terminalStderr, stdout on the same one
    std::string stdoutPath;                // stdout written there (/dev/full) instead of caught
    std::string stderrPath;                // stderr written there (a FIFO) instead of caught
    bool closedStdout = false;             // the child starts without a descriptor 1
    std::optional<std::string> stdinPipe;  // fed to the child's stdin through a pipe
    // Set in the child's environment, after LC_ALL=C, which keeps its texts English otherwise.
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<rlim_t> openFiles;  // RLIMIT_NOFILE in the child, which inherits only 0 to 2
    std::vector<int> ignoredSignals;  // ignored in the child, as nohup does; others are default
};

class CliProcess {
public:
    // Starts quillmere-cli with `args` in the directory `cwd`.
    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd,
               CliLimits limits = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    CliResult wait();

private:
    TempDir captures_;
    pid_t pid_ = -1;
    int terminal_ = -1;   // the pseudo-terminal's master side
    std::thread feeder_;  // writes stdinPipe, then closes the pipe
};

CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 CliLimits limits = {});

}  // namespace vct::testing
