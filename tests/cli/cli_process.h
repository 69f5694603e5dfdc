// Runs quillmere-cli as a child process, its output caught in files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vct::testing {

struct CliResult {
    int status = -1;  // the exit status, or -1 for a child killed by a signal
    int signal = 0;   // the signal that killed it
    std::string out, err;
};

class CliProcess {
public:
    struct Limits {
        std::optional<off_t> fileSize;  // RLIMIT_FSIZE in the child
    };
    // Starts quillmere-cli with `args` in the directory `cwd`.
    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd,
               Limits limits = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return pid_; }
    CliResult wait();

private:
    TempDir captures_;
    pid_t pid_ = -1;
};

CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 CliProcess::Limits limits = {});

}  // namespace vct::testing
