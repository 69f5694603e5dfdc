#include "member_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "vct/names.h"

namespace vct {

namespace {

constexpr std::size_t BufferSize = 1 << 20;
// Small members lie side by side in most archives: one read of this much serves the next ones
// too, which spares a system call per member when there are thousands of tiny ones.
constexpr std::size_t ReadAhead = 64 << 10;

// An unnamed file can only be named through AT_EMPTY_PATH (which older kernels allow only with
// CAP_DAC_READ_SEARCH) or through its /proc/self/fd link; without /proc, temporary names it is.
bool canNameUnnamedFiles() {
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc;
}

std::atomic<bool> emptyPathRefused{false};

}  // namespace

int PendingFile::create(int dirFd, bool tryUnnamed) {
    discard();
    dirFd_ = temporaryDirFd_ = dirFd;
    if (tryUnnamed && canNameUnnamedFiles()) {
        fd_ = io_.openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) return 0;
        // Whatever the refusal (EOPNOTSUPP from a file system without O_TMPFILE, EISDIR from
        // a kernel without it, EPERM from a removed directory), a named file tells what is
        // possible, with the error an ordinary create meets.
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = temporaryName();
        fd_ = io_.openat(dirFd, candidate.c_str(), CreateNewFlags, 0666);
        if (fd_ < 0 && errno == EEXIST) continue;
        if (fd_ < 0) return errno;
        if (lockTemporary(io_, fd_, true) == 0) {
            temporary_ = candidate;
            return 0;
        }
        static_cast<void>(closeFile());  // a sweep got to it first and removes it
    }
    return EEXIST;
}

// The file an exchange swaps out keeps its owner, group and mode; the new one takes them over.
// `existing` tells whether anything stands at `name`.
int PendingFile::keepPermissionsOf(const std::string& name, bool& existing,
                                   const struct stat* known, int createdMode) {
    struct stat st {};
    if (known) st = *known;
    existing = known || io_.fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existing) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return 0;
    return keepOwnerAndMode(io_, fd_, st, createdMode);
}

