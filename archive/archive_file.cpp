/*
 * Opens an archive and reads its signature, then the rest of its header and its directory.
 * readArchiveDirectory runs the steps in order, because readDirectory needs the descriptor from
 * open and the kind that recognise stores. Failures travel as errno values or as a Problem, and
 * describe turns either into text.
 */
#include "vct/archive_file.h"

#include <errno.h>
#include <fcntl.h>

#include <array>
#include <system_error>
#include <vector>

namespace vct {

FileError ArchiveFile::open(const std::string& path) {
    close();
    // O_NONBLOCK keeps a FIFO named by mistake from hanging the open; it is then refused.
    fd_ = io_.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        const int e = errno;
        return isSocket(io_, path, e) ? FileError{Problem::NotRegularArchive, 0}
                                      : FileError::system(e);
    }
    struct stat st {};
    if (io_.fstat(fd_, &st) != 0) {
        // close may change errno, so it is saved first.
        const int e = errno;
        close();
        return FileError::system(e);
    }
    // A directory passes this test; on Linux the first read from it fails with EISDIR, and the
    // caller gets that error.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        close();
        return {Problem::NotRegularArchive, 0};
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return {};
}

int ArchiveFile::recognise(bool& recognised) {
    std::array<std::uint8_t, SignatureLength> leading{};
    std::size_t got = 0;
    recognised = false;
    if (const int e = readFully(io_, fd_, leading.data(), leading.size(), 0, got)) return e;
    const auto row = vct::recognise(std::span(leading.data(), got));
    if (row) kind_ = *row;
    recognised = row.has_value();
    return 0;
}

int ArchiveFile::readDirectory(Directory& directory) {
    const std::size_t header = HeaderSizes[kind_];
    // A file that ends sooner lowers got, and parseDirectory is given only the bytes that arrived.
    std::vector<std::uint8_t> bytes(header - SignatureLength + MaxEntries * DirEntrySize);
    std::size_t got = 0;
    if (const int e = readFully(io_, fd_, bytes.data(), bytes.size(), SignatureLength, got))
        return e;
    directory = parseDirectory(std::span(bytes.data(), got), header);
    return 0;
}

DirectoryReadResult readArchiveDirectory(const std::string& path, Io& io) {
    DirectoryReadResult result;
    ArchiveFile file(io);
    result.error = file.open(path);
    if (!result.error) result.error = FileError::system(file.recognise(result.recognised));
    // recognise clears its flag before it reads, so a failed read skips this step and its error is
    // kept.
    if (result.recognised) result.error = FileError::system(file.readDirectory(result.directory));
    result.fileSize = file.size();
    return result;
}

void ArchiveFile::close() {
    // A descriptor only read from has nothing left to report when it closes.
    if (fd_ >= 0) static_cast<void>(io_.close(fd_));
    fd_ = -1;
}

std::string errorText(int error) {
    return std::system_category().message(error);
}

// Opening a socket fails with ENXIO, but so can opening other special files, so stat has to
// confirm it.
bool isSocket(Io& io, const std::string& path, int error) {
    struct stat st {};
    return error == ENXIO && io.stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string describe(const FileError& e, Translate translate) {
    if (e.problem == Problem::ReadFailed) return errorText(e.error);
    return inLanguage(translate, textOf(e.problem));
}

bool fits(std::uint64_t fileSize, std::int32_t offset, std::int32_t size) {
    if (size <= 0) return true;
    if (offset < 0) return false;
    // Both values are at most 2^31 - 1, so the 64-bit sum cannot wrap. In a 100-byte file, offset
    // 90 with size 10 fits and size 11 does not.
    return static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) <= fileSize;
}

}  // namespace vct
