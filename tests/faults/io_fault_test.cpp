// Failures injected through the Io seam: reads, writes and closes that fail at a chosen byte.
#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "outcome.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "vct/extraction.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

enum class FaultKind { Read, Write, WriteZero, Close, Replace, UnlinkOld };

struct Fault {
    const char* what;
    FaultKind kind;
    std::size_t member;  // the member whose copy fails
    std::size_t byte;    // Read: byte of that member's data; Write: byte of its output file
    int error;           // errno the failing call sets, and the message carries
    bool existingB;      // B.TXT is there before the run
};
void PrintTo(const Fault& c, std::ostream* os) {
    *os << c.what;
}

// The system's calls, except one that fails as `fault` says. Output files are counted in the
// order they are opened, which is member order (a replacement's temporary file included).
class FailingIo : public Io {
public:
    FailingIo(const Fault& fault, std::size_t readFrom) : fault_(fault), readFrom_(readFrom) {}
    bool armed = false;  // reads fail only once the directory has been read

    int open(const char* path, int flags, mode_t mode) override {
        const int fd = Io::open(path, flags, mode);
        if (fd >= 0 && (flags & O_WRONLY)) outputs_[fd] = {opened_++, 0};
        return fd;
    }
    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        if (armed && fault_.kind == FaultKind::Read && !outputs_.count(fd)) {
            const auto at = static_cast<off_t>(readFrom_ + fault_.byte);
            if (offset >= at) return fail();
            count = std::min<std::size_t>(count, at - offset);
        }
        return Io::pread(fd, buffer, count, offset);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        Output& out = outputs_.at(fd);
        const bool writes = fault_.kind == FaultKind::Write || fault_.kind == FaultKind::WriteZero;
        if (writes && out.index == fault_.member) {
            if (out.written >= fault_.byte) return fault_.kind == FaultKind::Write ? fail() : 0;
            count = std::min(count, fault_.byte - out.written);
        }
        const ssize_t w = Io::write(fd, buffer, count);
        if (w > 0) out.written += static_cast<std::size_t>(w);
        return w;
    }
    int close(int fd) override {
        const auto out = outputs_.find(fd);
        const bool fails = fault_.kind == FaultKind::Close && out != outputs_.end() &&
                           out->second.index == fault_.member;
        if (out != outputs_.end()) outputs_.erase(out);
        const int r = Io::close(fd);
        return fails ? fail() : r;
    }
    // Replace: neither swapping the finished file in nor renaming it over the old one works.
    int exchange(const char* a, const char* b) override {
        return fault_.kind == FaultKind::Replace ? fail() : Io::exchange(a, b);
    }
    int rename(const char* from, const char* to) override {
        return fault_.kind == FaultKind::Replace ? fail() : Io::rename(from, to);
    }
    // UnlinkOld: the old file, swapped out beside the new one, cannot be removed.
    int unlink(const char* path) override {
        if (fault_.kind == FaultKind::UnlinkOld && unlinks_++ == 0) return fail();
        return Io::unlink(path);
    }

private:
    struct Output {
        std::size_t index, written;
    };
    int fail() const {
        errno = fault_.error;
        return -1;
    }
    const Fault& fault_;
    std::size_t readFrom_;
    std::size_t opened_ = 0, unlinks_ = 0;
    std::map<int, Output> outputs_;
};

std::size_t openDescriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

class IoFault : public ::testing::TestWithParam<Fault> {};

TEST_P(IoFault, EndsTheRunAndLeavesOnlyWholeFiles) {
    const Fault& f = GetParam();
    const ThreeMembers three = threeMembers();
    TempDir tmp;
    three.archive.write(tmp / "BG.VCT");
    fs::create_directory(tmp / "out");
    const std::string oldB = "B as it was before the run";
    if (f.existingB) writeFile(tmp / "out" / "B.TXT", oldB);

    FailingIo io(f, three.offsetOf(f.member));
    FakeWindow window;
    window.input = tmp / "BG.VCT";
    window.outDir = tmp / "out";
    window.onEvents = [&](std::size_t) { io.armed = true; };
    const std::size_t descriptors = openDescriptors();
    const RunResult result = window.click({.io = &io});

    const bool reading = f.kind == FaultKind::Read;
    expectEndedAt(window.calls, three.names, f.member + 1,
                  reading ? CannotReadBox : CannotWriteBox);
    EXPECT_EQ(result.outcome, RunOutcome::MemberFailed);
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.back().error, f.error);
    EXPECT_EQ(window.messages.back().path,
              reading ? window.input : window.outDir + "/" + three.names[f.member]);
    Files expected;
    if (f.existingB) expected["B.TXT"] = oldB;
    for (std::size_t i = 0; i < f.member; ++i) expected[three.names[i]] = three.data[i];
    EXPECT_EQ(filesIn(tmp / "out"), expected);
    EXPECT_EQ(openDescriptors(), descriptors);
}

