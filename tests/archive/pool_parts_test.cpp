// The pool's parts on their own, each with members the test hands it; how the pool drives them
// together is extraction_pool_test.cpp's.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pool/naming_order.h"
#include "pool/old_files.h"
#include "pool/splits.h"
#include "pool/temporary_dirs.h"
#include "pool/tight_disk.h"
#include "support/temp_dir.h"

namespace vct::pool {

// What the pool keeps for each member under its mutex, set here as a worker's job would.
struct MemberStateForTests {
    static MemberState& of(const Member& m) { return m.state_; }
};

namespace {

namespace fs = std::filesystem;
using vct::testing::readFile;
using vct::testing::TempDir;
using vct::testing::writeFile;

MemberPtr member(const std::string& name, std::int64_t size, int dirFd = -1,
                 unsigned generation = 1) {
    return std::make_shared<Member>(Io::system(), PoolMember{0, dirFd, name, 0, size},
                                    "dir/" + name, generation);
}

void copiedAs(const MemberPtr& m, WriteStatus status = WriteStatus::Written) {
    MemberStateForTests::of(*m).copied = true;
    MemberStateForTests::of(*m).outcome = {status, 0};
}

std::vector<std::string> names(const std::vector<MemberPtr>& members) {
    std::vector<std::string> n;
    for (const MemberPtr& m : members) n.push_back(m->member.name);
    return n;
}

// A member starts while the finished files waiting behind the head hold no more than the bound,
// the one next in line counted and the head not; one larger than the bound starts once it is
// next in line.
TEST(NamingOrder, StartsWhileWhatWaitsStaysWithinTheBound) {
    const struct {
        std::vector<std::int64_t> sizes;  // the first is started, the rest are asked about in turn
        std::vector<bool> starts;
    } cases[] = {
        {{50, 60, 40, 1}, {true, true, false}},  // 60, 100, then 101 would wait
        {{500, 100, 1}, {true, false}},          // the head's size does not count
        {{10, 200}, {false}},                    // too large while another waits for its name
        {{0, 0, 0}, {true, true}},
    };
    for (const auto& c : cases) {
        NamingOrder order;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            order.submit(member("M" + std::to_string(i), c.sizes[i]));
        order.start();
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(order.mayStart(100), c.starts[i]) << "member " << i + 1;
            if (!order.mayStart(100)) break;
            order.start();
        }
    }
    NamingOrder alone;
    alone.submit(member("ONLY", 1000));
    EXPECT_TRUE(alone.mayStart(100));
}

// However small, no more files wait open than the bound on descriptors allows.
TEST(NamingOrder, StartsNoMoreThanTheFilesItMayHoldOpen) {
    NamingOrder order;
    for (std::size_t i = 0; i <= StartedLength; ++i)
        order.submit(member("M" + std::to_string(i), 0));
    std::size_t started = 0;
    while (order.mayStart(1 << 20)) order.start(), ++started;
    EXPECT_EQ(started, StartedLength);
}

// Only a run of finished members from the head is named, in submission order; what could not
// be named goes back in front, in order.
TEST(NamingOrder, NamesTheFinishedHeadInOrder) {
    NamingOrder order;
    std::vector<MemberPtr> m;
    for (const char* n : {"A", "B", "C", "D"}) {
        m.push_back(member(n, 1));
        order.submit(m.back());
        order.start();
    }
    copiedAs(m[1]);
    EXPECT_FALSE(order.nameable()) << "B waits for A";
    copiedAs(m[0]);
    copiedAs(m[3]);
    ASSERT_TRUE(order.nameable());
    const std::vector<MemberPtr> batch = order.takeBatch();
    EXPECT_EQ(names(batch), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(order.nameable()) << "one batch at a time";
    order.namingEnded();
    order.putBack(batch, 1);
    EXPECT_EQ(names({order.started().begin(), order.started().end()}),
              (std::vector<std::string>{"B", "C", "D"}));
}

// A second member of a name (ASCII case aside) waits until the first has ended; dropping the
// queue ends what was queued.
TEST(NamingOrder, OneMemberOfANameAtATime) {
    NamingOrder order;
    const MemberPtr first = member("Name.DAT", 1);
    order.submit(first);
    EXPECT_FALSE(order.accepts(member("NAME.dat", 1)->key));
    EXPECT_TRUE(order.accepts(member("Other.DAT", 1)->key));
    order.start();
    order.ended(*first);
    EXPECT_TRUE(order.accepts(member("NAME.dat", 1)->key));
    order.submit(member("QUEUED", 1));
    order.dropQueued();
    EXPECT_FALSE(order.queued());
    EXPECT_TRUE(order.accepts(member("QUEUED", 1)->key));
}

// A directory's identity is looked up once while members submitted under its descriptor are
// unfinished, and again after, since the number may then name another directory.
TEST(NamingOrder, LooksADirectoryUpAgainOnceItsMembersEnded) {
    TempDir tmp;
    fs::create_directories(tmp / "a");
    const int a = ::open((tmp / "a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(a, &st), 0);
    const std::string id = std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino);
    NamingOrder order;
    const PoolMember p{0, a, "X", 0, 1};
    EXPECT_EQ(order.pathOf(Io::system(), p), id + "/X");
    const unsigned generation = order.generation();
    const auto m = std::make_shared<Member>(Io::system(), p, id + "/X", generation);
    order.submit(m);
    EXPECT_EQ(order.pathOf(Io::system(), p), id + "/X");
    EXPECT_EQ(order.generation(), generation) << "looked up again while in use";
    order.start();
    order.ended(*m);
    order.pathOf(Io::system(), p);
    EXPECT_GT(order.generation(), generation);
    ::close(a);
}

// A split member hands out its ranges in order to two writers at most; its copy is over when
// the last writer leaves with every byte taken, or, after a failure, with no more handed out.
TEST(Splits, HandsOutRangesToTwoWritersUntilTheLastOneLeaves) {
    Splits splits(10);
    const MemberPtr m = member("BIG", 35);
    splits.add(m);
    const auto first = splits.take(), second = splits.take();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::make_pair(first->from, first->length),
              std::make_pair(std::int64_t(0), std::int64_t(10)));
    EXPECT_EQ(second->from, 10);
    EXPECT_FALSE(splits.hasWork()) << "a third writer only waits";
    EXPECT_FALSE(splits.copied(*m, {}, false));
    const auto third = splits.take();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->from, 20);
    EXPECT_FALSE(splits.copied(*m, {}, false));
    const auto last = splits.take();
    ASSERT_TRUE(last);
    EXPECT_EQ(std::make_pair(last->from, last->length),
              std::make_pair(std::int64_t(30), std::int64_t(5)));
    EXPECT_FALSE(splits.hasWork());
    EXPECT_FALSE(splits.copied(*m, {}, false)) << "a writer is still copying";
    const auto over = splits.copied(*m, {}, false);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, WriteStatus::Written);
}

