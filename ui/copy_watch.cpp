#include "copy_watch.h"

#include <cerrno>

namespace {

// How long either side spins before it sleeps: members follow each other far quicker than a
// thread wakes up, and a sleeping handover would cost more than copying a small member.
constexpr auto Spin = std::chrono::microseconds(200);

template <typename Ready>
bool spinFor(Ready ready) {
    // The clock is read every so many looks only: a look costs a few nanoseconds.
    const auto until = std::chrono::steady_clock::now() + Spin;
    for (;;) {
        for (int i = 0; i < 256; ++i) {
            if (ready()) return true;
            __builtin_ia32_pause();
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

}  // namespace

CopyWatch::CopyWatch(vct::Io& inner, std::chrono::milliseconds patience,
                     std::function<void()> stalled)
    : inner_(inner),
      patience_(patience),
      stalled_(std::move(stalled)),
      helper_([this] { serve(); }) {}

CopyWatch::~CopyWatch() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        changed_.notify_all();
    }
    helper_.join();
}

// The handover is two flags, each side spinning on the other's for a moment: a lock and a wake-up
// per call cost more than copying a small member. A side that stops spinning says so before it
// sleeps, and the other wakes it; both flags are sequentially consistent, so a post or a finish
// is never missed between the sleeper's flag and its check.
void CopyWatch::serve() {
    for (;;) {
        if (!spinFor([this] { return posted_.load(); })) {
            std::unique_lock lock(mutex_);
            helperSleeps_ = true;
            changed_.wait(lock, [this] { return quit_ || posted_.load(); });
            helperSleeps_ = false;
            if (quit_) return;
        }
        posted_.store(false);
        const ssize_t r = (*call_)();
        error_ = errno;
        result_ = r;
        finished_.store(true);
        if (windowSleeps_.load()) {
            const std::lock_guard lock(mutex_);
            changed_.notify_all();
        }
    }
}

ssize_t CopyWatch::handOff(const std::function<ssize_t()>& call) {
    finished_.store(false);
    call_ = &call;
    posted_.store(true);
    if (helperSleeps_.load()) {
        const std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    const auto ready = [this] { return finished_.load(); };
    if (!spinFor(ready)) {
        std::unique_lock lock(mutex_);
        windowSleeps_ = true;
        if (!changed_.wait_for(lock, patience_, ready)) {
            lock.unlock();
            stalled_();
            lock.lock();
            changed_.wait(lock, ready);
        }
        windowSleeps_ = false;
    }
    errno = error_;
    return result_;
}

ssize_t CopyWatch::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return handOff([&] { return inner_.pread(fd, buffer, count, offset); });
}
ssize_t CopyWatch::write(int fd, const void* buffer, std::size_t count) {
    return handOff([&] { return inner_.write(fd, buffer, count); });
}
ssize_t CopyWatch::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return handOff([&] { return inner_.pwrite(fd, buffer, count, offset); });
}
int CopyWatch::fallocate(int fd, int mode, off_t offset, off_t length) {
    return int(handOff([&] { return ssize_t(inner_.fallocate(fd, mode, offset, length)); }));
}
int CopyWatch::close(int fd) {
    return inner_.close(fd);
}

int CopyWatch::open(const char* path, int flags, mode_t mode) {
    return inner_.open(path, flags, mode);
}
int CopyWatch::fstat(int fd, struct stat* st) {
    return inner_.fstat(fd, st);
}
int CopyWatch::stat(const char* path, struct stat* st) {
    return inner_.stat(path, st);
}
int CopyWatch::mkdir(const char* path, mode_t mode) {
    return inner_.mkdir(path, mode);
}
int CopyWatch::rename(const char* from, const char* to) {
    return inner_.rename(from, to);
}
int CopyWatch::exchange(const char* a, const char* b) {
    return inner_.exchange(a, b);
}
int CopyWatch::unlink(const char* path) {
    return inner_.unlink(path);
}
int CopyWatch::openat(int dirFd, const char* name, int flags, mode_t mode) {
    return inner_.openat(dirFd, name, flags, mode);
}
int CopyWatch::fstatat(int dirFd, const char* name, struct stat* st, int flags) {
    return inner_.fstatat(dirFd, name, st, flags);
}
int CopyWatch::fchmod(int fd, mode_t mode) {
    return inner_.fchmod(fd, mode);
}
int CopyWatch::fchown(int fd, uid_t owner, gid_t group) {
    return inner_.fchown(fd, owner, group);
}
int CopyWatch::mkdirat(int dirFd, const char* name, mode_t mode) {
    return inner_.mkdirat(dirFd, name, mode);
}
int CopyWatch::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return inner_.linkat(fromDir, from, toDir, to, flags);
}
int CopyWatch::renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return inner_.renameat2(fromDir, from, toDir, to, flags);
}
int CopyWatch::unlinkat(int dirFd, const char* name, int flags) {
    return inner_.unlinkat(dirFd, name, flags);
}
int CopyWatch::flock(int fd, int operation) {
    return inner_.flock(fd, operation);
}
int CopyWatch::ftruncate(int fd, off_t length) {
    return inner_.ftruncate(fd, length);
}