constexpr std::size_t MiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Faults, IoFault,
    ::testing::Values(
        Fault{"ReadAtFirstByte", FaultKind::Read, 1, 0, EIO, false},
        Fault{"ReadInSecondBuffer", FaultKind::Read, 1, MiB + 100, EIO, true},
        Fault{"ReadAtLastMembersLastByte", FaultKind::Read, 2, 4, EIO, true},
        Fault{"WriteAtFirstByte", FaultKind::Write, 1, 0, EIO, false},
        Fault{"DiskFullInside", FaultKind::Write, 1, MiB + MiB / 2, ENOSPC, false},
        Fault{"DiskFullInsideReplacement", FaultKind::Write, 1, MiB + MiB / 2, ENOSPC, true},
        Fault{"WriteReturnsZero", FaultKind::WriteZero, 1, 2 * MiB + 3, ENOSPC, false},
        Fault{"TooLargeAtBufferEdge", FaultKind::Write, 1, MiB, EFBIG, true},
        Fault{"FirstMemberWrite", FaultKind::Write, 0, 5, EIO, true},
        Fault{"CloseFails", FaultKind::Close, 1, 0, EIO, false},
        Fault{"CloseFailsOnReplacement", FaultKind::Close, 1, 0, EIO, true},
        Fault{"CloseFailsOnFirst", FaultKind::Close, 0, 0, EDQUOT, false},
        Fault{"ReplacingFails", FaultKind::Replace, 1, 0, EXDEV, true},
        Fault{"RemovingTheOldFileFails", FaultKind::UnlinkOld, 1, 0, EIO, true}),
    [](const auto& info) { return std::string(info.param.what); });

// Two failures in a row: the old file can be neither removed nor swapped back. It then lives
// under the temporary name, and must survive the clean-up.
class StuckSwapIo : public Io {
public:
    int exchange(const char* a, const char* b) override {
        if (exchanges_++ == 0) return Io::exchange(a, b);
        errno = EIO;
        return -1;
    }
    int unlink(const char* path) override {
        if (unlinks_++ > 0) return Io::unlink(path);
        errno = EPERM;
        return -1;
    }

private:
    int exchanges_ = 0, unlinks_ = 0;
};

TEST(IoFaultOnReplace, AnOldFileThatCannotBeSwappedBackIsNeverRemoved) {
    TempDir tmp;
    ArchiveBuilder().member("B", "TXT", "new").write(tmp / "BG.VCT");
    fs::create_directory(tmp / "out");
    writeFile(tmp / "out" / "B.TXT", "old");
    StuckSwapIo io;
    FakeWindow window;
    window.input = tmp / "BG.VCT";
    window.outDir = tmp / "out";
    EXPECT_EQ(window.click({.io = &io}).outcome, RunOutcome::MemberFailed);
    EXPECT_EQ(window.messages.back().id, MessageId::CannotWrite);
    std::vector<std::string> contents;
    for (const auto& [name, data] : filesIn(tmp / "out")) contents.push_back(data);
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"new", "old"}));
}

// The directory is read past the first member's start, so a read failing there fails it too.
TEST(IoFaultBeforeAnyMember, AFailingDirectoryReadListsNothing) {
    const ThreeMembers three = threeMembers();
    TempDir tmp;
    three.archive.write(tmp / "BG.VCT");
    const Fault fault{"DirectoryRead", FaultKind::Read, 0, 0, EIO, false};
    FailingIo io(fault, three.offsetOf(0));
    io.armed = true;
    FakeWindow window;
    window.input = tmp / "BG.VCT";
    window.outDir = tmp / "out";
    window.list = {"kept from the last run"};
    EXPECT_EQ(window.click({.io = &io}).outcome, RunOutcome::CannotRead);
    expectEndedAt(window.calls, three.names, 0, CannotReadBox);
    EXPECT_EQ(window.list.size(), 1u);
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

}  // namespace
}  // namespace vct::testing
