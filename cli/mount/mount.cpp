#include "cli/mount/mount.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/mount/operations.h"
#include "cli/mount/read_only.h"
#include "cli/mount/session.h"
#include "cli/mount/write_back.h"
#include "cli/output.h"
#include "vct/cp932.h"
#include "vct/names.h"

namespace cli {

namespace {

using namespace mounting;

// The archive and its directory, as extraction reads them; false after the failure was said.
bool openArchive(const std::string& path, vct::ArchiveFile& archive, vct::Directory& directory) {
    bool recognised = false;
    vct::FileError e = archive.open(path);
    if (!e) e = vct::FileError::system(archive.recognise(recognised));
    if (!e && recognised) e = vct::FileError::system(archive.readDirectory(directory));
    if (e) {
        say(describe({vct::Stage::Open, e.problem, e.error, path}, path, ""));
        return false;
    }
    if (!recognised) {
        say(describe({vct::Stage::Read, vct::Problem::NotAnArchive, 0, path}, path, ""));
        return false;
    }
    return true;
}

void sayRefused(const std::string& archive, const vct::Directory& directory, const Tree& tree) {
    for (const std::size_t i : tree.refused()) {
        const std::string raw = vct::memberName(directory.entries[i]);
        const std::string why = vct::describe(vct::checkName(raw).problem, coreText);
        say(format(tr("%1: member %2 %3 left out: %4"),
                   {archive, std::to_string(i + 1), vct::cp932::toUtf8Lossy(raw), why}));
    }
}

// A mount option's value, with the separators fuse_opt splits on escaped.
std::string optionValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ',' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

struct FuseDeleter {
    void operator()(fuse* f) const { fuse_destroy(f); }
};
using Fuse = std::unique_ptr<fuse, FuseDeleter>;

// The options of -o one by one, as fuse_opt splits them.
std::vector<std::string> splitOptions(const std::vector<std::string>& lists) {
    std::vector<std::string> out;
    for (const std::string& list : lists) {
        std::string one;
        for (std::size_t i = 0; i <= list.size(); ++i) {
            if (i < list.size() && list[i] == '\\' && i + 1 < list.size()) {
                one += list.substr(i, 2);
                ++i;
            } else if (i == list.size() || list[i] == ',') {
                if (!one.empty()) out.push_back(one);
                one.clear();
            } else {
                one += list[i];
            }
        }
    }
    return out;
}

// The mount's own options, then those of -o.
std::string fuseOptions(const MountOptions& o, const std::string& archive) {
    std::string options =
        "default_permissions,fsname=" + optionValue(archive) + ",subtype=quillmere";
    if (!o.writable) options += ",ro";
    for (const std::string& option : splitOptions(o.fuseOptions)) options += "," + option;
    return options;
}

Fuse newFuse(const MountOptions& o, const std::string& archive, MountState& state) {
    const std::string options = fuseOptions(o, archive);
    const char* argv[] = {"quillmere-cli", "-o", options.c_str()};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    const fuse_operations ops = writableOperations();
    Fuse f(fuse_new(&args, &ops, sizeof ops, &state));
    fuse_opt_free_args(&args);
    return f;
}

// As fuse_daemonize: only the child returns, the parent ends as soon as the mount is ready, which
// it already is. The caller's terminal or pipe is let go, so that `mount … | tee` ends there; what
// the write-back says is kept with the session's state, where `unmount` finds it.
void detach() {
    const pid_t child = ::fork();
    if (child < 0) return;  // stays in the foreground rather than fail a ready mount
    if (child > 0) ::_exit(ExitOk);
    ::setsid();
    if (::chdir("/") != 0) return;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
    ::close(null);
}

// Once per session, whoever mounts the archive next hears how the last writable mount failed.
void tellLastEnd(const Session& session, const std::string& archive) {
    const std::optional<SessionEnd> end = session.lastEnd();
    if (!end || end->status == ExitOk) return;
    say(format(tr("%1: the last mount with --write ended with exit status %2:"),
               {archive, std::to_string(end->status)}));
    for (const std::string& line : end->lines) say(line);
}

// A writable mount holds the archive's lock until its write-back has ended. False after saying
// why it cannot start.
bool startSession(Session& session, const std::string& archive, bool writable) {
    if (const int e = writable ? session.lock(false) : 0) {
        say(e == EWOULDBLOCK
                ? format(tr("%1: already mounted with --write"), {archive})
                : format(tr("%1: cannot keep the mount's state: %2"), {archive, systemReason(e)}));
        return false;
    }
    tellLastEnd(session, archive);
    if (writable) session.forgetEnd();
    return true;
}

int serve(fuse* f) {
    const bool served =
        runLoop(fuse_get_session(f), [f](fuse_loop_config* c) { return fuse_loop_mt(f, c); });
    fuse_unmount(f);
    return served ? ExitOk : ExitFailed;
}

// QUILLMERE_MOUNT_STORE=0 leaves the kernel's cache to fill as files are read, for measuring.
StoreLimits storeLimits() {
    StoreLimits limits;
    const char* store = ::getenv("QUILLMERE_MOUNT_STORE");
    if (store && std::string_view(store) == "0") limits.total = 0;
    return limits;
}

int serveReadOnly(const MountOptions& o, const std::string& archive, const std::string& dir,
                  MountState& state) {
    ReadOnlyMount mount(state, fuseOptions(o, archive), storeLimits());
    if (!mount.mount(dir)) {
        say(format(tr("%1: cannot mount %2"), {o.dir, o.archive}));
        return ExitFailed;
    }
    if (!o.foreground) detach();
    return mount.serve() ? ExitOk : ExitFailed;
}

bool mountPointReady(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        say(format(tr("%1: cannot mount there: %2"), {dir, systemReason(errno)}));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        say(format(tr("%1: cannot mount there: %2"), {dir, tr("not a directory")}));
        return false;
    }
    return true;
}

}  // namespace

