// The main window's Io during a run: a member's bytes are read and written on a helper thread
// while the window thread waits for them, so that the window can paint what it holds back when a
// copy stalls (a slow disk, a network file system). Nothing else happens meanwhile: no event is
// processed, so the run keeps its order, its stop request and its modal boxes as they are.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "vct/io.h"

class CopyWatch : public vct::Io {
public:
    // `stalled` runs on the calling thread when one call has taken longer than `patience`.
    CopyWatch(vct::Io& inner, std::chrono::milliseconds patience, std::function<void()> stalled);
    ~CopyWatch() override;
    CopyWatch(const CopyWatch&) = delete;
    CopyWatch& operator=(const CopyWatch&) = delete;

    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t write(int fd, const void* buffer, std::size_t count) override;
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    int fallocate(int fd, int mode, off_t offset, off_t length) override;

    // The rest go straight to `inner`.
    int close(int fd) override;
    int open(const char* path, int flags, mode_t mode) override;
    int fstat(int fd, struct stat* st) override;
    int stat(const char* path, struct stat* st) override;
    int mkdir(const char* path, mode_t mode) override;
    int rename(const char* from, const char* to) override;
    int exchange(const char* a, const char* b) override;
    int unlink(const char* path) override;
    int openat(int dirFd, const char* name, int flags, mode_t mode) override;
    int fstatat(int dirFd, const char* name, struct stat* st, int flags) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int mkdirat(int dirFd, const char* name, mode_t mode) override;
    int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) override;
    int renameat2(int fromDir, const char* from, int toDir, const char* to,
                  unsigned flags) override;
    int unlinkat(int dirFd, const char* name, int flags) override;
    int flock(int fd, int operation) override;
    int ftruncate(int fd, off_t length) override;

private:
    // Runs `call` on the helper and waits for it, calling `stalled_` once when it takes long.
    ssize_t handOff(const std::function<ssize_t()>& call);
    void serve();

    vct::Io& inner_;
    const std::chrono::milliseconds patience_;
    const std::function<void()> stalled_;
    // One call at a time: the window thread posts it and waits until it is finished. `call_`,
    // `result_` and `error_` pass with `posted_` and `finished_`; the mutex is only for sleeping.
    const std::function<ssize_t()>* call_ = nullptr;
    ssize_t result_ = 0;
    int error_ = 0;
    std::atomic<bool> posted_ = false, finished_ = false;
    std::atomic<bool> helperSleeps_ = false, windowSleeps_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;  // guarded by mutex_
    std::thread helper_;
};
