// An archive opened for reading: recognition, then its directory.
#pragma once

#include <cstdint>
#include <string>

#include "vct/directory.h"
#include "vct/io.h"

namespace vct {

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes; sizes of 0 or less always
// fit.
bool fits(std::uint64_t fileSize, std::int32_t offset, std::int32_t size);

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

    bool holds(std::int32_t offset, std::int32_t size) const { return fits(size_, offset, size); }

private:
    Io& io_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::size_t kind_ = 0;
};

// An archive's directory read in one go, for readers that show nothing between the steps.
struct ArchiveDirectory {
    int error = 0;            // errno of a failed open or read
    bool recognised = false;  // false, with no error, when the leading bytes match no kind
    Directory directory;
    std::uint64_t fileSize = 0;
};
ArchiveDirectory readArchiveDirectory(const std::string& path, Io& io);

// Reads up to `count` bytes at `offset`, retrying short reads until the end of the file.
// Returns the bytes read, or -1 with errno set.
ssize_t readFully(Io& io, int fd, void* buffer, std::size_t count, off_t offset);

}  // namespace vct
