// Writing one member's bytes to its own file without ever leaving a partial or broken file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vct/io.h"

namespace vct {

enum class WriteStatus { Written, Skipped, CreateFailed, WriteFailed, ReadFailed, ShortRead };

struct WriteOutcome {
    WriteStatus status = WriteStatus::Written;
    int error = 0;  // errno, for the failures that have one
};

// Writes all `count` bytes, retrying short writes. 0, or the errno value; a write that makes no
// progress means the disk is full.
int writeAll(Io& io, int fd, const std::uint8_t* p, std::size_t count);

// Creates a fresh file in the directory of `path`, so that a rename stays within one file system.
// Returns its descriptor with its name in `temporary`, or -1 with errno set.
int createTemporaryBeside(Io& io, const std::string& path, std::string& temporary);

class MemberWriter {
public:
    explicit MemberWriter(Io& io);

    // Copies `size` bytes from `offset` of `archiveFd` to a file at `path`. A new path is created
    // exclusively; an existing entry is replaced by swapping a finished temporary file in, so
    // a failure leaves the old file as it was and a symbolic link is replaced, not followed.
    // With `keepExisting`, an existing entry is left alone and the member skipped.
    WriteOutcome write(const std::string& path, int archiveFd, std::int64_t offset,
                       std::int64_t size, bool keepExisting);

private:
    WriteOutcome copy(int archiveFd, std::int64_t offset, std::int64_t size, int outFd);
    int replace(const std::string& temporary, const std::string& path, bool& oldKept);

    Io& io_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace vct
