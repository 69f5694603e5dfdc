// Real limits and a changing file system: a file-size limit, few descriptors, an output directory
// that goes away, is swapped for a link or cannot be written, an archive cut short while the run
// copies from it.
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "outcome.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "vct/extraction.h"
#include "vct/io.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;
class Limits : public ::testing::Test {
protected:
    void SetUp() override {
        three.archive.write(archive());
        window.input = archive();
        window.outDir = out();
    }
    std::string archive() const { return tmp / "BG.VCT"; }
    std::string out() const { return tmp / "out"; }
    const SpanningMembers three = spanningMembers();
    TempDir tmp;
    FakeWindow window;
};

// The child's calls, with the errno of its last message in front.
std::vector<std::string> callsAndError(FakeWindow& window, unsigned jobs = 1) {
    window.click({.jobs = jobs});
    std::vector<std::string> calls = window.calls;
    const int error = window.messages.empty() ? 0 : window.messages.back().error;
    calls.insert(calls.begin(), "errno:" + std::to_string(error));
    return calls;
}

struct SizeLimit {
    const char* what;
    rlim_t bytes;  // RLIMIT_FSIZE: A.TXT fits below it, B.TXT does not
    bool existingB;
};
void PrintTo(const SizeLimit& c, std::ostream* os) {
    *os << c.what;
}

class FileSizeLimit : public Limits, public ::testing::WithParamInterface<SizeLimit> {};

TEST_P(FileSizeLimit, StopsAtTheMemberThatWouldPassIt) {
    const SizeLimit& c = GetParam();
    fs::create_directory(out());
    if (c.existingB) writeFile(tmp / "out" / "B.TXT", OldB);
    const auto calls = inChild([&] {
        const rlimit limit{c.bytes, c.bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ignoreFileSizeSignal();
        return callsAndError(window);
    });
    expectEndedAt(calls, three.names, 2, CannotWriteBox);
    EXPECT_EQ(calls.front(), "errno:" + std::to_string(EFBIG));
    EXPECT_EQ(filesIn(out()), three.filesBefore(1, c.existingB));
}

// A write past the file-size limit is a full disk in miniature: reported, and nothing truncated,
// whether the limit falls in the first copy buffer or a later one.
INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(SizeLimit{"InSecondBuffer", MiB + 1000, false},
                                           SizeLimit{"InSecondBufferReplacing", MiB + 1000, true},
                                           SizeLimit{"InFirstBufferReplacing", 4096, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// Takes every descriptor number up to the highest in use and sets the limit `free` above it.
void leaveFreeDescriptors(int free) {
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename()));
    int fd = -1;
    while ((fd = ::open("/dev/null", O_RDONLY)) >= 0 && fd <= highest) {
    }
    if (fd < 0) ::_exit(4);
    ::close(fd);  // the first number above: free again
    const rlimit limit{rlim_t(highest + 1 + free), rlim_t(highest + 1 + free)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(5);
}

// The run holds the archive, the output directory and a member's file: with fewer descriptors
// than that it creates nothing, not even the directory, and says why. Asked for four workers
// without the descriptors they need, it writes the members one after the other instead.
TEST_F(Limits, TooFewDescriptorsCreateNothing) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (a pipe to test memory it checks):
    // without them it reports errors that are not there.
    GTEST_SKIP() << "needs descriptors the sanitizers take";
#endif
    for (const unsigned jobs : {1u, 4u})
        for (const int free : {1, 2, 3}) {
            const auto calls = inChild([&] {
                leaveFreeDescriptors(free);
                return callsAndError(window, jobs);
            });
            if (free < 3) {
                expectEndedAt(calls, three.names, 0, CannotCreateBox);
                EXPECT_EQ(calls.front(), "errno:" + std::to_string(EMFILE)) << free;
                EXPECT_FALSE(fs::exists(out())) << free;
            } else {
                EXPECT_EQ(calls.front(), "errno:0");
                EXPECT_EQ(filesIn(out()), three.filesBefore(3, false));
                fs::remove_all(out());
            }
        }
}

TEST_F(Limits, OutputDirectoryRemovedDuringTheRun) {
    window.onEvents = [&](std::size_t i) {
        if (i == 1) fs::remove_all(out());
    };
    const RunResult result = window.click();
    expectEndedAt(window.calls, three.names, 2, CannotWriteBox);
    EXPECT_EQ(result.written, 1u);
    EXPECT_EQ(window.messages.back().error, ENOENT);
    EXPECT_EQ(filesIn(tmp.path()), (Files{{"BG.VCT", three.archive.bytes()}}));
}

// Swaps out/ for a link to elsewhere/: out/ goes to moved/.
void swapForALink(const fs::path& dir) {
    fs::rename(dir / "out", dir / "moved");
    fs::create_symlink(dir / "elsewhere", dir / "out");
}

// The swap comes between looking at the member's name and creating its file.
class SwapsBeforeTheSecondCreate : public Io {
public:
    explicit SwapsBeforeTheSecondCreate(fs::path dir) : dir_(std::move(dir)) {}
    int openat(int dirFd, const char* name, int flags, mode_t mode) override {
        if ((flags & O_WRONLY) && creates_++ == 1) swapForALink(dir_);
        return Io::openat(dirFd, name, flags, mode);
    }

private:
    fs::path dir_;
    int creates_ = 0;
};

TEST_F(Limits, MembersStayInTheDirectoryOpenedWhenItIsSwappedForALink) {
    fs::create_directory(tmp / "elsewhere");
    SwapsBeforeTheSecondCreate io(tmp.path());
    fs::create_directory(out());
    EXPECT_TRUE(window.click({.io = &io}).completed());
    EXPECT_EQ(filesIn(tmp / "moved"), three.filesBefore(3, false));
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));

    // The same with a swap between members, seen by the window's events.
    fs::remove(out());
    fs::remove_all(tmp / "moved");
    window.onEvents = [&](std::size_t i) {
        if (i == 1) swapForALink(tmp.path());
    };
    EXPECT_TRUE(window.click().completed());
    EXPECT_EQ(filesIn(tmp / "moved"), three.filesBefore(3, false));
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
}

