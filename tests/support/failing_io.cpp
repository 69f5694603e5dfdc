/*
 * Passes file calls on to the base Io, apart from the one its Fault picks, which reports failure
 * or is cut short. opened() enters a descriptor in outputs_, allowed() decides how much of a write
 * goes through, wrote() adds up what did, and close() drops the entry. mutex_ is held for this
 * bookkeeping, not over the system calls. The second class instead runs a given change once, just
 * before the first swap or rename.
 */
#include "support/failing_io.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vct::testing {

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.what;
}

int FailingIo::opened(int fd, int flags) {
    const std::lock_guard lock(mutex_);
    // A failed open takes no number. O_RDWR does not share O_WRONLY's bit, so a descriptor opened
    // that way is no output. With `outputData` set, the index stays Unknown until a write's bytes
    // settle it.
    if (fd >= 0 && (flags & O_WRONLY)) outputs_[fd] = {outputData.empty() ? opened_++ : Unknown, 0};
    return fd;
}

bool FailingIo::isOutput(int fd) {
    const std::lock_guard lock(mutex_);
    return outputs_.contains(fd);
}

int FailingIo::open(const char* path, int flags, mode_t mode) {
    return opened(Io::open(path, flags, mode), flags);
}

int FailingIo::openat(int dirFd, const char* name, int flags, mode_t mode) {
    // O_TMPFILE contains O_DIRECTORY's bits, so a test for any common bit would also refuse plain
    // directory opens.
    if (!unnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return opened(Io::openat(dirFd, name, flags, mode), flags);
}

ssize_t FailingIo::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    if (armed && fault_.kind == FaultKind::Read && !isOutput(fd)) {
        // With readFrom_ 100 and byte 10, a read of 50 at offset 100 is cut to 10 bytes, and the
        // next one, at 110, fails.
        const auto at = static_cast<off_t>(readFrom_ + fault_.byte);
        if (offset >= at) return fail();
        count = std::min<std::size_t>(count, at - offset);
    }
    return Io::pread(fd, buffer, count, offset);
}

ssize_t FailingIo::allowed(int fd, const void* buffer, std::size_t count) {
    const std::lock_guard lock(mutex_);
    Output& out = outputs_.at(fd);
    // Stops at the first match, so of outputs that begin alike the earlier is taken. Empty
    // contents match nothing, and an output still Unknown is tried again at its next write.
    for (std::size_t i = 0; out.index == Unknown && i < outputData.size(); ++i) {
        const std::size_t n = std::min(count, outputData[i].size());
        if (n > 0 && std::memcmp(buffer, outputData[i].data(), n) == 0) out.index = i;
    }
    const bool writes = fault_.kind == FaultKind::Write || fault_.kind == FaultKind::WriteZero;
    if (!writes || out.index != fault_.output) return static_cast<ssize_t>(count);
    // With byte 10, a first write of 16 is cut to 10 here below; the next one fails, or returns 0
    // for WriteZero.
    if (out.written >= fault_.byte) return fault_.kind == FaultKind::Write ? fail() : 0;
    return static_cast<ssize_t>(std::min(count, fault_.byte - out.written));
}

void FailingIo::wrote(int fd, ssize_t w) {
    const std::lock_guard lock(mutex_);
    // Counts what the system took, which may be less than allowed() granted, so the fault stays at
    // its exact byte.
    if (w > 0) outputs_.at(fd).written += static_cast<std::size_t>(w);
}

ssize_t FailingIo::write(int fd, const void* buffer, std::size_t count) {
    const ssize_t n = allowed(fd, buffer, count);
    if (n <= 0) return n;
    const ssize_t w = Io::write(fd, buffer, static_cast<std::size_t>(n));
    wrote(fd, w);
    return w;
}

ssize_t FailingIo::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    const ssize_t n = allowed(fd, buffer, count);
    if (n <= 0) return n;
    const ssize_t w = Io::pwrite(fd, buffer, static_cast<std::size_t>(n), offset);
    wrote(fd, w);
    return w;
}

int FailingIo::close(int fd) {
    bool fails = false;
    {
        const std::lock_guard lock(mutex_);
        const auto out = outputs_.find(fd);
        fails = fault_.kind == FaultKind::Close && out != outputs_.end() &&
                out->second.index == fault_.output;
        // Erased before the descriptor is closed: afterwards another thread's open may get the
        // same number, and its new entry would be lost.
        if (out != outputs_.end()) outputs_.erase(out);
    }
    // The descriptor is closed even when a failure is reported, so none leaks.
    const int r = Io::close(fd);
    return fails ? fail() : r;
}

int FailingIo::exchange(const char* a, const char* b) {
    return fault_.kind == FaultKind::Replace ? fail() : Io::exchange(a, b);
}

int FailingIo::rename(const char* from, const char* to) {
    return fault_.kind == FaultKind::Replace ? fail() : Io::rename(from, to);
}

int FailingIo::renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    // A rename that may not replace anything is how a new file is named, not a replacement.
    const bool replacing = !(flags & RENAME_NOREPLACE);
    if (fault_.kind == FaultKind::Replace && replacing) return fail();
    return Io::renameat2(fromDir, from, toDir, to, flags);
}

bool FailingIo::unlinkFails() {
    const std::lock_guard lock(mutex_);
    // The count moves only under UnlinkOld; the first removal fails and later ones go through.
    return fault_.kind == FaultKind::UnlinkOld && unlinks_++ == 0;
}

int FailingIo::unlink(const char* path) {
    return unlinkFails() ? fail() : Io::unlink(path);
}

int FailingIo::unlinkat(int dirFd, const char* name, int flags) {
    return unlinkFails() ? fail() : Io::unlinkat(dirFd, name, flags);
}

int FailingIo::fail() const {
    errno = fault_.error;
    return -1;
}

void ChangesAtTheSwap::changeOnce() {
    std::function<void()> change;
    {
        const std::lock_guard lock(mutex_);
        // Taken out under the lock, so one thread alone gets it, but run after unlocking, so it
        // may itself call this object.
        change = std::exchange(change_, {});
    }
    if (change) change();
}

int ChangesAtTheSwap::exchange(const char* a, const char* b) {
    changeOnce();
    if (!canSwap_) return errno = EINVAL, -1;
    const int r = Io::exchange(a, b);
    // exchange(true) returns the earlier value, so only the first successful swap sweeps.
    if (r == 0 && !swapped.exchange(true) && sweepAfterTheSwap) {
        const int e = errno;
        static_cast<void>(removeAbandonedTemporariesBeside(Io::system(), b));
        errno = e;
    }
    return r;
}

int ChangesAtTheSwap::rename(const char* from, const char* to) {
    changeOnce();
    return Io::rename(from, to);
}

int ChangesAtTheSwap::renameat2(int fromDir, const char* from, int toDir, const char* to,
                                unsigned flags) {
    changeOnce();
    return Io::renameat2(fromDir, from, toDir, to, flags);
}

}  // namespace vct::testing
