// An archive opened for reading: recognition, then its directory.
#pragma once

#include <cstdint>
#include <string>

#include "directory.h"
#include "io.h"

namespace vct {

class ArchiveFile {
public:
    explicit ArchiveFile(Io& io) : io_(io) {}
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // 0, or the errno value of the failure.
    int open(const std::string& path);
    // Reads the four leading bytes; false when they match no kind. 0 or errno in `error`.
    bool recognise(int& error);
    // Reads the rest of the header and the directory. 0 or errno.
    int readDirectory(Directory& directory);
    void close();

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    std::size_t kind() const { return kind_; }

    // Whether [offset, offset + size) lies inside the file; sizes of 0 or less always fit.
    bool holds(std::int32_t offset, std::int32_t size) const;

private:
    Io& io_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::size_t kind_ = 0;
};

// Reads up to `count` bytes at `offset`, retrying short reads until the end of the file.
// Returns the bytes read, or -1 with errno set.
ssize_t readFully(Io& io, int fd, void* buffer, std::size_t count, off_t offset);

}  // namespace vct
