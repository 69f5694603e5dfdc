// Patches under failures: a full disk or a failing rename while a patch is made or applied, and
// an apply killed at any moment, leave the archive as it was and nothing half written under the
// name asked for.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/archive_file.h"
#include "vct/io.h"
#include "vct/names.h"
#include "vct/patch.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Members of `scale` × 64 KiB of bytes that compress a little; `edit` changes every third.
std::string archiveOf(std::size_t members, std::size_t scale, bool edit) {
    ArchiveBuilder b;
    for (std::size_t i = 0; i < members; ++i) {
        std::string data(scale * 65536 / members + i, '\0');
        std::mt19937 random(static_cast<unsigned>(i));
        for (char& c : data) c = static_cast<char>(random() % 96);
        if (edit && i % 3 == 0) data.replace(0, 9, "translated");
        b.member("M" + std::to_string(i), "DAT", std::move(data));
    }
    return b.bytes();
}

const std::vector<Fault>& faults() {
    static const std::vector<Fault> table = {
        {"the disk full at once", FaultKind::Write, 0, 0, ENOSPC, false},
        {"the disk full midway", FaultKind::Write, 0, 300000, ENOSPC, false},
        {"a write that makes no progress", FaultKind::WriteZero, 0, 100000, 0, false},
        {"over the file-size limit", FaultKind::Write, 0, 200000, EFBIG, false},
        {"a failing close", FaultKind::Close, 0, 0, EIO, false},
        {"a failing rename", FaultKind::Replace, 0, 0, EIO, false},
    };
    return table;
}

class PatchFault : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        writeFile(tmp / "OLD.VCT", archiveOf(24, 16, false));
        writeFile(tmp / "NEW.VCT", archiveOf(24, 16, true));
        ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
        writeFile(tmp / "GAME.VCT", readFile(tmp / "OLD.VCT"));
    }
    // The one line a failure gives names the file and the system's reason.
    void expectReported(const std::vector<std::string>& problems, const fs::path& file) {
        ASSERT_EQ(problems.size(), 1u);
        const Fault& f = GetParam();
        EXPECT_TRUE(problems[0].starts_with(file.string() + ": ")) << problems[0];
        const std::string reason = errorText(f.kind == FaultKind::WriteZero ? ENOSPC : f.error);
        EXPECT_NE(problems[0].find(reason), std::string::npos) << problems[0];
    }
    TempDir tmp;
};

TEST_P(PatchFault, ApplyLeavesTheArchiveAndWritesNothing) {
    const auto before = namesIn(tmp.path());
    const std::string game = readFile(tmp / "GAME.VCT");
    for (const bool inPlace : {false, true}) {
        // A new file is named without replacing anything: only a replacing rename fails.
        if (GetParam().kind == FaultKind::Replace && !inPlace) continue;
        FailingIo io(GetParam());
        ApplyOptions o;
        o.inPlace = inPlace;
        o.output = tmp / "OUT.VCT";
        const ApplyResult r = applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o, io);
        expectReported(r.problems, inPlace ? tmp / "GAME.VCT" : tmp / "OUT.VCT");
        EXPECT_TRUE(readFile(tmp / "GAME.VCT") == game);
        EXPECT_EQ(namesIn(tmp.path()), before) << "in place: " << inPlace;  // no .orig either
    }
}

TEST_P(PatchFault, CreateWritesNoPatch) {
    writeFile(tmp / "NEXT.QMP", "an older patch");  // so that the rename replaces
    const auto before = namesIn(tmp.path());
    Fault f = GetParam();
    f.byte /= 1000;  // a patch is far smaller than an archive
    FailingIo io(f);
    const std::string e = createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "NEXT.QMP", true, io);
    expectReported({e}, tmp / "NEXT.QMP");
    EXPECT_EQ(namesIn(tmp.path()), before);
    EXPECT_EQ(readFile(tmp / "NEXT.QMP"), "an older patch");
}

INSTANTIATE_TEST_SUITE_P(Faults, PatchFault, ::testing::ValuesIn(faults()));

// Killed at any moment, an apply in place leaves the archive as it was or as the patch makes it,
// never anything between; applying to OUT leaves no OUT or a complete one.
TEST(PatchKill, LeavesTheArchiveOrTheWholeResult) {
    TempDir tmp;
    const std::string old = archiveOf(64, 512, false), made = archiveOf(64, 512, true);
    writeFile(tmp / "OLD.VCT", old);
    writeFile(tmp / "NEW.VCT", made);
    ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
    const auto apply = [&](bool inPlace) {
        ApplyOptions o;
        o.inPlace = inPlace;
        o.backup = false;
        o.output = tmp / "OUT.VCT";
        return applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o).ok();
    };
    writeFile(tmp / "GAME.VCT", old);
    const auto start = Clock::now();
    ASSERT_TRUE(apply(false));
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    fs::remove(tmp / "OUT.VCT");
    std::mt19937 random(7);
    std::uniform_int_distribution<long> moment(0, full.count() * 5 / 4);
    int interrupted = 0;
    for (int run = 0; run < 24; ++run) {
        const bool inPlace = run % 2 == 1;
        writeFile(tmp / "GAME.VCT", old);
        const pid_t child = ::fork();
        if (child == 0) ::_exit(apply(inPlace) ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        interrupted += WIFSIGNALED(status);
        const std::string game = readFile(tmp / "GAME.VCT");
        EXPECT_TRUE(game == old || (inPlace && game == made)) << "run " << run;
        if (fs::exists(tmp / "OUT.VCT")) {
            EXPECT_TRUE(readFile(tmp / "OUT.VCT") == made) << "run " << run;
        }
        fs::remove(tmp / "OUT.VCT");
        for (const std::string& name : namesIn(tmp.path()))
            EXPECT_TRUE(name.ends_with(".VCT") || name.ends_with(".QMP") || isTemporaryName(name))
                << name;
    }
    EXPECT_GT(interrupted, 0) << "no run was killed before it ended";
}

}  // namespace
}  // namespace vct::testing
