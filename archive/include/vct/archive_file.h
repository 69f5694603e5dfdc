// An archive opened for reading: recognition, then its directory.
#pragma once

#include <cstdint>
#include <string>

#include "vct/directory.h"
#include "vct/io.h"

namespace vct {

// What open() gives for a path that names something other than a regular file or a directory (a
// FIFO, a device, a socket), which a reader that seeks cannot take for an archive. It lies beyond
// every errno value.
constexpr int NotRegularFile = 0x10000;

// The system's text for an errno value; "not a regular file" for NotRegularFile.
std::string errorText(int error);

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes; sizes of 0 or less always
// fit.
[[nodiscard]] bool fits(std::uint64_t fileSize, std::int32_t offset, std::int32_t size);

class ArchiveFile {
public:
    explicit ArchiveFile(Io& io) : io_(io) {}
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Each step returns 0, or the errno value of its failure (or NotRegularFile).
    [[nodiscard]] int open(const std::string& path);
    // Reads the four leading bytes; `recognised` is false when they match no kind.
    [[nodiscard]] int recognise(bool& recognised);
    // Reads the rest of the header and the directory.
    [[nodiscard]] int readDirectory(Directory& directory);
    void close();

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    std::size_t kind() const { return kind_; }

private:
    Io& io_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::size_t kind_ = 0;
};

// What reading an archive's directory in one go gave, for readers that show nothing between the
// steps.
struct DirectoryReadResult {
    int error = 0;            // errno of a failed open or read
    bool recognised = false;  // false, with no error, when the leading bytes match no kind
    Directory directory;
    std::uint64_t fileSize = 0;
};
[[nodiscard]] DirectoryReadResult readArchiveDirectory(const std::string& path, Io& io);

}  // namespace vct
