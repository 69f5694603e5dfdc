// A disk with room for what one thread holds at once and little more: four workers leave the
// tree one thread leaves, since a member that meets a full disk, a quota or a file-size limit
// while others hold space is tried again alone. On a real tmpfs (full, or short of inodes) where
// the test may mount one, and through the Io seam everywhere.
#include <errno.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "outcome.h"
#include "support/archive_builder.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/extraction.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

// `n` members of `size` bytes, each its own bytes; `old` names the same files as they stood.
struct Tree {
    ArchiveBuilder archive;
    Files old;
};
Tree numbered(std::size_t n, std::size_t size) {
    Tree t;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string stem = "M" + std::to_string(i);
        t.archive.member(stem, "DAT", std::string(size, static_cast<char>('a' + i % 26)));
        t.old[stem + ".DAT"] = std::string(size, static_cast<char>('A' + i % 26));
    }
    return t;
}

// What the test compares of a run: how it ended, the error it reported, the files it left.
std::string ended(const FakeWindow& window, const RunResult& r, const fs::path& out) {
    std::string seen = "problem " + std::string(identifierOf(r.problem)) + ", written " +
                       std::to_string(r.written);
    for (const Message& m : window.messages) seen += ", error " + std::to_string(m.error);
    for (const auto& [name, data] : filesIn(out))
        seen += "\n" + name + " " + std::to_string(data.size()) + " " +
                std::to_string(std::hash<std::string>{}(data));
    return seen;
}

// Extracts `archive` into `out`, which holds `before`, with `jobs` workers.
std::string extract(const fs::path& archive, const fs::path& out, const Files& before,
                    unsigned jobs, Io* io = nullptr) {
    fs::remove_all(out);
    fs::create_directory(out);
    for (const auto& [name, data] : before) writeFile(out / name, data);
    FakeWindow window;
    window.input = archive;
    window.outDir = out;
    const RunResult r = window.click({.io = io, .jobs = jobs});
    return ended(window, r, out);
}

struct TmpfsCase {
    const char* what;
    std::string options;  // of the mount
    std::size_t members, size;
    bool overAnOldTree;
};
void PrintTo(const TmpfsCase& c, std::ostream* os) {
    *os << c.what;
}

class TightTmpfs : public ::testing::TestWithParam<TmpfsCase> {};

// In a mount namespace of its own, so that the tmpfs goes with the child whatever happens.
TEST_P(TightTmpfs, FourWorkersLeaveWhatOneThreadLeaves) {
    const TmpfsCase& c = GetParam();
    TempDir tmp;
    const Tree tree = numbered(c.members, c.size);
    tree.archive.write(tmp / "A.VCT");
    fs::create_directory(tmp / "disk");
    const Files before = c.overAnOldTree ? tree.old : Files{};
    const std::vector<std::string> seen = inChild([&]() -> std::vector<std::string> {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", (tmp / "disk").c_str(), "tmpfs", 0, c.options.c_str()) != 0)
            return {"cannot mount: " + std::string(std::strerror(errno))};
        const fs::path out = tmp / "disk" / "out";
        return {extract(tmp / "A.VCT", out, before, 1), extract(tmp / "A.VCT", out, before, 4)};
    });
    ASSERT_FALSE(seen.empty());
    if (seen.size() == 1) GTEST_SKIP() << seen[0] << " (needs root): not tested";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].starts_with("problem " + std::string(identifierOf(Problem::None)) + ","))
        << seen[0];
    EXPECT_EQ(seen[1], seen[0]);
}