TEST(Splits, AFailedRangeEndsTheCopyWithItsFailure) {
    Splits splits(10);
    const MemberPtr m = member("BIG", 100);
    splits.add(m);
    ASSERT_TRUE(splits.take() && splits.take());
    EXPECT_FALSE(splits.copied(*m, {WriteStatus::WriteFailed, EIO}, false));
    EXPECT_FALSE(splits.hasWork()) << "nothing more of a failed member";
    const auto over = splits.copied(*m, {}, false);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, WriteStatus::WriteFailed);
    EXPECT_EQ(over->error, EIO);
}

// After an earlier member failed, a split no one copies ends at once, one being copied when its
// writer leaves.
TEST(Splits, AnEarlierFailureEndsEachSplitWhenItsWritersLeave) {
    Splits splits(10);
    const MemberPtr idle = member("IDLE", 100), busy = member("BUSY", 100);
    splits.add(busy);
    ASSERT_TRUE(splits.take());
    ASSERT_TRUE(splits.take());
    EXPECT_FALSE(splits.copied(*busy, {}, false));
    splits.add(idle);
    ASSERT_TRUE(splits.copied(*busy, {}, false) == std::nullopt);
    ASSERT_TRUE(splits.take());  // of BUSY again
    const auto ended = splits.endIdle();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].first, idle);
    EXPECT_TRUE(splits.copied(*busy, {}, true));
    EXPECT_FALSE(splits.hasWork());
}

