// A read-only mount, on libfuse's low-level interface: the nodes are the tree's own, numbered
// once, so that the bytes of small members can be put into the kernel's cache as the listing
// makes their files known, before anything reads them.
#pragma once

#include <fuse_lowlevel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/mount/operations.h"

namespace cli::mounting {

// Serves requests with `loop` until the mount ends: unmounted, or a signal in the foreground.
// False when it failed.
bool runLoop(fuse_session* session, const std::function<int(fuse_loop_config*)>& loop);

// What the kernel's cache may be given of one mount: members of up to `largest` bytes, `total`
// bytes of pages in all.
struct StoreLimits {
    std::int64_t largest = 64 * 1024;
    std::int64_t total = 64 * 1024 * 1024;
};

class ReadOnlyMount {
public:
    // `options` as fuse's -o; a limit of 0 bytes in all stores nothing.
    ReadOnlyMount(MountState& state, const std::string& options, StoreLimits limits);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    // False when the options are refused or `dir` cannot be mounted; the library says why.
    bool mount(const std::string& dir);
    // Serves requests until the mount ends; false when it failed.
    bool serve();

    // The operations reach the mount through these.
    struct Entry {
        std::string name;
        std::shared_ptr<Node> node;
        std::atomic<bool> stored{false};
    };
    MountState& state() { return state_; }
    Entry* entry(fuse_ino_t ino);
    fuse_ino_t find(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }
    bool opensInKernel = false;
    // Puts the bytes of each small member of `inos` into the kernel's cache, once each and
    // within the limits. Only for files the kernel already knows.
    void store(const std::vector<fuse_ino_t>& inos);

private:
    MountState& state_;
    StoreLimits limits_;
    std::atomic<std::int64_t> stored_{0};          // bytes of pages given to the kernel
    std::vector<std::unique_ptr<Entry>> entries_;  // the file of node id i + 2 (1 is the root)
    std::unordered_map<std::string_view, fuse_ino_t> byName_;
    fuse_session* session_ = nullptr;
    bool mounted_ = false;
};

}  // namespace cli::mounting
