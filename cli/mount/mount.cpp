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

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/mount/operations.h"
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

Fuse newFuse(const MountOptions& o, const std::string& archive, MountState& state) {
    std::string options =
        "default_permissions,fsname=" + optionValue(archive) + ",subtype=quillmere";
    if (!o.writable) options += ",ro";
    const char* argv[] = {"quillmere-cli", "-o", options.c_str()};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    const fuse_operations ops = operationsFor(o.writable);
    Fuse f(fuse_new(&args, &ops, sizeof ops, &state));
    fuse_opt_free_args(&args);
    return f;
}

// Like fuse_daemonize, but stderr stays where it was, for the line a failed write-back says.
// Only the child returns; the parent ends as soon as the mount is ready, which it already is.
void detach() {
    const pid_t child = ::fork();
    if (child < 0) return;  // stays in the foreground rather than fail a ready mount
    if (child > 0) ::_exit(ExitOk);
    ::setsid();
    if (::chdir("/") != 0) return;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

// Serves requests until the mount ends: unmounted, or a signal in the foreground.
// A signal ends the loop with its number, which is a normal end; only a failure is negative.
int serve(fuse* f) {
    fuse_session* session = fuse_get_session(f);
    int served = -1;
    if (fuse_set_signal_handlers(session) == 0) {
        fuse_loop_config* config = fuse_loop_cfg_create();
        served = fuse_loop_mt(f, config);
        fuse_loop_cfg_destroy(config);
        fuse_remove_signal_handlers(session);
    }
    fuse_unmount(f);
    return served < 0 ? ExitFailed : ExitOk;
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

int mount(const MountOptions& o) {
    std::error_code ec;
    // The mount runs on from "/": the archive is found again by its full path.
    const std::string archivePath = std::filesystem::absolute(o.archive, ec).string();
    vct::ArchiveFile archive(vct::Io::system());
    vct::Directory directory;
    if (!openArchive(o.archive, archive, directory) || !mountPointReady(o.dir)) return ExitFailed;
    // Absolute, so that unmounting from "/" at the end cannot name another directory.
    const std::string dir = std::filesystem::canonical(o.dir, ec).string();
    if (ec) return ExitFailed;
    MountState state;
    state.writable = o.writable;
    state.archive = &archive;
    if (::fstat(archive.fd(), &state.archiveStat) != 0) return ExitFailed;
    state.uid = ::getuid();
    state.gid = ::getgid();
    std::optional<WriteBack> writeBack;
    if (o.writable) {
        writeBack.emplace(archivePath, archive, directory, state.archiveStat);
        if (!writeBack->ready()) return ExitFailed;
    }
    Tree tree(archive, directory, writeBack ? &writeBack->scratch() : nullptr);
    state.tree = &tree;
    sayRefused(o.archive, directory, tree);
    Fuse f = newFuse(o, archivePath, state);
    if (!f || fuse_mount(f.get(), dir.c_str()) != 0) {
        say(format(tr("%1: cannot mount %2"), {o.dir, o.archive}));
        if (writeBack) writeBack->scratch().removeAll();
        return ExitFailed;
    }
    if (!o.foreground) detach();
    int status = serve(f.get());
    f.reset();
    if (writeBack) status = std::max(status, writeBack->write(tree));
    return status;
}

}  // namespace cli