int PendingFile::linkAs(int dirFd, const std::string& name) {
    const bool tryEmptyPath = !emptyPathRefused.load(std::memory_order_relaxed);
    if (tryEmptyPath) {
        if (io_.linkat(fd_, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return errno;
    }
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    if (io_.linkat(AT_FDCWD, link, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    if (tryEmptyPath) emptyPathRefused.store(true, std::memory_order_relaxed);
    return 0;
}

int PendingFile::closeFile() {
    const int fd = std::exchange(fd_, -1);
    return io_.close(fd) == 0 ? 0 : errno;
}

// The file was open until it had its name, so that its lock kept it from sweeps while it was a
// temporary. Named, but its last bytes may be lost, it must not stand as the member.
WriteOutcome PendingFile::closeNamed(const std::string& name) {
    if (const int e = closeFile()) {
        static_cast<void>(io_.unlinkat(dirFd_, name.c_str(), 0));
        return {WriteStatus::WriteFailed, e};
    }
    return {};
}

// Swapping the finished file in and then removing the old one, rather than renaming over it,
// spares ext4's flush of a file renamed over another (auto_da_alloc), which made writing over
// an existing tree four times slower than tar.
WriteOutcome PendingFile::replace(const std::string& name, OldFileRemover* later) {
    const char* temporary = temporary_.c_str();
    if (io_.renameat2(temporaryDirFd_, temporary, dirFd_, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (io_.renameat2(temporaryDirFd_, temporary, dirFd_, name.c_str(), 0) != 0)
            return {WriteStatus::ReplaceFailed, errno};
        temporary_.clear();
        return closeNamed(name);
    }
    // The old file is under the temporary name now, unlocked: a sweep may remove it first.
    if (const int e = closeFile()) {
        oldUnderTemporary_ = !swapBack(name);
        return {WriteStatus::WriteFailed, e};
    }
    // A directory at the name was refused before the exchange.
    if (later && later->remove(temporaryDirFd_, temporary_)) {
        temporary_.clear();
        return {};
    }
    if (io_.unlinkat(temporaryDirFd_, temporary, 0) == 0 || errno == ENOENT) {
        temporary_.clear();
        return {};
    }
    // What was swapped out is a directory after all: put it back, as a rename would refuse.
    const int e = errno;
    oldUnderTemporary_ = !swapBack(name);
    return {WriteStatus::ReplaceFailed, e};
}

bool PendingFile::swapBack(const std::string& name) {
    return io_.renameat2(temporaryDirFd_, temporary_.c_str(), dirFd_, name.c_str(),
                         RENAME_EXCHANGE) == 0;
}

WriteOutcome PendingFile::publish(const std::string& name, OldFileRemover* later,
                                  const std::function<bool()>& keepWhatStands,
                                  TemporaryPlace* where) {
    if (unnamed()) {
        const int e = linkAs(dirFd_, name);
        if (e == 0) return closeNamed(name);
        if (e != EEXIST) return {WriteStatus::CreateFailed, e};
    }
    if (!ready_)
        if (const WriteOutcome r = readyToReplace(name, nullptr, -1, where);
            r.status != WriteStatus::Written)
            return r;
    if (!existing_) {
        // EEXIST: it appeared meanwhile; EINVAL: a file system without RENAME_NOREPLACE.
        if (io_.renameat2(temporaryDirFd_, temporary_.c_str(), dirFd_, name.c_str(),
                          RENAME_NOREPLACE) == 0) {
            temporary_.clear();
            return closeNamed(name);
        }
        if (errno != EEXIST && errno != EINVAL) return {WriteStatus::CreateFailed, errno};
    }
    if (keepWhatStands && keepWhatStands()) return {WriteStatus::Skipped, 0};
    return replace(name, later);
}

WriteOutcome PendingFile::publishBeside(const std::string& name, std::string& used) {
    for (unsigned n = 2; n < 10000; ++n) {
        used = besideName(name, n);
        int e = 0;
        if (unnamed()) {
            e = linkAs(dirFd_, used);
        } else if (io_.renameat2(temporaryDirFd_, temporary_.c_str(), dirFd_, used.c_str(),
                                 RENAME_NOREPLACE) == 0) {
            temporary_.clear();
        } else if ((e = errno) == EINVAL) {
            // A file system without RENAME_NOREPLACE: a hard link is exclusive too.
            e = io_.linkat(temporaryDirFd_, temporary_.c_str(), dirFd_, used.c_str(), 0) == 0
                    ? 0
                    : errno;
            if (e == 0) {
                static_cast<void>(io_.unlinkat(temporaryDirFd_, temporary_.c_str(), 0));
                temporary_.clear();
            }
        }
        if (e == 0) return closeNamed(used);
        if (e != EEXIST) return {WriteStatus::CreateFailed, e};
    }
    return {WriteStatus::CreateFailed, EEXIST};
}

// Never removes what may be the old entry: a failure must not destroy it. Removing the
// unfinished file is best effort; the failure that ended the member is what is reported.
WriteOutcome PendingFile::prepare(const std::string& name, int createdMode, TemporaryPlace* where) {
    struct stat st {};
    if (!unnamed() || io_.fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return readyToReplace(name, &st, createdMode, where);
}

WriteOutcome PendingFile::readyToReplace(const std::string& name, const struct stat* known,
                                         int createdMode, TemporaryPlace* where) {
    if (const int e = keepPermissionsOf(name, existing_, known, createdMode))
        return {e == EISDIR ? WriteStatus::ReplaceFailed : WriteStatus::WriteFailed, e};
    if (where && temporary_.empty())
        if (const int dir = where->directory(); dir >= 0) temporaryDirFd_ = dir;
    // Locked before it has a name, an unnamed file cannot have been opened by a sweep.
    if (temporary_.empty()) static_cast<void>(lockTemporary(io_, fd_, false));
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
        const std::string candidate = temporaryName();
        const int e = linkAs(temporaryDirFd_, candidate);
        if (e == 0) temporary_ = candidate;
        if (e != 0 && e != EEXIST) return {WriteStatus::CreateFailed, e};
    }
    if (temporary_.empty()) return {WriteStatus::CreateFailed, EEXIST};
    ready_ = true;
    return {};
}

void PendingFile::discard() {
    if (fd_ >= 0) static_cast<void>(closeFile());
    if (!temporary_.empty() && !oldUnderTemporary_)
        static_cast<void>(io_.unlinkat(temporaryDirFd_, temporary_.c_str(), 0));
    temporary_.clear();
    temporaryDirFd_ = dirFd_;
    oldUnderTemporary_ = false;
    ready_ = existing_ = false;
}

MemberFileWriter::MemberFileWriter(Io& io)
    : io_(io), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)) {}

WriteOutcome MemberFileWriter::copy(int archiveFd, std::int64_t offset, std::int64_t size,
                                    int outFd, std::int64_t outOffset) {
    ahead_ = {};
    std::int64_t remaining = std::max<std::int64_t>(size, 0);
    while (remaining > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, BufferSize));
        std::size_t got = 0;
        if (const int e = readFully(io_, archiveFd, buffer_.get(), want, offset, got))
            return {WriteStatus::ReadFailed, e};
        if (got == 0) return {WriteStatus::ShortRead, 0};
        if (const int e = writeAllAt(io_, outFd, buffer_.get(), got, outOffset))
            return {WriteStatus::WriteFailed, e};
        offset += static_cast<std::int64_t>(got);
        outOffset += static_cast<std::int64_t>(got);
        remaining -= static_cast<std::int64_t>(got);
    }
    return {};
}

void reserveSpace(Io& io, int fd, std::int64_t size) {
    if (size > static_cast<std::int64_t>(ReadAhead))
        static_cast<void>(io.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size));
}

