#include "vct/member_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "vct/archive_file.h"

namespace vct {

namespace {

constexpr std::size_t BufferSize = 1 << 20;
constexpr int CreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

}  // namespace

int writeAll(Io& io, int fd, const std::uint8_t* p, std::size_t count) {
    while (count > 0) {
        const ssize_t w = io.write(fd, p, count);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return ENOSPC;
        p += w;
        count -= static_cast<std::size_t>(w);
    }
    return 0;
}

int createTemporaryBeside(Io& io, const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = dir + ".quillmere-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++) + ".tmp";
        const int fd = io.open(temporary.c_str(), CreateFlags, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

MemberWriter::MemberWriter(Io& io)
    : io_(io), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)) {}

WriteOutcome MemberWriter::copy(int archiveFd, std::int64_t offset, std::int64_t size, int outFd) {
    std::int64_t remaining = std::max<std::int64_t>(size, 0);
    while (remaining > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, BufferSize));
        const ssize_t got = readFully(io_, archiveFd, buffer_.get(), want, offset);
        if (got < 0) return {WriteStatus::ReadFailed, errno};
        if (got == 0) return {WriteStatus::ShortRead, 0};
        if (int e = writeAll(io_, outFd, buffer_.get(), static_cast<std::size_t>(got)))
            return {WriteStatus::WriteFailed, e};
        offset += got;
        remaining -= got;
    }
    return {};
}

// Swapping the finished file in and then removing the old one, rather than renaming over it,
// spares ext4's flush of a file renamed over another (auto_da_alloc), which made writing over
// an existing tree four times slower than tar. 0, or the errno value. `oldKept` is set when
// the old entry could not be swapped back and now lives under the temporary name.
int MemberWriter::replace(const std::string& temporary, const std::string& path, bool& oldKept) {
    if (io_.exchange(temporary.c_str(), path.c_str()) != 0)
        return io_.rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (io_.unlink(temporary.c_str()) == 0) return 0;
    // What was swapped out is a directory: put it back, as a plain rename would have refused.
    const int e = errno;
    oldKept = io_.exchange(temporary.c_str(), path.c_str()) != 0;
    return e;
}

WriteOutcome MemberWriter::write(const std::string& path, int archiveFd, std::int64_t offset,
                                 std::int64_t size, bool keepExisting) {
    std::string temporary;
    int fd = io_.open(path.c_str(), CreateFlags, 0666);
    if (fd < 0) {
        if (errno != EEXIST) return {WriteStatus::CreateFailed, errno};
        if (keepExisting) return {WriteStatus::Skipped, 0};
        fd = createTemporaryBeside(io_, path, temporary);
        if (fd < 0) return {WriteStatus::CreateFailed, errno};
    }
    const std::string& written = temporary.empty() ? path : temporary;
    WriteOutcome outcome = copy(archiveFd, offset, size, fd);
    if (io_.close(fd) != 0 && outcome.status == WriteStatus::Written)
        outcome = {WriteStatus::WriteFailed, errno};
    bool oldKept = false;
    if (outcome.status == WriteStatus::Written && !temporary.empty())
        if (const int e = replace(temporary, path, oldKept))
            outcome = {WriteStatus::CreateFailed, e};
    // Never remove what may be the old entry: a failure must not destroy it.
    if (outcome.status != WriteStatus::Written && !oldKept) io_.unlink(written.c_str());
    return outcome;
}

}  // namespace vct
