// An archive opened for reading: recognition, then its directory.
#pragma once

#include <cstdint>
#include <string>

#include "vct/directory.h"
#include "vct/io.h"
#include "vct/problem.h"

namespace vct {

// The system's text for an errno value.
std::string errorText(int error);

// Whether an open of `path` that failed with `error` met a socket, which no open can take: the
// system's ENXIO would say "No such device or address".
[[nodiscard]] bool isSocket(Io& io, const std::string& path, int error);

// Why an archive could not be opened or read: the system's reason (ReadFailed, with its errno), or
// a path that names a FIFO, a device or a socket (NotRegularArchive), which a reader that seeks
// cannot take for an archive.
struct FileError {
    Problem problem = Problem::None;
    int error = 0;  // errno, for ReadFailed

    FileError() = default;
    // From an errno value; 0 is no failure.
    static FileError system(int error) {
        return error ? FileError{Problem::ReadFailed, error} : FileError{};
    }
    explicit operator bool() const { return problem != Problem::None; }

private:
    FileError(Problem problem, int error) : problem(problem), error(error) {}
    friend class ArchiveFile;
};
// The system's reason, or "not a regular file" in English or as `translate` gives it.
std::string describe(const FileError& error, Translate translate = nullptr);

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes; sizes of 0 or less always
// fit.
[[nodiscard]] bool fits(std::uint64_t fileSize, std::int32_t offset, std::int32_t size);

class ArchiveFile {
public:
    explicit ArchiveFile(Io& io) : io_(io) {}
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens `path`, refusing what is neither a regular file nor a directory (a directory fails at
    // its first read, with the system's own reason).
    [[nodiscard]] FileError open(const std::string& path);
    // The next steps return 0, or the errno value of their failure.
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
    FileError error;          // a failed open or read
    bool recognised = false;  // false, with no error, when the leading bytes match no kind
    Directory directory;
    std::uint64_t fileSize = 0;
};
[[nodiscard]] DirectoryReadResult readArchiveDirectory(const std::string& path, Io& io);

}  // namespace vct
