/*
 * Runs quillmere-cli as a child process with its mount, and sees both ended. The constructor
 * spawns it with stderr going to a file, then polls until /proc/self/mountinfo shows the mount or
 * the child has ended. The end comes either by unmounting and then waiting, or by a signal, a wait
 * and then the unmount. pid_ is the child still to be waited for, and -1 once it has been reaped.
 * Polling against a limit lets a hung child fail a test instead of stalling it.
 */
#include "mounted.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vct::testing {

namespace fs = std::filesystem;

namespace {

// Starts `argv` with its output in `err` (or nowhere); -1 when it could not start.
pid_t spawn(const std::vector<std::string>& args, const std::string& err = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawnp returns the error itself and searches PATH, as sh and fusermount3 need.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The process's status once it ended within `limit`; otherwise it is killed first.
int reap(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    // A child killed for lateness has SIGKILL in its status, so run takes it for a failure.
    if (waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
}

bool run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args);
    if (pid < 0) return false;
    const int status = reap(pid, std::chrono::seconds(20));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// /proc/self/mountinfo writes a space in a path as \040.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Four characters stand for one: stoi reads 040 as octal, 32, and i skips the three
        // digits.
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::string whyNoFuse() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse is missing or not usable: FUSE mounts cannot be tested here";
    if (!run({"sh", "-c", "command -v fusermount3"}))
        return "fusermount3 is missing (Debian package fuse3): FUSE mounts cannot be tested here";
    return "";
}

bool isMounted(const fs::path& dir) {
    // The mount point itself cannot be looked at once its process is gone.
    const fs::path wanted = fs::canonical(dir.parent_path()) / dir.filename();
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // The number of optional fields before the type varies, so the type is found by the
        // separator and not by position.
        const auto dash = line.find(" - ");
        if (dash != std::string::npos && line.compare(dash + 3, 14, "fuse.quillmere") == 0 &&
            unescaped(point) == wanted.string())
            return true;
    }
    return false;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock and never again after it held, so it may be one that
    // reaps a child.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool unmount(const fs::path& dir) {
    if (!isMounted(dir)) return true;
    if (!run({"fusermount3", "-u", dir.string()})) run({"fusermount3", "-uz", dir.string()});
    return waitUntil([&] { return !isMounted(dir); }, std::chrono::seconds(5));
}

Mounted::Mounted(const std::vector<std::string>& args, const fs::path& archive, const fs::path& dir)
    : dir_(dir) {
    std::vector<std::string> argv = {QUILLMERE_CLI, "mount", "-f"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(archive.string());
    argv.push_back(dir.string());
    pid_ = spawn(argv, captures_ / "err");
    int status = 0;
    bool ended = false;
    ready_ = pid_ > 0 && waitUntil([&] {
                 ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
                 return ended || isMounted(dir_);
             }) &&
             !ended;
    // The child has been reaped here and its pid may be given to another process, so no later
    // signal or wait may use it.
    if (ended) pid_ = -1;
}

std::string Mounted::err() const {
    return readFile(captures_ / "err");
}

Mounted::~Mounted() {
    if (pid_ > 0) unmount();
    // Also takes down a mount whose process is already gone; the qualifier is needed because the
    // member unmount hides the function.
    testing::unmount(dir_);
}

Ended Mounted::wait() {
    Ended ended;
    const int status = reap(pid_, std::chrono::seconds(60));
    pid_ = -1;
    if (WIFEXITED(status))
        ended.status = WEXITSTATUS(status);
    else
        ended.signal = WTERMSIG(status);
    // Read only now that the process has ended, so that its last messages are included.
    ended.err = err();
    return ended;
}

Ended Mounted::unmount() {
    testing::unmount(dir_);
    return wait();
}

Ended Mounted::end(int signal) {
    ::kill(pid_, signal);
    Ended ended = wait();
    testing::unmount(dir_);
    return ended;
}

}  // namespace vct::testing
