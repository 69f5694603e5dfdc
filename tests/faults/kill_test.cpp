// A process killed at any moment (SIGKILL: nothing of ours runs) leaves no member file that is
// not complete under its own name, and a run with keepExisting afterwards completes the tree.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/names.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About 200 members of 16 B to 1 MiB, sizes spread evenly on a log scale, each its own bytes.
ArchiveBuilder mixedArchive(std::mt19937& random, Files& members) {
    ArchiveBuilder archive;
    std::uniform_real_distribution<double> logSize(4.0, 20.0);
    for (int i = 0; i < 200; ++i) {
        std::string data(static_cast<std::size_t>(std::exp2(logSize(random))), '\0');
        for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(i * 31 + k / 7);
        const std::string stem = "M" + std::to_string(i);
        members[stem + ".DAT"] = data;
        archive.member(stem, "DAT", std::move(data));
    }
    return archive;
}

// Extracts into `out` with unnamed files or with temporary names, on `jobs` threads; the
// outcome, or -1 when it did not complete.
int extract(const fs::path& archive, const fs::path& out, bool unnamed, bool keep,
            unsigned jobs = 1) {
    const Fault none{"None", FaultKind::Read, 0, 0, 0, false};  // reads fail only once armed
    FailingIo io(none);
    io.unnamedFiles = unnamed;
    FakeWindow window;
    window.input = archive;
    window.outDir = out;
    const RunResult r = window.click({.keepExisting = keep, .io = &io, .jobs = jobs});
    return r.completed() ? 0 : -1;
}

TEST(KilledAtAnyMoment, NoMemberFileIsShortAndKeepingFinishesTheTree) {
    std::mt19937 random(1994);
    Files members;
    TempDir tmp;
    mixedArchive(random, members).write(tmp / "MIX.VCT");
    const auto start = Clock::now();
    ASSERT_EQ(extract(tmp / "MIX.VCT", tmp / "clean", true, false), 0);
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_EQ(filesIn(tmp / "clean"), members);

    const fs::path out = tmp / "out";
    std::uniform_int_distribution<long> moment(0, full.count() * 3 / 2);
    int leftDirectories = 0;
    for (int run = 0; run < 50; ++run) {
        if (run % 5 == 0) fs::remove_all(out);  // a fresh tree now and then, else replacements
        const bool unnamed = run % 2 == 0;
        // Four workers replacing take temporary names in directories of their own.
        const unsigned jobs = run / 2 % 2 == 0 ? 1 : 4;
        const pid_t child = ::fork();
        if (child == 0) ::_exit(extract(tmp / "MIX.VCT", out, unnamed, false, jobs) == 0 ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!fs::exists(out)) continue;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename();
            const auto member = members.find(name);
            if (member == members.end()) {
                EXPECT_TRUE(isTemporaryName(name)) << "run " << run << ": " << name;
                leftDirectories += entry.is_directory();
            } else {
                EXPECT_TRUE(readFile(entry.path()) == member->second)
                    << "run " << run << ": " << name;
            }
        }
    }
    EXPECT_GT(leftDirectories, 0) << "no run was killed while its workers replaced files";
    ASSERT_EQ(extract(tmp / "MIX.VCT", out, true, true), 0);
    EXPECT_EQ(filesIn(out), members);  // no temporary left either: their processes have ended
}

}  // namespace
}  // namespace vct::testing
