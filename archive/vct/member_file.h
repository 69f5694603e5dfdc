// Writing one member's bytes to its own file without ever leaving a partial or broken file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vct/io.h"

namespace vct {

enum class WriteStatus {
    Written,
    Skipped,
    CreateFailed,   // neither the file nor a temporary beside it could be created
    WriteFailed,    // a write or the close failed
    ReplaceFailed,  // the finished file could not take the place of what stood at the path
    ReadFailed,
    ShortRead,  // the archive ended inside the member
};

struct WriteOutcome {
    WriteStatus status = WriteStatus::Written;
    int error = 0;  // errno, for the failures that have one
};

class MemberFileWriter {
public:
    explicit MemberFileWriter(Io& io);

    // Copies `size` bytes from `offset` of `archiveFd` to a file at `path`. A new path is created
    // exclusively; an existing entry is replaced by swapping a finished temporary file in, so
    // a failure leaves the old file as it was and a symbolic link is replaced, not followed.
    // With `keepExisting`, an existing entry is left alone and the member skipped.
    [[nodiscard]] WriteOutcome write(const std::string& path, int archiveFd, std::int64_t offset,
                                     std::int64_t size, bool keepExisting);

private:
    [[nodiscard]] WriteOutcome copy(int archiveFd, std::int64_t offset, std::int64_t size,
                                    int outFd);
    [[nodiscard]] int replace(const std::string& temporary, const std::string& path, bool& oldKept);

    Io& io_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace vct
