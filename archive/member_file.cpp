#include "vct/member_file.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>

namespace vct {

namespace {

constexpr std::size_t BufferSize = 1 << 20;

}  // namespace

MemberFileWriter::MemberFileWriter(Io& io)
    : io_(io), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)) {}

WriteOutcome MemberFileWriter::copy(int archiveFd, std::int64_t offset, std::int64_t size,
                                    int outFd) {
    std::int64_t remaining = std::max<std::int64_t>(size, 0);
    while (remaining > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, BufferSize));
        std::size_t got = 0;
        if (const int e = readFully(io_, archiveFd, buffer_.get(), want, offset, got))
            return {WriteStatus::ReadFailed, e};
        if (got == 0) return {WriteStatus::ShortRead, 0};
        if (const int e = writeAll(io_, outFd, buffer_.get(), got))
            return {WriteStatus::WriteFailed, e};
        offset += static_cast<std::int64_t>(got);
        remaining -= static_cast<std::int64_t>(got);
    }
    return {};
}

// Swapping the finished file in and then removing the old one, rather than renaming over it,
// spares ext4's flush of a file renamed over another (auto_da_alloc), which made writing over
// an existing tree four times slower than tar. 0, or the errno value. `oldKept` is set when
// the old entry could not be swapped back and now lives under the temporary name.
int MemberFileWriter::replace(const std::string& temporary, const std::string& path,
                              bool& oldKept) {
    if (io_.exchange(temporary.c_str(), path.c_str()) != 0)
        return io_.rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (io_.unlink(temporary.c_str()) == 0) return 0;
    // What was swapped out is a directory: put it back, as a plain rename would have refused.
    const int e = errno;
    oldKept = io_.exchange(temporary.c_str(), path.c_str()) != 0;
    return e;
}

WriteOutcome MemberFileWriter::write(const std::string& path, int archiveFd, std::int64_t offset,
                                     std::int64_t size, bool keepExisting) {
    std::string temporary;
    int fd = io_.open(path.c_str(), CreateNewFlags, 0666);
    if (fd < 0) {
        if (errno != EEXIST) return {WriteStatus::CreateFailed, errno};
        if (keepExisting) return {WriteStatus::Skipped, 0};
        if (const int e = createTemporaryBeside(io_, path, temporary, fd))
            return {WriteStatus::CreateFailed, e};
    }
    const std::string& written = temporary.empty() ? path : temporary;
    WriteOutcome outcome = copy(archiveFd, offset, size, fd);
    if (io_.close(fd) != 0 && outcome.status == WriteStatus::Written)
        outcome = {WriteStatus::WriteFailed, errno};
    bool oldKept = false;
    if (outcome.status == WriteStatus::Written && !temporary.empty())
        if (const int e = replace(temporary, path, oldKept))
            outcome = {WriteStatus::ReplaceFailed, e};
    // Never remove what may be the old entry: a failure must not destroy it. Removing the
    // unfinished file is best effort; the failure that ended the member is what is reported.
    if (outcome.status != WriteStatus::Written && !oldKept)
        static_cast<void>(io_.unlink(written.c_str()));
    return outcome;
}

}  // namespace vct
