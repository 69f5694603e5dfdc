/*
 * Forks the command-line binary named by QUILLMERE_CLI, catches what it prints and reports how it
 * ended. The constructor opens a pseudo-terminal or a stdin pipe if the limits ask for one, then
 * forks; the child half redirects its descriptors, sets limits, signals and environment, and
 * execs. The parent keeps the process id, the terminal's master side and a thread that feeds
 * stdin. Collecting the result joins that thread, reaps the child and then reads the captures, so
 * a result can be collected once per child.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vct::testing {

namespace {

// Runs in the forked child and ends in execv or _exit. Status 127 stands for a failed redirection,
// chdir or exec; _exit leaves the stdio buffers copied from the parent unflushed.
[[noreturn]] void becomeCli(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& out, const std::string& err, CliLimits limits,
                            const int (&pipe)[2]) {
    // Both pipe ends are close-on-exec, but dup2 gives descriptor 0 without that flag, so stdin
    // alone survives execv.
    if (limits.stdinPipe && (::dup2(pipe[0], 0) < 0 || ::close(pipe[1]) != 0)) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(QUILLMERE_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string& outPath = limits.stdoutPath.empty() ? out : limits.stdoutPath;
    const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A terminal is opened without becoming the child's controlling one.
    const std::string& errPath = limits.stderrPath.empty() ? err : limits.stderrPath;
    const int e = limits.terminalStderr
                      ? ::open(err.c_str(), O_WRONLY | O_NOCTTY)
                      : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0)
        ::_exit(127);
    if (o > 2) ::close(o);
    if (e > 2) ::close(e);
    if (limits.closedStdout) ::close(1);
    // Lowering RLIMIT_NOFILE leaves descriptors that are already open alone, so the inherited ones
    // from 3 up are closed first.
    if (limits.openFiles) {
        ::close_range(3, ~0U, 0);
        const rlimit limit{*limits.openFiles, *limits.openFiles};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Ignored signals stay ignored across execv, and the parent ignores SIGPIPE once it has fed a
    // pipe, so the defaults are restored before the requested ones are ignored.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    for (const int signal : limits.ignoredSignals) ::signal(signal, SIG_IGN);
    ::unsetenv("LANGUAGE");
    ::setenv("LC_ALL", "C", 1);
    for (const auto& [name, value] : limits.env) ::setenv(name.c_str(), value.c_str(), 1);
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
                       CliLimits limits) {
    const std::string out = captures_ / "out";
    std::string err = captures_ / "err";
    if (limits.terminalStderr) {
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        err = ::ptsname(terminal_);
        if (limits.terminalStdout) limits.stdoutPath = err;
    }
    int feed[2] = {-1, -1};
    if (limits.stdinPipe && ::pipe2(feed, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) becomeCli(args, cwd, out, err, limits, feed);
    if (!limits.stdinPipe) return;
    ::close(feed[0]);
    // The child may stop reading early; the feeder then sees EPIPE instead of a signal.
    ::signal(SIGPIPE, SIG_IGN);
    feeder_ = std::thread([fd = feed[1], data = std::move(*limits.stdinPipe)] {
        for (std::size_t at = 0; at < data.size();) {
            const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

CliProcess::~CliProcess() {
    // Reaps a child nobody waited for and joins the feeder; destroying a joinable std::thread
    // would call std::terminate.
    if (pid_ > 0) wait();
    if (terminal_ >= 0) ::close(terminal_);
}

namespace {

// What the child wrote to the terminal; the read fails with EIO once it is drained.
std::string drain(int terminal) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
}

}  // namespace

CliResult CliProcess::wait() {
    // The feeder returns once its data is written or the child has closed its stdin.
    if (feeder_.joinable()) feeder_.join();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    // Marks the child as reaped, so the destructor does not wait for it again.
    pid_ = -1;
    CliResult r;
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else
        r.signal = WTERMSIG(status);
    // Nothing was caught when stdout went elsewhere.
    if (std::filesystem::exists(captures_ / "out")) r.out = readFile(captures_ / "out");
    if (terminal_ >= 0)
        r.err = drain(terminal_);
    else if (std::filesystem::exists(captures_ / "err"))
        r.err = readFile(captures_ / "err");
    return r;
}

CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 CliLimits limits) {
    return CliProcess(args, cwd, limits).wait();
}

}  // namespace vct::testing
