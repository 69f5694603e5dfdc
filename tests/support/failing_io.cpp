#include "support/failing_io.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>

namespace vct::testing {

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.what;
}

int FailingIo::opened(int fd, int flags) {
    if (fd >= 0 && (flags & O_WRONLY)) outputs_[fd] = {opened_++, 0};
    return fd;
}

int FailingIo::open(const char* path, int flags, mode_t mode) {
    return opened(Io::open(path, flags, mode), flags);
}

int FailingIo::openat(int dirFd, const char* name, int flags, mode_t mode) {
    if (!unnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return opened(Io::openat(dirFd, name, flags, mode), flags);
}

ssize_t FailingIo::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    if (armed && fault_.kind == FaultKind::Read && !outputs_.count(fd)) {
        const auto at = static_cast<off_t>(readFrom_ + fault_.byte);
        if (offset >= at) return fail();
        count = std::min<std::size_t>(count, at - offset);
    }
    return Io::pread(fd, buffer, count, offset);
}

ssize_t FailingIo::allowed(int fd, std::size_t count) {
    const Output& out = outputs_.at(fd);
    const bool writes = fault_.kind == FaultKind::Write || fault_.kind == FaultKind::WriteZero;
    if (!writes || out.index != fault_.output) return static_cast<ssize_t>(count);
    if (out.written >= fault_.byte) return fault_.kind == FaultKind::Write ? fail() : 0;
    return static_cast<ssize_t>(std::min(count, fault_.byte - out.written));
}

ssize_t FailingIo::write(int fd, const void* buffer, std::size_t count) {
    const ssize_t n = allowed(fd, count);
    if (n <= 0) return n;
    const ssize_t w = Io::write(fd, buffer, static_cast<std::size_t>(n));
    if (w > 0) outputs_.at(fd).written += static_cast<std::size_t>(w);
    return w;
}

ssize_t FailingIo::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    const ssize_t n = allowed(fd, count);
    if (n <= 0) return n;
    const ssize_t w = Io::pwrite(fd, buffer, static_cast<std::size_t>(n), offset);
    if (w > 0) outputs_.at(fd).written += static_cast<std::size_t>(w);
    return w;
}

int FailingIo::close(int fd) {
    const auto out = outputs_.find(fd);
    const bool fails = fault_.kind == FaultKind::Close && out != outputs_.end() &&
                       out->second.index == fault_.output;
    if (out != outputs_.end()) outputs_.erase(out);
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

int FailingIo::unlink(const char* path) {
    if (fault_.kind == FaultKind::UnlinkOld && unlinks_++ == 0) return fail();
    return Io::unlink(path);
}

int FailingIo::unlinkat(int dirFd, const char* name, int flags) {
    if (fault_.kind == FaultKind::UnlinkOld && unlinks_++ == 0) return fail();
    return Io::unlinkat(dirFd, name, flags);
}

int FailingIo::fail() const {
    errno = fault_.error;
    return -1;
}

}  // namespace vct::testing
