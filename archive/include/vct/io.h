// The file-system calls the core makes, behind one seam so that tests can make them fail, and the
// few helpers built on them.
//
// Every fallible call of the core that can only fail the way the system does returns 0 or the
// errno value of its failure, and hands back anything else through its reference parameters.
// Calls that can fail for reasons of their own return a result struct whose `error` field holds
// the errno value in the same way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vct {

// Every call returns what its POSIX namesake returns and sets errno the same way.
class Io {
public:
    virtual ~Io() = default;
    [[nodiscard]] virtual int open(const char* path, int flags, mode_t mode = 0);
    [[nodiscard]] virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
    [[nodiscard]] virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    [[nodiscard]] virtual int close(int fd);
    [[nodiscard]] virtual int fstat(int fd, struct stat* st);
    [[nodiscard]] virtual int stat(const char* path, struct stat* st);
    [[nodiscard]] virtual int mkdir(const char* path, mode_t mode);
    [[nodiscard]] virtual int rename(const char* from, const char* to);
    [[nodiscard]] virtual int exchange(const char* a, const char* b);  // renameat2, RENAME_EXCHANGE
    [[nodiscard]] virtual int unlink(const char* path);
    // Relative to a directory's descriptor, so that what the directory's name points to later
    // does not matter.
    [[nodiscard]] virtual int openat(int dirFd, const char* name, int flags, mode_t mode = 0);
    [[nodiscard]] virtual ssize_t pwrite(int fd, const void* buffer, std::size_t count,
                                         off_t offset);
    [[nodiscard]] virtual int fstatat(int dirFd, const char* name, struct stat* st, int flags);
    [[nodiscard]] virtual int fchmod(int fd, mode_t mode);
    [[nodiscard]] virtual int fchown(int fd, uid_t owner, gid_t group);
    [[nodiscard]] virtual int mkdirat(int dirFd, const char* name, mode_t mode);
    [[nodiscard]] virtual int linkat(int fromDir, const char* from, int toDir, const char* to,
                                     int flags);
    [[nodiscard]] virtual int renameat2(int fromDir, const char* from, int toDir, const char* to,
                                        unsigned flags);
    [[nodiscard]] virtual int unlinkat(int dirFd, const char* name, int flags);
    [[nodiscard]] virtual int flock(int fd, int operation);
    [[nodiscard]] virtual int fallocate(int fd, int mode, off_t offset, off_t length);
    [[nodiscard]] virtual int ftruncate(int fd, off_t length);

    static Io& system();
};

// Creates a file for writing, never opening one that is there already.
constexpr int CreateNewFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

// Reads up to `count` bytes at `offset` into `buffer`, retrying short reads until the end of the
// file; `got` is how many were read. 0, or the errno value.
[[nodiscard]] int readFully(Io& io, int fd, void* buffer, std::size_t count, off_t offset,
                            std::size_t& got);

// Writes all `count` bytes, retrying short writes. 0, or the errno value; a write that makes no
// progress means the disk is full.
[[nodiscard]] int writeAll(Io& io, int fd, const std::uint8_t* p, std::size_t count);
// The same at `offset`, leaving the file position alone, so that several threads can fill one
// file.
[[nodiscard]] int writeAllAt(Io& io, int fd, const std::uint8_t* p, std::size_t count,
                             off_t offset);

// More bytes than any member's file name whose bytes are all ASCII (a stem of 20, ".", 3); one
// with other bytes cannot be taken for a temporary anyway. Removing the temporaries left in an
// output directory must not remove the file of a member named ".qm-1-2.tmp".
constexpr std::size_t TemporaryNameLength = 25;

// A name for a file that is not finished yet, unique within this process, short and
// recognisable (isTemporaryName): ".qm-PID-N.tmp", with N zero-padded to TemporaryNameLength.
std::string temporaryName();

// A temporary is live while a descriptor of its writer holds an exclusive lock (flock) on it. The
// kernel drops the lock when the last such descriptor closes, however the writer ended and in
// whatever PID namespace it ran, so the lock tells what a process id in the name cannot.
// Locks the file open as `fd`: an unnamed one before it gets a temporary name, or one just
// created under a temporary name (`named`). EWOULDBLOCK when a sweep got to that one first and
// removes it: the caller takes another name. Where the file system has no locks, 0: a sweep
// cannot take the lock either and leaves the file alone.
[[nodiscard]] int lockTemporary(Io& io, int fd, bool named);

// Creates a fresh file under a temporary name in the directory of `path`, so that a rename stays
// within one file system, and locks it. Its descriptor goes to `fd` and its name to `temporary`;
// with `lock`, a second descriptor that holds the lock goes there, so that `fd` may be closed (and
// its error seen) before the rename, while the file is still a temporary. 0, or the errno value.
[[nodiscard]] int createTemporaryBeside(Io& io, const std::string& path, std::string& temporary,
                                        int& fd, int* lock = nullptr);

// Removes the temporaries (isTemporaryName) in the directory open as `dirFd` that no live process
// holds, and says how many: those left by a killed run. A directory so named that no live process
// holds (where a pool of writers took temporary names) goes too, with the temporaries in it,
// which are counted.
std::size_t removeAbandonedTemporaries(Io& io, int dirFd);
// The same in the directory that holds `path`.
std::size_t removeAbandonedTemporariesBeside(Io& io, const std::string& path);

// Gives the file open at `fd`, which is to replace the regular file `old`, the owner, group and
// permission bits of `old` (no set-id bit: it must not pass to other bytes). Only root may give a
// file away, and a group only to one its owner is in: what cannot be kept stays the writer's, as
// in a copy. `createdMode`, when known (not -1), is the permission bits the file was created with:
// no call when they are the old file's already. 0, or the errno value.
[[nodiscard]] int keepOwnerAndMode(Io& io, int fd, const struct stat& old, int createdMode = -1);

// Lets a write past the file-size limit fail with EFBIG instead of ending the process.
void ignoreFileSizeSignal();

}  // namespace vct
