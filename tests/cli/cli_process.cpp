#include "cli_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vct::testing {

namespace {

[[noreturn]] void becomeCli(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& out, const std::string& err,
                            CliProcess::Limits limits) {
    std::vector<char*> argv{const_cast<char*>(QUILLMERE_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0)
        ::_exit(127);
    if (limits.fileSize) {
        const rlimit limit{static_cast<rlim_t>(*limits.fileSize),
                           static_cast<rlim_t>(*limits.fileSize)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       Limits limits) {
    const std::string out = captures_ / "out", err = captures_ / "err";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) becomeCli(args, cwd, out, err, limits);
}

CliProcess::~CliProcess() {
    if (pid_ > 0) wait();
}

CliResult CliProcess::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    pid_ = -1;
    CliResult r;
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else
        r.signal = WTERMSIG(status);
    r.out = readFile(captures_ / "out");
    r.err = readFile(captures_ / "err");
    return r;
}

CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 CliProcess::Limits limits) {
    return CliProcess(args, cwd, limits).wait();
}

}  // namespace vct::testing
