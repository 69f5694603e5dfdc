// Failures injected through the Io seam: reads, writes and closes that fail at a chosen byte.
#include <errno.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "outcome.h"
#include "support/failing_io.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "vct/extraction.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

std::size_t openDescriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// Each fault with unnamed files (O_TMPFILE) and on a file system that has none, with the members
// written one after the other and by four workers at once, where the failing one fails while
// others run: the same files are left and the same message is shown.
class IoFault : public ::testing::TestWithParam<std::tuple<Fault, bool, unsigned>> {};

TEST_P(IoFault, EndsTheRunAndLeavesOnlyWholeFiles) {
    const auto& [f, unnamed, jobs] = GetParam();
    const SpanningMembers three = spanningMembers();
    TempDir tmp;
    three.archive.write(tmp / "BG.VCT");
    fs::create_directory(tmp / "out");
    if (f.existingB) writeFile(tmp / "out" / "B.TXT", OldB);

    FailingIo io(f, three.offsetOf(f.output));
    io.unnamedFiles = unnamed;
    if (jobs > 1) io.outputData = three.data;
    FakeWindow window;
    window.input = tmp / "BG.VCT";
    window.outDir = tmp / "out";
    window.onEvents = [&](std::size_t) { io.armed = true; };
    const std::size_t descriptors = openDescriptors();
    const RunResult result = window.click({.io = &io, .jobs = jobs});

    const bool reading = f.kind == FaultKind::Read;
    const std::string& box = reading ? CannotReadBox : CannotWriteBox;
    // Workers may have been handed members after the failing one: more may be listed.
    if (jobs == 1)
        expectEndedAt(window.calls, three.names, f.output + 1, box);
    else
        EXPECT_EQ(std::vector(window.calls.end() - 2, window.calls.end()),
                  (std::vector{box, IdleCaptionCall}));
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(result.failed() && result.stage == Stage::WriteMember);
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.back().error, f.error);
    EXPECT_EQ(window.messages.back().path,
              reading ? window.input : window.outDir + "/" + three.names[f.output]);
    Files left = filesIn(tmp / "out");
    // With workers, an old file is removed after later members have their names: those stay.
    const auto c = left.find("C.TXT");
    if (jobs > 1 && f.kind == FaultKind::UnlinkOld && c != left.end() && c->second == three.data[2])
        left.erase(c);
    EXPECT_EQ(left, three.filesBefore(f.output, f.existingB));
    EXPECT_EQ(openDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IoFault,
    ::testing::Combine(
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
            Fault{"LastMemberWrite", FaultKind::Write, 2, 1, EIO, true},
            Fault{"CloseFails", FaultKind::Close, 1, 0, EIO, false},
            Fault{"CloseFailsOnReplacement", FaultKind::Close, 1, 0, EIO, true},
            Fault{"CloseFailsOnFirst", FaultKind::Close, 0, 0, EDQUOT, false},
            Fault{"ReplacingFails", FaultKind::Replace, 1, 0, EXDEV, true},
            Fault{"RemovingTheOldFileFails", FaultKind::UnlinkOld, 1, 0, EIO, true}),
        ::testing::Bool(), ::testing::Values(1u, 4u)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).what) +
               (std::get<1>(info.param) ? "Unnamed" : "TemporaryName") +
               (std::get<2>(info.param) > 1 ? "FourWorkers" : "");
    });

// Two failures in a row: the old file can be neither removed nor swapped back. It then lives
// under the temporary name, and must survive the clean-up.
class StuckSwapIo : public Io {
public:
    int renameat2(int fromDir, const char* from, int toDir, const char* to,
                  unsigned flags) override {
        if (renames_++ == 0) return Io::renameat2(fromDir, from, toDir, to, flags);
        errno = EIO;
        return -1;
    }
    int unlinkat(int dirFd, const char* name, int flags) override {
        if (unlinks_++ > 0) return Io::unlinkat(dirFd, name, flags);
        errno = EPERM;
        return -1;
    }

private:
    int renames_ = 0, unlinks_ = 0;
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
    const RunResult r = window.click({.io = &io});
    EXPECT_TRUE(r.failed() && r.stage == Stage::WriteMember);
    EXPECT_EQ(window.messages.back().stage, Stage::WriteMember);
    EXPECT_EQ(window.messages.back().problem, Problem::WriteFailed);
    std::vector<std::string> contents;
    for (const auto& [name, data] : filesIn(tmp / "out")) contents.push_back(data);
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"new", "old"}));
}

// The directory is read past the first member's start, so a read failing there fails it too.
TEST(IoFaultBeforeAnyMember, AFailingDirectoryReadListsNothing) {
    const SpanningMembers three = spanningMembers();
    TempDir tmp;
    three.archive.write(tmp / "BG.VCT");
    const Fault fault{"DirectoryRead", FaultKind::Read, 0, 0, EIO, false};
    FailingIo io(fault, three.offsetOf(0));
    io.armed = true;
    FakeWindow window;
    window.input = tmp / "BG.VCT";
    window.outDir = tmp / "out";
    window.list = {"kept from the last run"};
    const RunResult r = window.click({.io = &io});
    EXPECT_EQ(std::make_pair(r.stage, r.problem), std::make_pair(Stage::Read, Problem::ReadFailed));
    expectEndedAt(window.calls, three.names, 0, CannotReadBox);
    EXPECT_EQ(window.list.size(), 1u);
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

}  // namespace
}  // namespace vct::testing
