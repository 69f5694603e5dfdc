// The system's calls through the Io seam, except one that fails at a chosen byte.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>

#include "vct/io.h"

namespace vct::testing {

enum class FaultKind { Read, Write, WriteZero, Close, Replace, UnlinkOld };

struct Fault {
    const char* what;
    FaultKind kind;
    std::size_t output;  // the output that fails; in an extraction, the member
    std::size_t byte;    // Read: byte of the data from `readFrom` on; Write: byte of that output
    int error;           // errno the failing call sets
    bool existingB;      // for extraction: B.TXT is there before the run
};
void PrintTo(const Fault& fault, std::ostream* os);

// Output files are those opened for writing, counted in the order they are opened: for an
// extraction that is member order. With `unnamedFiles` false, the file system has no O_TMPFILE.
class FailingIo : public Io {
public:
    explicit FailingIo(const Fault& fault, std::size_t readFrom = 0)
        : fault_(fault), readFrom_(readFrom) {}
    bool armed = false;  // reads fail only once armed, so that a directory can be read first
    bool unnamedFiles = true;

    int open(const char* path, int flags, mode_t mode) override;
    int openat(int dirFd, const char* name, int flags, mode_t mode) override;
    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t write(int fd, const void* buffer, std::size_t count) override;
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    int close(int fd) override;
    // Replace: neither swapping a finished file in nor renaming it over the old one works
    // (naming a new file does).
    int exchange(const char* a, const char* b) override;
    int rename(const char* from, const char* to) override;
    int renameat2(int fromDir, const char* from, int toDir, const char* to,
                  unsigned flags) override;
    // UnlinkOld: the first removal fails (the old file, swapped out beside the new one).
    int unlink(const char* path) override;
    int unlinkat(int dirFd, const char* name, int flags) override;

private:
    struct Output {
        std::size_t index, written;
    };
    int fail() const;
    int opened(int fd, int flags);
    // How many of `count` bytes the next write to `fd` may write; -1 when it fails.
    ssize_t allowed(int fd, std::size_t count);

    const Fault& fault_;
    std::size_t readFrom_;
    std::size_t opened_ = 0, unlinks_ = 0;
    std::map<int, Output> outputs_;
};

}  // namespace vct::testing
