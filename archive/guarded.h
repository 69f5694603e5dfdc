// A mutex and its lock that Clang's thread-safety analysis understands (libstdc++'s are not
// annotated), so that -Wthread-safety checks every access to what a mutex guards.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VCT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VCT_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VCT_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VCT_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VCT_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VCT_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VCT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) VCT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) VCT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VCT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace vct {

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class Lock;
    std::mutex mutex_;
};

// Holds a Mutex from construction to destruction, except between unlock() and lock().
class SCOPED_CAPABILITY Lock {
public:
    explicit Lock(Mutex& m) ACQUIRE(m) : lock_(m.mutex_) {}
    ~Lock() RELEASE() {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }
    // Waits for a notification on `c`; the mutex is held again on return. Callers loop on their
    // condition, so that the analysis sees every access to guarded state with the mutex held.
    void wait(std::condition_variable& c) { c.wait(lock_); }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace vct