INSTANTIATE_TEST_SUITE_P(Mounts, TightTmpfs,
                         ::testing::Values(
                             // 24 MiB of old files and room for one more member beside them.
                             TmpfsCase{"FullOverAnOldTree", "size=26112k", 24, MiB, true},
                             TmpfsCase{"FilledFresh", "size=24832k", 24, MiB, false},
                             // The root, out/, 90 old files and 3 inodes to spare.
                             TmpfsCase{"ShortOfInodesOverAnOldTree", "nr_inodes=99", 90, 100, true},
                             // The fewest inodes one thread completes that tree with: the
                             // workers' directories for temporary names must give theirs back.
                             TmpfsCase{"OneInodeToSpareOverAnOldTree", "nr_inodes=93", 90, 100,
                                       true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A disk through the Io seam whose room beyond what stays is what one member's file takes: a
// file open for writing holds its bytes, and only `files` may be open at once. Any thread may
// call.
class TightIo : public Io {
public:
    TightIo(int error, std::size_t files, std::size_t bytes)
        : error_(error), files_(files), bytes_(bytes) {}

    int openat(int dirFd, const char* name, int flags, mode_t mode) override {
        const bool creates = (flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT);
        const std::lock_guard lock(mutex_);
        if (creates && held_.size() >= files_) {
            errno = error_;
            return -1;
        }
        const int fd = Io::openat(dirFd, name, flags, mode);
        if (fd >= 0 && creates) held_[fd] = 0;
        return fd;
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        {
            const std::lock_guard lock(mutex_);
            const auto f = held_.find(fd);
            if (f != held_.end()) {
                std::size_t total = 0;
                for (const auto& [_, bytes] : held_) total += bytes;
                if (total + count > bytes_) {
                    errno = error_;
                    return -1;
                }
                f->second += count;
            }
        }
        return Io::pwrite(fd, buffer, count, offset);
    }
    int close(int fd) override {
        {
            const std::lock_guard lock(mutex_);
            held_.erase(fd);
        }
        return Io::close(fd);
    }

private:
    const int error_;
    const std::size_t files_, bytes_;
    std::mutex mutex_;
    std::map<int, std::size_t> held_;  // open for writing: bytes written
};

struct SeamCase {
    const char* what;
    int error;
    std::size_t files, bytes;  // the disk's room
    bool overAnOldTree;
    bool completes;  // with one thread
};
void PrintTo(const SeamCase& c, std::ostream* os) {
    *os << c.what;
}

class TightIoDisk : public ::testing::TestWithParam<SeamCase> {};

TEST_P(TightIoDisk, FourWorkersLeaveWhatOneThreadLeaves) {
    const SeamCase& c = GetParam();
    TempDir tmp;
    const Tree tree = numbered(40, 200 << 10);
    tree.archive.write(tmp / "A.VCT");
    const Files before = c.overAnOldTree ? tree.old : Files{};
    TightIo one(c.error, c.files, c.bytes), four(c.error, c.files, c.bytes);
    const std::string single = extract(tmp / "A.VCT", tmp / "out", before, 1, &one);
    const std::string workers = extract(tmp / "A.VCT", tmp / "out", before, 4, &four);
    const Problem expected = c.completes ? Problem::None : Problem::WriteFailed;
    EXPECT_TRUE(single.starts_with("problem " + std::string(identifierOf(expected)) + ","))
        << single;
    EXPECT_EQ(workers, single);
}

INSTANTIATE_TEST_SUITE_P(
    Seams, TightIoDisk,
    ::testing::Values(SeamCase{"FullDisk", ENOSPC, 100, 200 << 10, false, true},
                      SeamCase{"FullDiskOverAnOldTree", ENOSPC, 100, 200 << 10, true, true},
                      SeamCase{"Quota", EDQUOT, 100, 200 << 10, false, true},
                      SeamCase{"FileSizeLimit", EFBIG, 100, 200 << 10, false, true},
                      SeamCase{"NoInodeToSpare", ENOSPC, 1, 1 << 30, false, true},
                      SeamCase{"NoInodeToSpareOverAnOldTree", ENOSPC, 1, 1 << 30, true, true},
                      // A member that does not fit even alone is reported, after those before it.
                      SeamCase{"NoRoomEvenForOne", ENOSPC, 100, 100 << 10, false, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vct::testing
