#include "cli/mount/operations.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "vct/archive_creator.h"
#include "vct/io.h"

namespace cli::mounting {

namespace {

using NodePtr = std::shared_ptr<Node>;

constexpr mode_t WritableMode = 0644;

MountState& state() {
    return *static_cast<MountState*>(fuse_get_context()->private_data);
}

NodePtr& handleOf(const fuse_file_info* fi) {
    return *reinterpret_cast<NodePtr*>(fi->fh);
}

bool isRoot(const char* path) {
    return path && path[0] == '/' && path[1] == '\0';
}

// The file `path` names, or the one open as `fi` (a removed file has no path).
NodePtr nodeFor(const char* path, const fuse_file_info* fi) {
    if (fi && fi->fh) return handleOf(fi);
    if (!path || path[0] != '/') return nullptr;
    return state().tree->find(path + 1);
}

int fileAttributes(const Node& node, struct stat& st) {
    return fileAttributes(state(), node, st);
}

int getattrOp(const char* path, struct stat* st, fuse_file_info* fi) {
    if (isRoot(path) && !fi) {
        rootAttributes(state(), *st);
        return 0;
    }
    const NodePtr node = nodeFor(path, fi);
    return node ? fileAttributes(*node, *st) : -ENOENT;
}

int opendirOp(const char* path, fuse_file_info*) {
    return isRoot(path) ? 0 : -ENOTDIR;  // the only directory
}

// Attributes go with the names, so that a listed file needs no lookup of its own. No path comes
// with it: opendir let only the root be opened. The tree changes, so it is listed whole at the
// first call.
int readdirOp(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags) {
    const auto entries = state().tree->list();
    struct stat st {};
    for (std::size_t i = 0; i < entries.size() + 2; ++i) {
        const off_t next = 0;
        const bool dot = i < 2;
        if (!dot && fileAttributes(*entries[i - 2].second, st) != 0) continue;
        const char* name = i == 0 ? "." : i == 1 ? ".." : entries[i - 2].first.c_str();
        if (fill(buffer, name, dot ? nullptr : &st, next,
                 dot ? fuse_fill_dir_flags{} : FUSE_FILL_DIR_PLUS) != 0)
            break;
    }
    return 0;
}

int openHandle(const NodePtr& node, fuse_file_info* fi) {
    auto* handle = new NodePtr(node);
    {
        const std::lock_guard lock(state().handlesMutex);
        state().handles.insert(handle);
    }
    fi->fh = reinterpret_cast<std::uint64_t>(handle);
    return 0;
}

int openOp(const char* path, fuse_file_info* fi) {
    NodePtr node = nodeFor(path, nullptr);
    if (!node) return -ENOENT;
    const bool writing = (fi->flags & O_ACCMODE) != O_RDONLY;
    const bool truncating = (fi->flags & O_TRUNC) != 0;
    if (writing || truncating) {
        if (const int e = state().tree->makeWritable(*node, truncating)) return -e;
        if (const int e = truncating ? state().tree->truncate(*node, 0) : 0) return -e;
    }
    return openHandle(node, fi);
}

int createOp(const char* path, mode_t mode, fuse_file_info* fi) {
    if (!S_ISREG(mode)) return -EPERM;
    NodePtr node;
    if (const int e = state().tree->create(path + 1, node)) return -e;
    return openHandle(node, fi);
}

int releaseOp(const char*, fuse_file_info* fi) {
    if (!fi->fh) return 0;
    NodePtr* handle = &handleOf(fi);
    {
        const std::lock_guard lock(state().handlesMutex);
        state().handles.erase(handle);
    }
    delete handle;
    return 0;
}

int readOp(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info* fi) {
    const NodePtr node = nodeFor(path, fi);
    if (!node) return -ENOENT;
    const Bytes bytes = state().tree->bytesOf(*node);
    if (bytes.archive) return readArchive(state(), bytes, buffer, size, offset);
    std::size_t got = 0;
    if (const int e = vct::readFully(vct::Io::system(), bytes.fd, buffer, size, offset, got))
        return -e;
    return static_cast<int>(got);
}

// A write the archive could not hold fails here, and so does one the scratch disk refuses; either
// way the file may now be cut short, which the write-back will not pass over.
int writeOp(const char*, const char* buffer, std::size_t size, off_t offset, fuse_file_info* fi) {
    Tree& tree = *state().tree;
    Node& node = *handleOf(fi);
    const Bytes bytes = tree.bytesOf(node);
    if (bytes.archive) return -EBADF;  // opened for reading only
    int e = tree.grow(node, offset + static_cast<off_t>(size));
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer);
    if (!e) e = vct::writeAllAt(vct::Io::system(), bytes.fd, p, size, offset);
    if (!e) return static_cast<int>(size);
    tree.writeFailed(node, e);
    return -e;
}

int truncateOp(const char* path, off_t size, fuse_file_info* fi) {
    const NodePtr node = nodeFor(path, fi);
    if (!node) return -ENOENT;
    if (const int e = state().tree->makeWritable(*node, size == 0)) return -e;
    return -state().tree->truncate(*node, size);
}

int fsyncOp(const char*, int, fuse_file_info* fi) {
    const Bytes bytes = state().tree->bytesOf(*handleOf(fi));
    return bytes.archive || ::fsync(bytes.fd) == 0 ? 0 : -errno;
}

int unlinkOp(const char* path) {
    return -state().tree->remove(path + 1);
}

int renameOp(const char* from, const char* to, unsigned flags) {
    return -state().tree->rename(from + 1, to + 1, flags);
}

// An archive has no times of its own for a member: only a changed file's can be set.
int utimensOp(const char* path, const timespec times[2], fuse_file_info* fi) {
    const NodePtr node = nodeFor(path, fi);
    if (!node) return -ENOENT;
    const Bytes bytes = state().tree->bytesOf(*node);
    if (bytes.archive) return -EPERM;
    return ::futimens(bytes.fd, times) == 0 ? 0 : -errno;
}

// An archive holds files in one directory, without permissions, owners or links.
int mkdirOp(const char*, mode_t) {
    return -EPERM;
}
int mknodOp(const char*, mode_t, dev_t) {
    return -EPERM;
}
int linkOp(const char*, const char*) {
    return -EPERM;
}
// Tools that replace a file copy its mode and owner to their temporary: what every file already
// has is no change.
int chmodOp(const char*, mode_t mode, fuse_file_info*) {
    return (mode & 07777) == WritableMode ? 0 : -EPERM;
}
int chownOp(const char*, uid_t uid, gid_t gid, fuse_file_info*) {
    const bool sameUser = uid == static_cast<uid_t>(-1) || uid == state().uid;
    const bool sameGroup = gid == static_cast<gid_t>(-1) || gid == state().gid;
    return sameUser && sameGroup ? 0 : -EPERM;
}

void* initOp(fuse_conn_info*, fuse_config* cfg) {
    cfg->use_ino = 0;
    cfg->nullpath_ok = 1;
    // Not the library's renaming of a removed open file to a hidden name: the tree keeps such a
    // file readable itself, and the name would only be one more to leave out.
    cfg->hard_remove = 1;
    return &state();
}

}  // namespace

