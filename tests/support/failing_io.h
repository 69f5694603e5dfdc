// The system's calls through the Io seam, except one that fails at a chosen byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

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
// extraction on one thread that is member order. Where workers open them in any order, set
// `outputData` to each output's contents: an output is then the one whose data its first write
// begins with. With `unnamedFiles` false, the file system has no O_TMPFILE. Any thread may call.
class FailingIo : public Io {
public:
    explicit FailingIo(const Fault& fault, std::size_t readFrom = 0)
        : fault_(fault), readFrom_(readFrom) {}
    std::atomic<bool> armed = false;  // reads fail only once armed, so that a directory is read
    bool unnamedFiles = true;
    std::vector<std::string> outputData;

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
    static constexpr std::size_t Unknown = -1;
    struct Output {
        std::size_t index, written;
    };
    int fail() const;
    int opened(int fd, int flags);
    // How many of `count` bytes the next write to `fd` may write; -1 when it fails.
    ssize_t allowed(int fd, const void* buffer, std::size_t count);
    void wrote(int fd, ssize_t w);
    bool isOutput(int fd);
    bool unlinkFails();

    const Fault& fault_;
    std::size_t readFrom_;
    std::mutex mutex_;  // guards what follows
    std::size_t opened_ = 0, unlinks_ = 0;
    std::map<int, Output> outputs_;
};

// Another program's change to a file the writer replaces, made when the writer first swaps or
// renames its archive into place: after every look it takes before that. With `canSwap` false,
// the file system has no RENAME_EXCHANGE. Any thread.
class ChangesAtTheSwap : public Io {
public:
    ChangesAtTheSwap(std::function<void()> change, bool canSwap = true)
        : change_(std::move(change)), canSwap_(canSwap) {}
    std::atomic<bool> swapped = false;  // the system swapped the archive in
    // A sweep of temporaries beside it runs right after the first swap, as another writer's may.
    bool sweepAfterTheSwap = false;

    int exchange(const char* a, const char* b) override;
    int rename(const char* from, const char* to) override;
    int renameat2(int fromDir, const char* from, int toDir, const char* to,
                  unsigned flags) override;

private:
    void changeOnce();
    std::mutex mutex_;
    std::function<void()> change_;
    bool canSwap_;
};

}  // namespace vct::testing
