// Another process sweeping the directory a live run writes in removes nothing that run still
// writes, also from a PID namespace of its own, where our process ids mean nothing; and what a
// killed run left is removed by the next run into that directory.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/archive_creator.h"
#include "vct/io.h"
#include "vct/names.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

constexpr int CannotUnshare = 77;

// Sweeps `dir` over and over in a process of its own, in a new PID namespace when asked, until
// destroyed.
class Sweeper {
public:
    Sweeper(const fs::path& dir, bool otherNamespace) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[1]);
            if (otherNamespace && ::unshare(CLONE_NEWPID) != 0) ::_exit(CannotUnshare);
            // The first child of the unshared process is the new namespace's first process.
            const pid_t sweeper = otherNamespace ? ::fork() : 0;
            if (sweeper == 0) sweepUntilClosed(dir, fds[0]);
            int status = 0;
            ::waitpid(sweeper, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
        ::close(fds[0]);
        stop_ = fds[1];
    }
    // The sweeper's exit status.
    int stop() {
        ::close(stop_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    [[noreturn]] static void sweepUntilClosed(const fs::path& dir, int stop) {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        pollfd p{stop, POLLIN, 0};
        while (::poll(&p, 1, 0) == 0)
            static_cast<void>(removeAbandonedTemporaries(Io::system(), fd));
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int stop_ = -1;
};

bool canUnsharePids() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::unshare(CLONE_NEWPID) == 0 ? 0 : CannotUnshare);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ArchiveBuilder manyMembers(Files& members) {
    ArchiveBuilder archive;
    for (int i = 0; i < 1500; ++i) {
        const std::string stem = "M" + std::to_string(i);
        members[stem + ".DAT"] = std::string(100 + i % 300, static_cast<char>('a' + i % 26));
        archive.member(stem, "DAT", members[stem + ".DAT"]);
    }
    return archive;
}

enum class Writer { Extract1, Extract4, Create };

struct SweepRow {
    const char* what;
    Writer writer;
    bool otherNamespace;
};
void PrintTo(const SweepRow& row, std::ostream* os) {
    *os << row.what;
}

class SweepBesideALiveRun : public ::testing::TestWithParam<SweepRow> {};

// Over an existing tree every member's file is a temporary for a moment, and create's archive is
// one while it is written. Before writers held locks, a sweep from another PID namespace took
// them for a killed run's: the live run failed with "No such file or directory".
TEST_P(SweepBesideALiveRun, RemovesNothingItWrites) {
    const SweepRow& row = GetParam();
    if (row.otherNamespace && !canUnsharePids())
        GTEST_SKIP() << "cannot make a PID namespace here (needs root): not tested";
    TempDir tmp;
    Files members;
    const ArchiveBuilder archive = manyMembers(members);
    archive.write(tmp / "MANY.VCT");
    fs::create_directory(tmp / "out");
    FakeWindow window;
    window.input = tmp / "MANY.VCT";
    window.outDir = tmp / "out";
    const unsigned jobs = row.writer == Writer::Extract4 ? 4 : 1;
    ASSERT_TRUE(window.click({.jobs = jobs}).completed());
    for (int round = 0; round < 4; ++round) {
        Sweeper sweeper(tmp / "out", row.otherNamespace);
        if (row.writer == Writer::Create) {
            std::vector<MemberSource> sources;
            for (const auto& [name, data] : members)
                sources.push_back(MemberSource::inMemory(name, data));
            const CreateResult r = writeArchive(tmp / "out" / "NEW.VCT", {}, sources);
            EXPECT_EQ(r.problem, Problem::None) << "round " << round << ": " << describe(r);
        } else {
            window.messages.clear();
            EXPECT_TRUE(window.click({.jobs = jobs}).completed())
                << "round " << round << ": "
                << (window.messages.empty() ? "" : std::strerror(window.messages[0].error));
        }
        ASSERT_EQ(sweeper.stop(), 0);
    }
    Files left = filesIn(tmp / "out");
    left.erase("NEW.VCT");
    EXPECT_EQ(left, members);
}

INSTANTIATE_TEST_SUITE_P(
    Sweepers, SweepBesideALiveRun,
    ::testing::Values(SweepRow{"ExtractOneThread", Writer::Extract1, false},
                      SweepRow{"ExtractFourWorkers", Writer::Extract4, false},
                      SweepRow{"Create", Writer::Create, false},
                      SweepRow{"ExtractOneThreadFromAnotherPidNamespace", Writer::Extract1, true},
                      SweepRow{"ExtractFourWorkersFromAnotherPidNamespace", Writer::Extract4, true},
                      SweepRow{"CreateFromAnotherPidNamespace", Writer::Create, true}),
    [](const auto& info) { return std::string(info.param.what); });

// What a create or a Save killed mid-write left beside its target goes with the next one there.
TEST(SweepOfCreate, RemovesWhatAKilledCreateLeft) {
    TempDir tmp;
    const std::string target = tmp / "NEW.VCT";
    const pid_t child = ::fork();
    if (child == 0) {
        std::string temporary;
        int fd = -1;
        if (createTemporaryBeside(Io::system(), target, temporary, fd) != 0) ::_exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(namesIn(tmp.path()).size(), 1u);
    EXPECT_TRUE(isTemporaryName(namesIn(tmp.path()).front()));
    const CreateResult r = writeArchive(target, {}, {MemberSource::inMemory("A.TXT", "a")});
    ASSERT_EQ(r.problem, Problem::None);
    EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"NEW.VCT"});
}

}  // namespace
}  // namespace vct::testing
