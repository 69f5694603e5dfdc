// quillmere-cli unmount: fusermount3 -u, then the wait for the write-back that follows it.
#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/mount/mount.h"
#include "cli/mount/session.h"
#include "cli/output.h"

// Unmounts an archive mounted by this program and, for a writable mount, waits for its write-back
// and passes on the result. unmount() turns the typed directory into the mount table's spelling
// and looks it up for the archive's path, which identifies the session. That lookup must come
// before fusermount3 runs, as the table entry goes with the mount. After that the session's lock
// is the wait, and its recorded end supplies the lines to print and the exit status.
extern char** environ;

namespace cli {

namespace {

using namespace mounting;

struct MountEntry {
    std::string source;  // the archive's path
    bool readOnly = false;
};

// /proc/self/mountinfo writes a space, a tab, a newline and a backslash of a path in octal.
std::string unescaped(const std::string& field) {
    // For "a\040b" the three digits after the backslash give 32, a space, and i skips them, so the
    // result is "a b". A backslash with fewer than three characters after it is copied as it
    // stands.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<MountEntry> ourMountAt(const std::string& dir) {
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options;
        fields >> id >> parent >> device >> root >> point >> options;
        // A varying number of optional fields comes before the lone dash, so the type and source
        // are found from the separator and not by counting fields.
        const auto dash = line.find(" - ");
        if (dash == std::string::npos || unescaped(point) != dir) continue;
        std::istringstream after(line.substr(dash + 3));
        std::string type, source;
        after >> type >> source;
        if (type != "fuse.quillmere") continue;
        // The per-mount options begin with ro or rw, so "ro,nosuid" is read-only, while an option
        // that merely starts with these letters is not taken for it.
        return MountEntry{unescaped(source), options == "ro" || options.starts_with("ro,")};
    }
    return std::nullopt;
}

// fusermount3 says itself why it could not unmount.
bool fusermountUnmount(const std::string& dir) {
    const char* argv[] = {"fusermount3", "-u", dir.c_str(), nullptr};
    pid_t pid = -1;
    if (!fusermountInstalled()) {
        say(format(tr("%1: cannot unmount: fusermount3 is not installed (Debian: apt install "
                      "fuse3)"),
                   {dir}));
        return false;
    }
    // posix_spawnp returns the error number instead of setting errno, hence the comparison with 0.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        say(format(tr("%1: cannot run fusermount3"), {dir}));
        return false;
    }
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The mount point as the mount table names it. Not canonical(): a mount whose process is gone
// cannot be looked into.
std::string mountPointOf(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(dir, ec).lexically_normal();
    // Symbolic links are resolved in the parent only, and the last component is appended
    // untouched. If the parent cannot be resolved, the absolute path is used as it is. A typed
    // trailing slash leaves an empty last component and a slash at the end, which unmount()
    // strips.
    const std::filesystem::path parent = std::filesystem::canonical(path.parent_path(), ec);
    const std::string name = path.filename().string();
    return ec ? path.string() : (parent / (name.empty() ? "" : name)).string();
}

}  // namespace

bool fusermountInstalled() {
    const char* path = ::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // An empty PATH entry means the current directory. For "/bin:" the second round starts at 5,
    // the string's size, and tests "."; hence <= in the condition.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (::access((dir + "/fusermount3").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int unmount(const std::string& typed) {
    std::string dir = mountPointOf(typed);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::optional<MountEntry> entry = ourMountAt(dir);
    if (!entry) {
        say(format(tr("%1: no archive is mounted there"), {typed}));
        return ExitFailed;
    }
    Session session(entry->source);
    const bool waits = !entry->readOnly;
    // Checked while the archive is still mounted, so that a refusal here leaves the mount in
    // place.
    if (waits && !session.known()) {
        say(format(tr("%1: the state of this mount is not under $XDG_STATE_HOME as set here, so "
                      "its write-back cannot be waited for"),
                   {typed}));
        return ExitFailed;
    }
    if (!fusermountUnmount(dir)) return ExitFailed;
    // A read-only mount has nothing to write back, so its session is never consulted.
    if (!waits) return ExitOk;
    if (const int e = session.lock(true)) {
        say(format(tr("%1: cannot wait for the write-back: %2"), {typed, systemReason(e)}));
        return ExitFailed;
    }
    const std::optional<SessionEnd> end = session.lastEnd();
    if (!end) {
        say(format(tr("%1: the mount ended without writing back; its edits wait in %2 for the "
                      "next mount with --write --resume"),
                   {entry->source, session.directory() + "/files"}));
        return ExitFailed;
    }
    for (const std::string& line : end->lines) say(line);
    // The status is that of the write-back, so a failed one makes this command fail too.
    return end->status;
}

}  // namespace cli
