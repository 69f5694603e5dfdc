#include "vct/archive_file.h"

#include <errno.h>
#include <fcntl.h>

#include <array>
#include <vector>

namespace vct {

ssize_t readFully(Io& io, int fd, void* buffer, std::size_t count, off_t offset) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t r = io.pread(fd, p + done, count - done, offset + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

int ArchiveFile::open(const std::string& path) {
    close();
    // O_NONBLOCK keeps a FIFO named by mistake from hanging the open; reads then fail.
    fd_ = io_.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return errno;
    struct stat st {};
    if (io_.fstat(fd_, &st) != 0) {
        const int e = errno;
        close();
        return e;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

bool ArchiveFile::recognise(int& error) {
    std::array<std::uint8_t, SignatureLength> leading{};
    const ssize_t got = readFully(io_, fd_, leading.data(), leading.size(), 0);
    error = got < 0 ? errno : 0;
    if (got < 0) return false;
    const auto row = vct::recognise(std::span(leading.data(), static_cast<std::size_t>(got)));
    if (row) kind_ = *row;
    return row.has_value();
}

int ArchiveFile::readDirectory(Directory& directory) {
    const std::size_t header = HeaderSizes[kind_];
    std::vector<std::uint8_t> bytes(header - SignatureLength + MaxEntries * DirEntrySize);
    const ssize_t got = readFully(io_, fd_, bytes.data(), bytes.size(), SignatureLength);
    if (got < 0) return errno;
    directory = parseDirectory(std::span(bytes.data(), static_cast<std::size_t>(got)), header);
    return 0;
}

ArchiveDirectory readArchiveDirectory(const std::string& path, Io& io) {
    ArchiveDirectory result;
    ArchiveFile file(io);
    result.error = file.open(path);
    if (!result.error) result.recognised = file.recognise(result.error);
    if (result.recognised) result.error = file.readDirectory(result.directory);
    result.fileSize = file.size();
    return result;
}

void ArchiveFile::close() {
    if (fd_ >= 0) io_.close(fd_);
    fd_ = -1;
}

bool fits(std::uint64_t fileSize, std::int32_t offset, std::int32_t size) {
    if (size <= 0) return true;
    if (offset < 0) return false;
    return static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) <= fileSize;
}

}  // namespace vct
