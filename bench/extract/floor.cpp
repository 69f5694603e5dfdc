// The floors extraction is measured against: only the system calls a method cannot do without,
// with the members' bytes read into memory before the clock matters (the archive is in the page
// cache; reading it is timed too, but it is one read).
//   floor replace ARCHIVE OUTDIR THREADS: each member's file as a safe replace does it, on
//     THREADS threads: an unnamed file, one write, a temporary name, swapped in, the old file
//     removed, closed. OUTDIR holds every member already.
//   floor replace-kept ARCHIVE OUTDIR THREADS: the same, with the two calls extraction adds to
//     keep what a replace must: the old file looked at (its owner and mode pass to the new one)
//     and the lock that marks the temporary as live for sweeps.
//   floor create ARCHIVE OUTDIR THREADS: each member's file created under its name, written,
//     closed, on THREADS threads.
//   floor pwrite ARCHIVE OUTDIR: the first member's size written with pwrite, 1 MiB a call, from
//     one buffer that holds its first MiB: the write alone, no read.
// Nothing is checked beyond what keeps the timing honest: a failed call ends with status 1.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "vct/directory.h"
#include "vct/vct_format.h"

namespace {

struct Member {
    std::string name;
    std::int64_t offset, size;
};

// Reads the archive, or its first `limit` bytes, into `bytes`.
std::vector<Member> membersOf(const std::string& archive, std::vector<char>& bytes, long limit) {
    std::FILE* f = std::fopen(archive.c_str(), "rb");
    if (!f) return {};
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::min(std::ftell(f), limit)));
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto kind = vct::recognise(std::span(data, std::min<std::size_t>(bytes.size(), 4)));
    if (!kind) return {};
    const std::size_t header = vct::HeaderSizes[*kind];
    const vct::Directory d = vct::parseDirectory(
        std::span(data + 4, bytes.size() - std::min<std::size_t>(bytes.size(), 4)), header);
    std::vector<Member> members;
    for (const vct::DirEntry& e : d.entries)
        members.push_back({vct::memberName(e), e.offset, e.size});
    return members;
}

bool writeAt(int fd, const char* p, std::int64_t size) {
    for (std::int64_t done = 0; done < size;) {
        const auto part = static_cast<std::size_t>(std::min<std::int64_t>(size - done, 1 << 20));
        const ssize_t w = ::pwrite(fd, p + done, part, done);
        if (w <= 0) return false;
        done += w;
    }
    return true;
}

bool replace(int dir, const Member& m, const char* bytes, unsigned thread, std::size_t i,
             bool kept) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 || !writeAt(fd, bytes + m.offset, m.size)) return false;
    struct stat st {};
    if (kept && (::fstatat(dir, m.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                 ::flock(fd, LOCK_EX | LOCK_NB) != 0))
        return false;
    char link[32], temporary[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::snprintf(temporary, sizeof temporary, ".floor-%u-%zu.tmp", thread, i);
    return ::linkat(AT_FDCWD, link, dir, temporary, AT_SYMLINK_FOLLOW) == 0 &&
           ::renameat2(dir, temporary, dir, m.name.c_str(), RENAME_EXCHANGE) == 0 &&
           ::unlinkat(dir, temporary, 0) == 0 && ::close(fd) == 0;
}

bool create(int dir, const Member& m, const char* bytes) {
    const int fd = ::openat(dir, m.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 && writeAt(fd, bytes + m.offset, m.size) && ::close(fd) == 0;
}

bool writeFromOneBuffer(int dir, const Member& m, const char* bytes) {
    const int fd = ::openat(dir, m.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const char* block = bytes + m.offset;
    for (std::int64_t done = 0; done < m.size;) {
        const auto part = static_cast<std::size_t>(std::min<std::int64_t>(m.size - done, 1 << 20));
        const ssize_t w = ::pwrite(fd, block, part, done);
        if (w <= 0) return false;
        done += w;
    }
    return ::close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s replace|replace-kept|create|pwrite ARCHIVE OUTDIR [THREADS]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    std::vector<char> bytes;
    // The pwrite floor needs the directory and one MiB of the member, which follows it.
    const long limit = mode == "pwrite" ? 2 << 20 : LONG_MAX;
    const std::vector<Member> members = membersOf(argv[2], bytes, limit);
    ::mkdir(argv[3], 0777);
    const int dir = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (members.empty() || dir < 0) return 1;
    if (mode == "pwrite") return writeFromOneBuffer(dir, members[0], bytes.data()) ? 0 : 1;
    const unsigned threads = argc > 4 ? static_cast<unsigned>(std::stoul(argv[4])) : 1;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::size_t i; (i = next++) < members.size();) {
                const bool done = mode == "create" ? create(dir, members[i], bytes.data())
                                                   : replace(dir, members[i], bytes.data(), t, i,
                                                             mode == "replace-kept");
                if (!done) ok = false;
            }
        });
    for (std::thread& t : pool) t.join();
    return ok ? 0 : 1;
}
