/*
 * Hands file operations through an Io object to the system calls of the same kind, and builds on
 * that object what is needed to read and write in full, make temporary files and clear up those
 * left behind. A writer holds a lock on its temporary for as long as it keeps the file open, and a
 * sweep takes the same lock to tell a live temporary from an abandoned one. Creation and sweeping
 * can meet on one file, so each checks after locking that the file still has its name. The read,
 * write, create and permission helpers give 0 or an errno value; the sweeps give a count and pass
 * over what they cannot open.
 */
#include "vct/io.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

#include "vct/names.h"

namespace vct {

int Io::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t Io::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t Io::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
int Io::close(int fd) {
    return ::close(fd);
}
int Io::fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
int Io::stat(const char* path, struct stat* st) {
    return ::stat(path, st);
}
int Io::mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}
int Io::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
// Swaps the two names in one atomic step. Both must exist, and relative paths start at the working
// directory.
int Io::exchange(const char* a, const char* b) {
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}
int Io::unlink(const char* path) {
    return ::unlink(path);
}
int Io::openat(int dirFd, const char* name, int flags, mode_t mode) {
    return ::openat(dirFd, name, flags, mode);
}
ssize_t Io::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int Io::fstatat(int dirFd, const char* name, struct stat* st, int flags) {
    return ::fstatat(dirFd, name, st, flags);
}
int Io::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int Io::fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int Io::mkdirat(int dirFd, const char* name, mode_t mode) {
    return ::mkdirat(dirFd, name, mode);
}
int Io::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return ::linkat(fromDir, from, toDir, to, flags);
}
int Io::renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return ::renameat2(fromDir, from, toDir, to, flags);
}
int Io::unlinkat(int dirFd, const char* name, int flags) {
    return ::unlinkat(dirFd, name, flags);
}

int Io::flock(int fd, int operation) {
    return ::flock(fd, operation);
}
int Io::fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}
int Io::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

Io& Io::system() {
    static Io io;
    return io;
}

// A return of 0 with `got` below `count` means the file ended: asked for 10 bytes with 6 left, the
// first pread gives 6, the next 0, and `got` stays 6. After an error `got` still tells how much
// arrived before it.
int readFully(Io& io, int fd, void* buffer, std::size_t count, off_t offset, std::size_t& got) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    got = 0;
    while (got < count) {
        const ssize_t r = io.pread(fd, p + got, count - got, offset + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return 0;
}

// Writes at the descriptor's own file position, which each write moves on, so a partial write is
// resumed by advancing `p` alone.
int writeAll(Io& io, int fd, const std::uint8_t* p, std::size_t count) {
    while (count > 0) {
        const ssize_t w = io.write(fd, p, count);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        // A write that takes nothing sets no errno and would repeat for ever, so it ends here as a
        // full disk.
        if (w == 0) return ENOSPC;
        p += w;
        count -= static_cast<std::size_t>(w);
    }
    return 0;
}

// Carries its own offset and leaves the file position alone, so separate ranges of one descriptor
// can be filled at the same time.
int writeAllAt(Io& io, int fd, const std::uint8_t* p, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t w = io.pwrite(fd, p, count, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return ENOSPC;
        p += w;
        offset += w;
        count -= static_cast<std::size_t>(w);
    }
    return 0;
}

namespace {

// getpid() is a system call for every temporary; a child of fork() looks its own number up.
std::atomic<pid_t> knownPid{0};

// Runs in the child after a fork. Without it the child would go on making names with its parent's
// number.
void forgetPid() {
    knownPid.store(0, std::memory_order_relaxed);
}

pid_t ownPid() {
    static const int registered = ::pthread_atfork(nullptr, nullptr, forgetPid);
    static_cast<void>(registered);
    pid_t pid = knownPid.load(std::memory_order_relaxed);
    // Threads that find 0 together all store the same number, so relaxed ordering is enough.
    if (pid == 0) knownPid.store(pid = ::getpid(), std::memory_order_relaxed);
    return pid;
}

}  // namespace

// isTemporaryName() recognises what this gives.
std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    const std::string pid = ".qm-" + std::to_string(ownPid()) + "-";
    std::string n = std::to_string(counter++);
    const std::size_t used = pid.size() + n.size() + 4;
    // Zeros go in front of the counter, leaving its value intact. For process 123 and counter 7,
    // `used` is 8 + 1 + 4 = 13; were the wanted length 20, seven zeros would give
    // .qm-123-00000007.tmp. A longer name is left as it is.
    if (used < TemporaryNameLength) n.insert(0, TemporaryNameLength - used, '0');
    return pid + n + ".tmp";
}