std::string checkFuseOptions(const MountOptions& o) {
    for (const std::string& option : splitOptions(o.fuseOptions)) {
        const std::string name = option.substr(0, option.find('='));
        // `unmount` and the next mount find the archive by the name and type the mount gives.
        if (name == "fsname" || name == "subtype")
            return format(tr("-o %1: the mount names itself, so that unmount finds its archive"),
                          {name});
        // The library's own, not the kernel's: the mount sets those it needs, and a read-only mount
        // is served without the library's layer that reads them.
        static const std::set<std::string, std::less<>> library = {"kernel_cache",
                                                                   "auto_cache",
                                                                   "noauto_cache",
                                                                   "umask",
                                                                   "uid",
                                                                   "gid",
                                                                   "entry_timeout",
                                                                   "attr_timeout",
                                                                   "ac_attr_timeout",
                                                                   "negative_timeout",
                                                                   "noforget",
                                                                   "remember",
                                                                   "modules",
                                                                   "use_ino",
                                                                   "readdir_ino",
                                                                   "direct_io",
                                                                   "nullpath_ok",
                                                                   "hard_remove",
                                                                   "intr",
                                                                   "intr_signal"};
        if (library.contains(name))
            return format(tr("-o %1: an option of the FUSE library, which the mount sets itself"),
                          {name});
        if (name == "rw" && !o.writable)
            return format(tr("-o %1: a mount without --write is read-only"), {name});
        if (name == "ro" && o.writable)
            return format(tr("-o %1: a mount with --write must be writable"), {name});
    }
    return {};
}

// What a writable mount does with the edits an earlier one left: true to take them up, false to
// start afresh; nothing after saying why it cannot start. A read-only mount only says where they
// are. Nothing of the user's is removed unless asked.
std::optional<bool> earlierEdits(const Session& session, const std::string& archive,
                                 const MountOptions& o) {
    const std::string& dir = session.directory();
    std::error_code ec;
    if (!Scratch::holdsEdits(dir)) {
        // Held by no mount (the lock is ours) and without a change, it holds nothing of anyone's.
        if (o.writable) std::filesystem::remove_all(dir, ec);
        if (!o.resume) return false;
        say(format(tr("%1: no earlier mount left edits to take up"), {archive}));
        return std::nullopt;
    }
    const std::string files = dir + "/files";
    if (o.writable && o.discardEarlier) {
        std::filesystem::remove_all(dir, ec);
        say(format(tr("%1: dropped the earlier mount's edits"), {archive}));
        return false;
    }
    if (o.resume) return true;
    say(format(tr("%1: an earlier mount's edits wait in %2; mount with --write --resume to take "
                  "them up, or with --write --discard-earlier to drop them"),
               {archive, files}));
    return o.writable ? std::nullopt : std::optional<bool>(false);
}