// Bytes rewritten in place under a mount no longer match the directory read at its start, even
// with the modification time put back: the change time moves. An archive replaced by a rename
// leaves the open one as it was.
bool archiveAsMounted(const MountState& s) {
    struct stat now {};
    return ::fstat(s.archive->fd(), &now) == 0 &&
           vct::identityOf(now) == vct::identityOf(s.archiveStat);
}

namespace {

void commonAttributes(const MountState& s, struct stat& st, mode_t type, mode_t mode) {
    st.st_mode = type | mode;
    st.st_nlink = type == S_IFDIR ? 2 : 1;
    st.st_uid = s.uid;
    st.st_gid = s.gid;
    st.st_atim = s.archiveStat.st_atim;
    st.st_mtim = s.archiveStat.st_mtim;
    st.st_ctim = s.archiveStat.st_ctim;
}

}  // namespace

void rootAttributes(const MountState& s, struct stat& st) {
    st = {};
    commonAttributes(s, st, S_IFDIR, s.writable ? 0755 : 0555);
}

int fileAttributes(const MountState& s, const Node& node, struct stat& st) {
    st = {};
    commonAttributes(s, st, S_IFREG, s.writable ? WritableMode : 0444);
    if (const int e = s.tree->attributes(node, s.archiveStat, st)) return -e;
    st.st_blocks = (st.st_size + 511) / 512;
    return 0;
}

int readArchive(const MountState& s, const Bytes& bytes, char* buffer, std::size_t size,
                off_t offset) {
    if (bytes.outside || !archiveAsMounted(s)) return -EIO;
    if (offset >= bytes.size) return 0;
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), bytes.size - offset));
    std::size_t got = 0;
    if (const int e =
            vct::readFully(vct::Io::system(), bytes.fd, buffer, want, bytes.offset + offset, got))
        return -e;
    return got == want ? static_cast<int>(got) : -EIO;  // the archive was cut short
}

fuse_operations writableOperations() {
    fuse_operations ops{};
    ops.init = initOp;
    ops.getattr = getattrOp;
    ops.opendir = opendirOp;
    ops.readdir = readdirOp;
    ops.open = openOp;
    ops.read = readOp;
    ops.release = releaseOp;
    ops.create = createOp;
    ops.write = writeOp;
    ops.truncate = truncateOp;
    ops.fsync = fsyncOp;
    ops.unlink = unlinkOp;
    ops.rename = renameOp;
    ops.utimens = utimensOp;
    ops.mkdir = mkdirOp;
    ops.mknod = mknodOp;
    ops.symlink = linkOp;
    ops.link = linkOp;
    ops.chmod = chmodOp;
    ops.chown = chownOp;
    return ops;
}

}  // namespace cli::mounting