std::string besideName(const std::string& name, unsigned n) {
    const auto dot = name.rfind('.');
    const auto stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stemEnd) + " (" + std::to_string(n) + ")" + name.substr(stemEnd);
}

bool keptAsItStands(Io& io, int dirFd, const std::string& name) {
    struct stat st {};
    return io.fstatat(dirFd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

WriteOutcome MemberFileWriter::write(int dirFd, const std::string& name, int archiveFd,
                                     std::int64_t offset, std::int64_t size, bool keepExisting) {
    if (keepExisting && keptAsItStands(io_, dirFd, name)) return {WriteStatus::Skipped, 0};
    PendingFile file(io_);
    const WriteOutcome filled = fill(file, dirFd, archiveFd, offset, size);
    return filled.status == WriteStatus::Written ? file.publish(name) : filled;
}

WriteOutcome MemberFileWriter::fill(PendingFile& file, int dirFd, int archiveFd,
                                    std::int64_t offset, std::int64_t size) {
    if (const int e = file.create(dirFd, dirFd != namedOnlyDir_))
        return {WriteStatus::CreateFailed, e};
    if (!file.unnamed()) namedOnlyDir_ = dirFd;
    if (const std::uint8_t* bytes = readAhead(archiveFd, offset, size)) {
        if (const int e = writeAllAt(io_, file.fd(), bytes, static_cast<std::size_t>(size), 0))
            return {WriteStatus::WriteFailed, e};
        return {};
    }
    reserveSpace(io_, file.fd(), size);
    return copy(archiveFd, offset, size, file.fd());
}

// The member's bytes from what an earlier read brought in, or from one read that also brings in
// what follows; null when it is not small or that read falls short, and copy() reads it exactly
// (and meets a failure the way it would without reading ahead).
const std::uint8_t* MemberFileWriter::readAhead(int archiveFd, std::int64_t offset,
                                                std::int64_t size) {
    if (size <= 0 || size > static_cast<std::int64_t>(ReadAhead)) return nullptr;
    const bool held = ahead_.fd == archiveFd && offset >= ahead_.offset &&
                      offset + size <= ahead_.offset + ahead_.length;
    if (!held) {
        const ssize_t got = io_.pread(archiveFd, buffer_.get(), ReadAhead, offset);
        ahead_ = {};
        if (got < size) return nullptr;
        ahead_ = {archiveFd, offset, got};
    }
    return buffer_.get() + (offset - ahead_.offset);
}

}  // namespace vct