// Only edits of the archive as it still is can be taken up.
bool takeUp(const Scratch& scratch, Tree& tree, const std::string& archive,
            const struct stat& now) {
    vct::FileIdentity then;
    if (!scratch.identity(then) || then != vct::identityOf(now)) {
        say(format(tr("%1: changed since the earlier mount, so its edits cannot be taken up; they "
                      "are in %2: copy what you need, then mount with --discard-earlier"),
                   {archive, scratch.path()}));
        return false;
    }
    std::string missing;
    if (const int e = tree.resume(scratch.changes(), missing)) {
        say(format(tr("%1: cannot take up the earlier mount's edits: %2: %3"),
                   {archive, missing, systemReason(e)}));
        return false;
    }
    return true;
}

// What every operation reaches; false when the archive cannot be looked at.
bool startState(MountState& state, const vct::ArchiveFile& archive, bool writable) {
    state.writable = writable;
    state.archive = &archive;
    state.uid = ::getuid();
    state.gid = ::getgid();
    return ::fstat(archive.fd(), &state.archiveStat) == 0;
}

int mount(const MountOptions& o) {
    if (!fusermountInstalled()) {
        say(tr("cannot mount: fusermount3 is not installed (Debian: apt install fuse3)"));
        return ExitFailed;
    }
    vct::ArchiveFile archive(vct::Io::system());
    vct::Directory directory;
    if (!openArchive(o.archive, archive, directory) || !mountPointReady(o.dir)) return ExitFailed;
    std::error_code ec;
    // The mount runs on from "/": the archive is found again by its full path, which also names
    // its session's state and the mount's source, where `unmount` reads it.
    const std::string archivePath = std::filesystem::canonical(o.archive, ec).string();
    if (ec) return ExitFailed;
    Session session(archivePath);
    if (!startSession(session, archivePath, o.writable)) return ExitFailed;
    // Absolute, so that unmounting from "/" at the end cannot name another directory.
    const std::string dir = std::filesystem::canonical(o.dir, ec).string();
    if (ec) return ExitFailed;
    MountState state;
    if (!startState(state, archive, o.writable)) return ExitFailed;
    const std::optional<bool> resume = earlierEdits(session, archivePath, o);
    if (!resume) return ExitFailed;
    std::optional<WriteBack> writeBack;
    if (o.writable) {
        writeBack.emplace(archivePath, archive, directory, state.archiveStat);
        if (!writeBack->ready(session.directory(), session.leftOut(), *resume)) return ExitFailed;
    }
    Tree tree(archive, directory, writeBack ? &writeBack->scratch() : nullptr);
    if (*resume && !takeUp(writeBack->scratch(), tree, archivePath, state.archiveStat))
        return ExitFailed;
    state.tree = &tree;
    sayRefused(o.archive, directory, tree);
    if (!o.writable) return serveReadOnly(o, archivePath, dir, state);
    Fuse f = newFuse(o, archivePath, state);
    if (!f || fuse_mount(f.get(), dir.c_str()) != 0) {
        say(format(tr("%1: cannot mount %2"), {o.dir, o.archive}));
        if (writeBack && !*resume) writeBack->scratch().removeAll();
        return ExitFailed;
    }
    if (!o.foreground) detach();
    int status = serve(f.get());
    f.reset();
    if (!writeBack) return status;
    status = std::max(status, writeBack->write(tree));
    static_cast<void>(session.recordEnd({status, writeBack->said()}));
    return status;
}

}  // namespace cli