// A swap at a moment nobody chooses, by another thread, while thousands of members are written.
TEST(SwappedDuringARun, NothingLandsWhereTheLinkPoints) {
    TempDir tmp;
    ArchiveBuilder archive;
    for (int i = 0; i < 3000; ++i) archive.member("M" + std::to_string(i), "DAT", "x");
    archive.write(tmp / "MANY.VCT");
    fs::create_directory(tmp / "out");
    fs::create_directory(tmp / "elsewhere");
    FakeWindow window;
    window.input = tmp / "MANY.VCT";
    window.outDir = tmp / "out";
    std::atomic<bool> swapped = false;
    std::thread swapper([&] {
        while (std::distance(fs::directory_iterator(tmp / "out"), {}) < 1000)
            std::this_thread::yield();
        swapForALink(tmp.path());
        swapped = true;
    });
    // The swap must come before the run ends; the run waits for it at the latest here.
    window.onEvents = [&](std::size_t i) {
        while (i == 2000 && !swapped) std::this_thread::yield();
    };
    const RunResult r = window.click();
    swapper.join();
    EXPECT_TRUE(r.completed());
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
    EXPECT_EQ(filesIn(tmp / "moved").size(), 3000u);
}

struct NotWritable {
    const char* what;
    bool outExists;  // out/ is there, read-only; otherwise its parent is read-only
    std::size_t listed;
    const std::string& box;
};
void PrintTo(const NotWritable& c, std::ostream* os) {
    *os << c.what;
}

class ReadOnly : public Limits, public ::testing::WithParamInterface<NotWritable> {};

TEST_P(ReadOnly, NothingIsCreated) {
    const NotWritable& c = GetParam();
    const fs::path dir = c.outExists ? fs::path(out()) : tmp.path();
    if (c.outExists) fs::create_directory(out());
    fs::permissions(tmp.path(), fs::perms(0755));
    fs::permissions(dir, fs::perms(0555));
    const auto calls = inChild([&] {
        // Root writes anywhere; the run must meet the refusal an ordinary user meets.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        return callsAndError(window);
    });
    expectEndedAt(calls, three.names, c.listed, c.box);
    EXPECT_EQ(calls.front(), "errno:" + std::to_string(EACCES));
    if (c.outExists)
        EXPECT_TRUE(filesIn(out()).empty());
    else
        EXPECT_EQ(filesIn(tmp.path()), (Files{{"BG.VCT", three.archive.bytes()}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnly,
                         ::testing::Values(NotWritable{"OutputDirectory", true, 1, CannotWriteBox},
                                           NotWritable{"ItsParent", false, 0, CannotCreateBox}),
                         [](const auto& info) { return std::string(info.param.what); });

struct Truncation {
    const char* what;
    std::size_t atEvent;  // cut when the run processes events for this member
    std::size_t member;   // the member whose bytes are cut
    std::size_t keep;     // bytes of that member's data still there
    bool existingB;
};
void PrintTo(const Truncation& c, std::ostream* os) {
    *os << c.what;
}

class TruncatedDuringTheRun : public Limits, public ::testing::WithParamInterface<Truncation> {};

TEST_P(TruncatedDuringTheRun, IsACannotReadAndNoPartialFile) {
    const Truncation& c = GetParam();
    fs::create_directory(out());
    if (c.existingB) writeFile(tmp / "out" / "B.TXT", OldB);
    window.onEvents = [&](std::size_t i) {
        if (i == c.atEvent) fs::resize_file(archive(), three.offsetOf(c.member) + c.keep);
    };
    window.click();
    expectEndedAt(window.calls, three.names, c.member + 1, CannotReadBox);
    EXPECT_EQ(window.messages.back().problem, Problem::ShortRead);
    EXPECT_EQ(filesIn(out()), three.filesBefore(c.member, c.existingB));
}

INSTANTIATE_TEST_SUITE_P(Cases, TruncatedDuringTheRun,
                         ::testing::Values(Truncation{"AllDataGone", 0, 0, 0, true},
                                           Truncation{"InsideSecondBuffer", 1, 1, MiB + 7, false},
                                           Truncation{"InsideReplacement", 0, 1, 10, true},
                                           Truncation{"LastByteOfLast", 2, 2, 4, false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vct::testing