// From the member that met a full disk on, what finished frees its file and is copied again;
// what is before it is named as it comes, and what did not finish goes on.
TEST(TightDisk, RetriesWhatFinishedAfterTheFailingMember) {
    std::deque<MemberPtr> started;
    for (const char* n : {"A", "B", "C", "D", "E"}) started.push_back(member(n, 1));
    copiedAs(started[0]);
    copiedAs(started[2]);
    copiedAs(started[4], WriteStatus::WriteFailed);
    TightDisk disk;
    EXPECT_FALSE(disk.alone());
    disk.begin(started, started[1]);
    EXPECT_TRUE(disk.alone());
    const auto retried = [&](int i) { return MemberStateForTests::of(*started[i]).retry; };
    EXPECT_FALSE(retried(0));
    EXPECT_TRUE(retried(2));
    EXPECT_FALSE(MemberStateForTests::of(*started[2]).copied);
    EXPECT_FALSE(retried(3)) << "not finished";
    EXPECT_FALSE(retried(4)) << "a failure stays its result";
    EXPECT_FALSE(disk.waitsBehindARetry(started, started[0]));
    EXPECT_TRUE(disk.waitsBehindARetry(started, started[3]));
    EXPECT_FALSE(disk.headRetries(started));
    started.pop_front();
    started.pop_front();
    EXPECT_TRUE(disk.headRetries(started));
    disk.retryAlone(*started[0]);
    EXPECT_FALSE(retried(0));
    EXPECT_TRUE(MemberStateForTests::of(*started[0]).alone);
}

TEST(TemporaryDirectories, AreMadeInTheMembersDirectoryAndRemovedTogether) {
    TempDir tmp;
    fs::create_directories(tmp / "out");
    const int out = ::open((tmp / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    TemporaryDirectories made;
    const unsigned epoch = made.epoch();
    for (int i = 0; i < 2; ++i) {
        TemporaryDirectory d = makeTemporaryDirectory(Io::system(), out);
        ASSERT_GE(d.fd, 0);
        EXPECT_TRUE(fs::is_directory(tmp / "out" / d.name));
        made.add(std::move(d));
    }
    ::close(out);  // the run may close its handle first
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "out"), {}), 2);
    made.removeAll(Io::system());
    EXPECT_TRUE(fs::is_empty(tmp / "out"));
    EXPECT_NE(made.epoch(), epoch);
    EXPECT_EQ(makeTemporaryDirectory(Io::system(), -1).fd, -1);
}

// Fails the first unlink it is asked for.
class FailingUnlinkIo : public Io {
public:
    int unlinkat(int dirFd, const char* path, int flags) override {
        if (failNext) {
            failNext = false;
            errno = EIO;
            return -1;
        }
        return Io::unlinkat(dirFd, path, flags);
    }
    bool failNext = true;
};

// Removing the old file a member swapped out: gone, or gone already (a sweep took it); when the
// removal fails, the old file is back under the member's name and the new one is gone.
TEST(OldFiles, RemovalPutsTheOldFileBackWhenItFails) {
    TempDir tmp;
    const int dir = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const MemberPtr m = member("M.DAT", 3, dir);
    const OldFile old{m, dir, ".old"};
    writeFile(tmp / "M.DAT", "new");
    writeFile(tmp / ".old", "old");
    EXPECT_EQ(removeOldFile(Io::system(), old).status, WriteStatus::Written);
    EXPECT_FALSE(fs::exists(tmp / ".old"));
    EXPECT_EQ(removeOldFile(Io::system(), old).status, WriteStatus::Written) << "gone already";
    writeFile(tmp / ".old", "old");
    FailingUnlinkIo failing;
    const WriteOutcome failed = removeOldFile(failing, old);
    EXPECT_EQ(failed.status, WriteStatus::ReplaceFailed);
    EXPECT_EQ(failed.error, EIO);
    EXPECT_EQ(readFile(tmp / "M.DAT"), "old");
    EXPECT_FALSE(fs::exists(tmp / ".old"));
    ::close(dir);

    OldFiles queue;
    queue.add(old);
    queue.add({m, dir, ".second"});
    EXPECT_EQ(queue.take().temporary, ".old");
    EXPECT_EQ(queue.pending(), 2u);
    queue.removed();
    EXPECT_TRUE(queue.queued());
    EXPECT_EQ(queue.take().temporary, ".second");
    EXPECT_FALSE(queue.queued());
}

}  // namespace
}  // namespace vct::pool