// EWOULDBLOCK means a sweep has the file and the caller must give it up. Any other flock failure
// gives 0, so writing goes on without a lock where locks do not work. `named` is false for a file
// without a name, whose link count is 0 from the start and would look like a removed one.
int lockTemporary(Io& io, int fd, bool named) {
    if (io.flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
    // The sweep that opened it before the lock was taken removed it meanwhile.
    struct stat st {};
    if (named && io.fstat(fd, &st) == 0 && st.st_nlink == 0) return EWOULDBLOCK;
    return 0;
}

// The temporary shares the directory of `path`, "a/b/c" giving "a/b/" and "c" giving an empty
// prefix, so a later rename stays on one file system. On success the caller owns `fd` and, if
// asked for, `*lock`; on failure `fd` is negative.
int createTemporaryBeside(Io& io, const std::string& path, std::string& temporary, int& fd,
                          int* lock) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = dir + temporaryName();
        fd = io.open(temporary.c_str(), CreateNewFlags, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        int e = lockTemporary(io, fd, true);
        // A duplicate shares the flock of the original, so the lock outlasts closing `fd` until
        // `*lock` is closed too.
        if (e == 0 && lock && (*lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) e = errno;
        if (e == 0) return 0;
        static_cast<void>(io.close(fd));
        fd = -1;
        // What the sweep removes is not ours to remove.
        if (e != EWOULDBLOCK) {
            static_cast<void>(io.unlink(temporary.c_str()));
            return e;
        }
    }
    return EEXIST;
}

namespace {

// Calls itself through removeIfAbandoned(), one level deep at most, as the inner call passes false
// for `directories`.
std::size_t sweep(Io& io, int dirFd, bool directories);

// Whether `name` is still what `fd`, open on it, shows and no one holds its lock. The lock is
// taken before the name is looked at again: a writer that swapped its file away meanwhile has
// left another one there.
bool abandoned(Io& io, int dirFd, const char* name, int fd, const struct stat& held) {
    struct stat named {};
    // A flock that fails for whatever reason counts as held, so the file stays. The lock taken
    // here lasts until the caller closes `fd`, covering the removal that follows.
    return io.flock(fd, LOCK_EX | LOCK_NB) == 0 &&
           io.fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Removes the temporary `name` when no one holds it, and says how many temporaries went: a file,
// or (with `directories`) a directory a pool of writers took temporary names in, with the
// temporaries in it. Anything else in such a directory keeps it.
std::size_t removeIfAbandoned(Io& io, int dirFd, const char* name, bool directories) {
    // O_NONBLOCK keeps a FIFO of that name from stalling the open, and O_NOFOLLOW refuses a
    // symbolic link.
    const int fd =
        io.openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat held {};
    std::size_t removed = 0;
    if (io.fstat(fd, &held) == 0 && S_ISREG(held.st_mode)) {
        if (abandoned(io, dirFd, name, fd, held) && io.unlinkat(dirFd, name, 0) == 0) removed = 1;
    } else if (directories && S_ISDIR(held.st_mode) && abandoned(io, dirFd, name, fd, held)) {
        removed = sweep(io, fd, false);
        // Fails on a directory that is not empty, which is how other content keeps it. The
        // directory itself is not counted.
        static_cast<void>(io.unlinkat(dirFd, name, AT_REMOVEDIR));
    }
    static_cast<void>(io.close(fd));
    return removed;
}

std::size_t sweep(Io& io, int dirFd, bool directories) {
    // A fresh descriptor, because closedir() closes the one it was given and `dirFd` remains the
    // caller's.
    const int listing = io.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) static_cast<void>(io.close(listing));
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const unsigned char type = entry->d_type;
        // Some file systems report no type; removeIfAbandoned() settles those with fstat.
        const bool candidate =
            type == DT_REG || type == DT_UNKNOWN || (directories && type == DT_DIR);
        if (candidate && isTemporaryName(entry->d_name))
            removed += removeIfAbandoned(io, dirFd, entry->d_name, directories);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace

std::size_t removeAbandonedTemporaries(Io& io, int dirFd) {
    return sweep(io, dirFd, true);
}

std::size_t removeAbandonedTemporariesBeside(Io& io, const std::string& path) {
    const auto slash = path.rfind('/');
    // An empty path cannot be opened, so a bare file name needs "." here.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = io.openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::size_t removed = removeAbandonedTemporaries(io, fd);
    static_cast<void>(io.close(fd));
    return removed;
}

int keepOwnerAndMode(Io& io, int fd, const struct stat& old, int createdMode) {
    // Most files replaced are the writer's own already: no call for those. Looked up once, as
    // this program never changes its user.
    static const uid_t user = ::geteuid();
    static const gid_t group = ::getegid();
    if (old.st_uid != user || old.st_gid != group) {
        if (io.fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (errno != EPERM) return errno;
            // An ordinary user may not give a file away but may pass it to a group of their own,
            // so the group is tried alone; -1 leaves the owner unchanged. A second EPERM is
            // accepted.
            if (io.fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
                return errno;
        }
    }
    // Drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
    const mode_t mode = old.st_mode & 0777;
    if (createdMode >= 0 && static_cast<mode_t>(createdMode) == mode) return 0;
    return io.fchmod(fd, mode) == 0 ? 0 : errno;
}

// With the signal ignored, for the whole process, a write past the file size limit fails with
// EFBIG instead of ending the program, and the write loops return that error.
void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vct
