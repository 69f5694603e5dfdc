#include "extraction_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/archive_file.h"
#include "vct/extraction.h"
#include "vct/names.h"

namespace vct {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::chrono_literals;

// Writes are told apart by the first byte they write, which each test makes that of one member
// or one chunk. Held writes wait until they are let go; those of the failing one fail.
class ScriptedIo : public Io {
public:
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        return pass(buffer) ? Io::write(fd, buffer, count) : -1;
    }
    ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
        if (!pass(buffer)) return -1;
        const ssize_t w = Io::pwrite(fd, buffer, count, offset);
        const std::lock_guard lock(mutex_);
        written_.insert(*static_cast<const char*>(buffer));
        changed_.notify_all();
        return w;
    }

    void hold(std::set<char> ids) {
        const std::lock_guard lock(mutex_);
        held_ = std::move(ids);
    }
    void release(char id, bool fail = false) {
        {
            const std::lock_guard lock(mutex_);
            held_.erase(id);
            if (fail) failing_ = id;
        }
        changed_.notify_all();
    }
    // Until a write of `id` has gone through.
    void awaitWritten(char id) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 20s, [&] { return written_.contains(id); }))
            ADD_FAILURE() << "never a write of " << id;
    }
    std::size_t writtenCount() {
        const std::lock_guard lock(mutex_);
        return written_.size();
    }
    // Until `n` writes wait (or are about to) behind held members.
    void awaitHeld(std::size_t n) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 20s, [&] { return waiting_ >= n; }))
            ADD_FAILURE() << "never " << n << " writes held";
    }

private:
    // False, with errno set, when the write must fail.
    bool pass(const void* buffer) {
        std::unique_lock lock(mutex_);
        const char id = *static_cast<const char*>(buffer);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_.contains(id); });
        --waiting_;
        if (id != failing_) return true;
        errno = ENOSPC;
        return false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<char> held_, written_;
    char failing_ = 0;
    std::size_t waiting_ = 0;
};

// Each file's first byte and size: enough to tell the members apart, short enough to print.
std::map<std::string, std::string> shortly(const Files& files) {
    std::map<std::string, std::string> s;
    for (const auto& [name, data] : files)
        s[name] = data.substr(0, 1) + std::to_string(data.size());
    return s;
}

struct Input {
    std::string name;
    std::string data;
};

class Pool : public ::testing::Test {
protected:
    // The archive of `inputs`, opened, and the members as the run would hand them over, for an
    // empty out/.
    std::vector<PoolMember> open(const std::vector<Input>& inputs) {
        fs::remove_all(tmp / "out");
        archive.close();
        ArchiveBuilder builder;
        for (const Input& in : inputs)
            builder.member(in.name.substr(0, in.name.find('.')),
                           in.name.substr(in.name.find('.') + 1), in.data);
        builder.write(tmp / "A.VCT");
        fs::create_directory(tmp / "out");
        if (dirFd >= 0) ::close(dirFd);
        dirFd = ::open((tmp / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_FALSE(archive.open(tmp / "A.VCT"));
        bool recognised = false;
        EXPECT_EQ(archive.recognise(recognised), 0);
        Directory directory;
        EXPECT_EQ(archive.readDirectory(directory), 0);
        std::vector<PoolMember> members;
        for (std::size_t i = 0; i < directory.entries.size(); ++i)
            members.push_back(
                {i, dirFd, inputs[i].name, directory.entries[i].offset, directory.entries[i].size});
        return members;
    }

    // Every result until the pool is idle, by member index.
    static std::map<std::size_t, PoolResult> allResults(ExtractionPool& pool) {
        std::map<std::size_t, PoolResult> all;
        for (std::vector<PoolResult> some; !(some = pool.collect(true)).empty();)
            for (const PoolResult& r : some) all[r.index] = r;
        return all;
    }

    ~Pool() override {
        if (dirFd >= 0) ::close(dirFd);
    }

    TempDir tmp;
    ArchiveFile archive{Io::system()};
    int dirFd = -1;
};

// Many members under few names, in sizes that make an earlier one finish after a later one
// unless the pool keeps them in order. With keepExisting, the files that stood there before stay
// and a later member replaces what an earlier one wrote.
TEST_F(Pool, EqualNamesEndAsInDirectoryOrder) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "replace");
        std::mt19937 rng(7);
        std::vector<Input> inputs;
        Files expected;
        for (int i = 0; i < 60; ++i) {
            const std::string name = std::string(1, "ABCab"[rng() % 5]) + ".TXT";
            std::string data(rng() % 3 ? rng() % 64 + 1 : 2 * MiB + rng() % 1000, 'x');
            data[0] = static_cast<char>('0' + i % 40);
            inputs.push_back({name, data});
            expected[name] = data;
        }
        const std::vector<PoolMember> members = open(inputs);
        if (keep)
            for (const char* old : {"A.TXT", "b.TXT"}) {
                writeFile(tmp / "out" / old, "old");
                expected[old] = "old";
            }
        ExtractionPool pool(Io::system(), archive.fd(), {.workers = 4, .keepExisting = keep});
        for (const PoolMember& m : members) ASSERT_TRUE(pool.submit(m));
        const auto results = allResults(pool);
        EXPECT_EQ(results.size(), members.size());
        EXPECT_EQ(shortly(filesIn(tmp / "out")), shortly(expected));
    }
}

TEST_F(Pool, AMemberWaitsForAnUnfinishedOneOfTheSameName) {
    const std::vector<PoolMember> members = open({{"X.TXT", "0 earlier"}, {"X.TXT", "1 later"}});
    ScriptedIo io;
    io.hold({'0'});
    ExtractionPool pool(io, archive.fd(), {.workers = 2});
    ASSERT_TRUE(pool.submit(members[0]));
    io.awaitHeld(1);
    auto later = std::async(std::launch::async, [&] { return pool.submit(members[1]); });
    EXPECT_EQ(later.wait_for(200ms), std::future_status::timeout);
    io.release('0');
    EXPECT_TRUE(later.get());
    std::vector<std::size_t> order;
    for (std::vector<PoolResult> some; !(some = pool.collect(true)).empty();)
        for (const PoolResult& r : some) order.push_back(r.index);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"X.TXT", "1 later"}}));
}

// Member 1 is copied while member 0 is held. It has no name until member 0 has one; when member 0
// fails instead, it never gets one.
TEST_F(Pool, AMemberDoneEarlyWaitsUnnamedForThoseBeforeIt) {
    for (const bool failure : {false, true}) {
        SCOPED_TRACE(failure ? "failure" : "success");
        const std::vector<PoolMember> members = open({{"0.TXT", "0 slow"}, {"1.TXT", "1 quick"}});
        ScriptedIo io;
        io.hold({'0'});
        ExtractionPool pool(io, archive.fd(), {.workers = 2});
        for (const PoolMember& m : members) ASSERT_TRUE(pool.submit(m));
        io.awaitWritten('1');
        io.awaitHeld(1);
        EXPECT_EQ(namesIn(tmp / "out"), std::vector<std::string>{});
        io.release('0', failure);
        const auto results = allResults(pool);
        EXPECT_EQ(results.size(), failure ? 1u : 2u);
        EXPECT_EQ(results.at(0).outcome.status,
                  failure ? WriteStatus::WriteFailed : WriteStatus::Written);
        EXPECT_EQ(filesIn(tmp / "out"),
                  (failure ? Files{} : Files{{"0.TXT", "0 slow"}, {"1.TXT", "1 quick"}}));
    }
}

// Two workers are inside members 0 and 1, members 2 to 5 are queued; then member 0 fails, or
// the pool is stopped. Nothing queued is started and nothing more accepted; after a stop the two
// started members are named, after the failure neither is.
TEST_F(Pool, AfterAFailureOrAStopNoQueuedMemberIsStarted) {
    for (const bool failure : {true, false}) {
        SCOPED_TRACE(failure ? "failure" : "stop");
        std::vector<Input> inputs;
        for (char c = '0'; c <= '6'; ++c) inputs.push_back({std::string(1, c) + ".TXT", {c, '!'}});
        const std::vector<PoolMember> members = open(inputs);
        ScriptedIo io;
        io.hold({'0', '1'});
        ExtractionPool pool(io, archive.fd(), {.workers = 2});
        for (std::size_t i = 0; i < 6; ++i) ASSERT_TRUE(pool.submit(members[i]));
        io.awaitHeld(2);
        if (!failure) pool.stop();
        io.release('0', failure);
        io.release('1');
        const auto results = allResults(pool);
        EXPECT_FALSE(pool.submit(members[6]));
        EXPECT_EQ(results.size(), failure ? 1u : 2u);
        EXPECT_EQ(filesIn(tmp / "out"),
                  (failure ? Files{} : Files{{"0.TXT", "0!"}, {"1.TXT", "1!"}}));
    }
}

// BIG.BIN is cut into five chunks of 1,000 bytes, 'a' to 'e', which three workers copy; the
// chunk 'c' is held. Until it is let go the member has no file under its name, whatever stood
// there; if it then fails, nothing of the member is left and an old file stays as it was.
TEST_F(Pool, ASplitMemberIsNamedOnlyOnceEveryRangeIsCopied) {
    struct Row {
        const char* what;
        bool existing, keep, fails;
        WriteStatus status;
    };
    const Row rows[] = {
        {"fresh", false, false, false, WriteStatus::Written},
        {"over an old file", true, false, false, WriteStatus::Written},
        {"a chunk fails", false, false, true, WriteStatus::WriteFailed},
        {"a chunk fails over an old file", true, false, true, WriteStatus::WriteFailed},
        {"kept", true, true, false, WriteStatus::Skipped},
    };
    std::string data;
    for (char c = 'a'; c <= 'e'; ++c) data += std::string(1000, c);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<PoolMember> members = open({{"BIG.BIN", data}});
        if (row.existing) writeFile(tmp / "out" / "BIG.BIN", "old");
        const Files before = filesIn(tmp / "out");
        ScriptedIo io;
        io.hold({'c'});
        ExtractionPool pool(
            io, archive.fd(),
            {.workers = 3, .keepExisting = row.keep, .splitAbove = 1500, .chunkSize = 1000});
        ASSERT_TRUE(pool.submit(members[0]));
        if (!row.keep) io.awaitHeld(1);
        EXPECT_EQ(filesIn(tmp / "out"), before);
        io.release('c', row.fails);
        const auto results = allResults(pool);
        EXPECT_EQ(results.at(0).outcome.status, row.status);
        EXPECT_EQ(results.at(0).bytes, row.status == WriteStatus::Written ? data.size() : 0u);
        const bool replaced = row.status == WriteStatus::Written;
        EXPECT_EQ(filesIn(tmp / "out"), (replaced ? Files{{"BIG.BIN", data}} : before));
    }
}

// Fails the removal of the old file that holds `failing`, whatever name it has by then.
class FailingRemovalIo : public Io {
public:
    explicit FailingRemovalIo(std::string failing) : failing_(std::move(failing)) {}
    int unlinkat(int dirFd, const char* name, int flags) override {
        const int fd = Io::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        char bytes[64] = {};
        const ssize_t n = fd < 0 ? 0 : ::read(fd, bytes, sizeof bytes);
        if (fd >= 0) ::close(fd);
        if (n > 0 && std::string(bytes, static_cast<std::size_t>(n)) == failing_) {
            errno = EIO;
            return -1;
        }
        return Io::unlinkat(dirFd, name, flags);
    }

private:
    std::string failing_;
};

// While member 0 is held, the members after it that are done wait unnamed; they hold at most
// waitingBytes, however many the count would allow.
TEST_F(Pool, FilesWaitingForTheirTurnAreBoundedByBytes) {
    std::vector<Input> inputs{{"0.DAT", std::string(MiB, '0')}};
    for (char id = 'a'; id < 'm'; ++id)
        inputs.push_back({std::string(1, id) + ".DAT", std::string(MiB, id)});
    const std::vector<PoolMember> members = open(inputs);
    ScriptedIo io;
    io.hold({'0'});
    ExtractionPool pool(io, archive.fd(), {.workers = 4, .waitingBytes = 3 * MiB});
    for (const PoolMember& m : members) ASSERT_TRUE(pool.submit(m));
    io.awaitHeld(1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(io.writtenCount(), 3u);
    io.release('0');
    EXPECT_EQ(allResults(pool).size(), members.size());
    EXPECT_EQ(filesIn(tmp / "out").size(), members.size());
}

// Records each request for room made in advance, by the size of the file it was made for, and
// refuses them with `refusal` when that is set.
class ReservingIo : public Io {
public:
    explicit ReservingIo(int refusal) : refusal_(refusal) {}
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        {
            const std::lock_guard lock(mutex_);
            asked_.push_back({mode, offset, length});
        }
        if (refusal_ == 0) return Io::fallocate(fd, mode, offset, length);
        errno = refusal_;
        return -1;
    }
    struct Ask {
        int mode;
        off_t offset, length;
        bool operator<(const Ask& o) const { return length < o.length; }
        bool operator==(const Ask&) const = default;
    };
    std::vector<Ask> asked() {
        const std::lock_guard lock(mutex_);
        std::vector<Ask> sorted = asked_;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    const int refusal_;
    std::mutex mutex_;
    std::vector<Ask> asked_;
};

// A member copied through the buffer has its room made once, for all its bytes, before they are
// copied, by one writer or split among several; the size stays what was written. A file system
// that refuses (no such call, no room for all of it at once) changes nothing else: the members
// are copied as without.
TEST_F(Pool, LargeMembersHaveTheirRoomMadeAtOnce) {
    const std::vector<Input> inputs{{"SMALL.DAT", std::string(64 * 1024, 's')},
                                    {"LARGE.DAT", std::string(300 * 1024, 'l')},
                                    {"HUGE.DAT", std::string(3 * MiB + 7, 'h')}};
    struct Row {
        const char* what;
        unsigned workers;
        int refusal;
    };
    const Row rows[] = {
        {"one writer", 1, 0},
        {"split among three", 3, 0},
        {"refused: no such call", 3, EOPNOTSUPP},
        {"refused: no room", 1, ENOSPC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<PoolMember> members = open(inputs);
        ReservingIo io(row.refusal);
        ExtractionPool pool(io, archive.fd(),
                            {.workers = row.workers, .splitAbove = MiB, .chunkSize = MiB / 2});
        for (const PoolMember& m : members) ASSERT_TRUE(pool.submit(m));
        for (const auto& [index, result] : allResults(pool))
            EXPECT_EQ(result.outcome.status, WriteStatus::Written) << index;
        Files expected;
        for (const Input& in : inputs) expected[in.name] = in.data;
        EXPECT_EQ(filesIn(tmp / "out"), expected);
        const std::vector<ReservingIo::Ask> asked{{FALLOC_FL_KEEP_SIZE, 0, 300 * 1024},
                                                  {FALLOC_FL_KEEP_SIZE, 0, 3 * MiB + 7}};
        EXPECT_EQ(io.asked(), asked);
    }
}

// Notes in which directory each temporary name is taken; refuses to make directories when told.
class TemporaryNamesIo : public Io {
public:
    explicit TemporaryNamesIo(bool directories) : directories_(directories) {}
    int mkdirat(int dirFd, const char* name, mode_t mode) override {
        ++made;
        if (directories_) return Io::mkdirat(dirFd, name, mode);
        errno = EACCES;
        return -1;
    }
    int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) override {
        if (isTemporaryName(to)) {
            const std::lock_guard lock(mutex_);
            into_.insert(toDir);
        }
        return Io::linkat(fromDir, from, toDir, to, flags);
    }
    std::set<int> into() {
        const std::lock_guard lock(mutex_);
        return into_;
    }
    std::atomic<int> made{0};

private:
    const bool directories_;
    std::mutex mutex_;
    std::set<int> into_;
};

// Members replacing files take their temporary names in directories of the workers' own, so
// that only the exchange waits for the lock of the directory being filled; where none can be
// made, in the member's directory. Either way, once the pool is waited for, the tree is the
// members' and nothing else.
TEST_F(Pool, ReplacementsTakeTemporaryNamesInDirectoriesOfTheirOwn) {
    std::vector<Input> inputs;
    for (int i = 0; i < 40; ++i) inputs.push_back({"M" + std::to_string(i) + ".DAT", "new"});
    for (const bool directories : {true, false}) {
        SCOPED_TRACE(directories ? "directories" : "no directory can be made");
        const std::vector<PoolMember> members = open(inputs);
        Files expected;
        for (const Input& in : inputs) {
            writeFile(tmp / "out" / in.name, "old");
            expected[in.name] = in.data;
        }
        TemporaryNamesIo io(directories);
        ExtractionPool pool(io, archive.fd(), {.workers = 4});
        for (const PoolMember& m : members) ASSERT_TRUE(pool.submit(m));
        EXPECT_EQ(allResults(pool).size(), members.size());
        EXPECT_EQ(filesIn(tmp / "out"), expected);
        const std::set<int> into = io.into();
        if (directories) {
            EXPECT_FALSE(into.contains(dirFd));
            EXPECT_FALSE(into.empty());
            EXPECT_LE(into.size(), 4u);  // one a worker
        } else {
            EXPECT_EQ(into, std::set<int>{dirFd});
        }
    }
}

// A producer slower than the workers lets the pool drain after each member; the workers keep
// their directories meanwhile instead of making one for each member.
TEST_F(Pool, WorkersKeepTheirDirectoriesWhileThePoolDrainsBetweenMembers) {
    std::vector<Input> inputs;
    for (int i = 0; i < 30; ++i) inputs.push_back({"M" + std::to_string(i) + ".DAT", "new"});
    const std::vector<PoolMember> members = open(inputs);
    for (const Input& in : inputs) writeFile(tmp / "out" / in.name, "old");
    TemporaryNamesIo io(true);
    ExtractionPool pool(io, archive.fd(), {.workers = 4});
    std::size_t ended = 0;
    for (const PoolMember& m : members) {
        ASSERT_TRUE(pool.submit(m));
        for (auto until = std::chrono::steady_clock::now() + 20s;
             ended <= m.index && std::chrono::steady_clock::now() < until;)
            ended += pool.collect(false).size();
    }
    EXPECT_EQ(ended, members.size());
    EXPECT_LE(io.made.load(), 4);
    EXPECT_TRUE(pool.collect(true).empty());
    EXPECT_EQ(filesIn(tmp / "out").size(), members.size());
}

// Counts the files open for writing, and the most at once.
class CountingIo : public ScriptedIo {
public:
    int openat(int dirFd, const char* name, int flags, mode_t mode) override {
        const int fd = Io::openat(dirFd, name, flags, mode);
        if (fd >= 0 && (flags & O_WRONLY)) {
            const std::lock_guard lock(mutex_);
            open_.insert(fd);
            most_ = std::max(most_, open_.size());
        }
        return fd;
    }
    int close(int fd) override {
        {
            const std::lock_guard lock(mutex_);
            open_.erase(fd);
        }
        return Io::close(fd);
    }
    std::size_t open() {
        const std::lock_guard lock(mutex_);
        return open_.size();
    }
    std::size_t most() {
        const std::lock_guard lock(mutex_);
        return most_;
    }

private:
    std::mutex mutex_;
    std::set<int> open_;
    std::size_t most_ = 0;
};

// While member 0 is held, as many tiny members as may wait are done behind it; once it is let
// go, they are named in one batch. The pool never holds more files open than the descriptors it
// asks the run for, also while that batch is named and other workers could start more.
TEST_F(Pool, FilesOpenStayWithinTheDescriptorsAskedFor) {
    std::vector<Input> inputs{{"0.DAT", "0 held"}};
    for (int i = 1; i < 600; ++i) inputs.push_back({"M" + std::to_string(i) + ".DAT", "m"});
    const std::vector<PoolMember> members = open(inputs);
    CountingIo io;
    io.hold({'0'});
    constexpr unsigned Workers = 4;
    ExtractionPool pool(io, archive.fd(), {.workers = Workers});
    auto submitted = std::async(std::launch::async, [&] {
        for (const PoolMember& m : members)
            if (!pool.submit(m)) return false;
        return true;
    });
    io.awaitHeld(1);
    for (auto until = std::chrono::steady_clock::now() + 20s;
         io.open() < 100 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);  // until as many wait as may
    io.release('0');
    EXPECT_TRUE(submitted.get());
    EXPECT_EQ(allResults(pool).size(), members.size());
    EXPECT_EQ(filesIn(tmp / "out").size(), members.size());
    EXPECT_LE(io.most(), descriptorsFor(Workers));
}

// The slots of this process's descriptor table.
std::size_t descriptorTableSize() {
    std::istringstream status(readFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("FDSize:")) return std::stoul(line.substr(7));
    return 0;
}

// Started as a script's subprocess starts it, with only 0 to 2 open, a process has a table of 64
// slots. The pool makes it hold what the workers may open before they start: grown while they
// share it, the kernel would stall them all. The pool runs in a grandchild of the test, forked
// after the child closed every other descriptor, so that its table is the small one; it reports
// the table's size before and after the pool starts.
TEST_F(Pool, TheDescriptorTableHoldsWhatTheWorkersNeedBeforeTheyStart) {
    open({{"A.DAT", "a"}});
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::dup2(archive.fd(), 3) != 3 || ::dup2(report[1], 4) != 4) ::_exit(2);
        ::close_range(5, ~0U, 0);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            std::size_t sizes[2] = {descriptorTableSize(), 0};
            {
                ExtractionPool pool(Io::system(), 3, {.workers = 4});
                sizes[1] = descriptorTableSize();
            }
            ::_exit(::write(4, sizes, sizeof sizes) == sizeof sizes ? 0 : 3);
        }
        int status = 0;
        ::_exit(grandchild > 0 && ::waitpid(grandchild, &status, 0) == grandchild &&
                        WIFEXITED(status)
                    ? WEXITSTATUS(status)
                    : 4);
    }
    ::close(report[1]);
    std::size_t sizes[2] = {};
    const ssize_t got = ::read(report[0], sizes, sizeof sizes);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(got, ssize_t(sizeof sizes));
    EXPECT_EQ(sizes[0], 64u) << "the grandchild did not start with the small table";
    // 0 to 4 are open below the workers' descriptors.
    EXPECT_GE(sizes[1], 5 + descriptorsFor(4));
}

// Thirty members over thirty old files, each old file removed by whichever worker takes the job.
// No temporary is left; when the removal of
// member 20's old file fails, that file is back under its name, the member fails, and the
// members before it are written.
TEST_F(Pool, OldFilesRemovedByOtherThreadsLeaveNoTemporary) {
    for (const bool failure : {false, true}) {
        SCOPED_TRACE(failure ? "failure" : "success");
        std::vector<Input> inputs;
        for (int i = 0; i < 30; ++i) inputs.push_back({"M" + std::to_string(i) + ".DAT", "new"});
        const std::vector<PoolMember> members = open(inputs);
        for (int i = 0; i < 30; ++i)
            writeFile(tmp / "out" / inputs[i].name, "old " + std::to_string(i));
        FailingRemovalIo io(failure ? "old 20" : "none");
        ExtractionPool pool(io, archive.fd(), {.workers = 4});
        // After the failure the pool takes no more members.
        for (const PoolMember& m : members)
            if (!pool.submit(m)) {
                EXPECT_TRUE(failure);
                break;
            }
        const auto results = allResults(pool);
        const Files left = filesIn(tmp / "out");
        EXPECT_EQ(left.size(), 30u);
        for (int i = 0; i < 30; ++i) {
            const std::string& data = left.at(inputs[i].name);
            if (failure && i == 20) {
                EXPECT_EQ(data, "old 20");
            } else if (!failure || i < 20) {
                EXPECT_EQ(data, "new") << i;
            }
        }
        if (failure) {
            EXPECT_EQ(results.at(20).outcome.status, WriteStatus::ReplaceFailed);
            EXPECT_EQ(results.at(20).outcome.error, EIO);
        } else {
            EXPECT_EQ(results.size(), 30u);
        }
    }
}

// The whole run, once with one thread and once with four workers, each into an out/ that holds
// `before`: the same outcome, counts, messages, last progress and files.
struct RunCase {
    const char* what;
    ArchiveBuilder archive;
    Files before;
    bool keep = false;
    std::map<std::string, std::string> links = {};  // in out/ before the run: name, target
};
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.what;
}

ArchiveBuilder equalNames() {
    return ArchiveBuilder()
        .member("X", "BIN", std::string(3 * MiB, 'a'))
        .member("Y", "BIN", "first y")
        .member("X", "BIN", "second x")
        .member("Y", "BIN", std::string(2 * MiB, 'y'))
        .member("X", "BIN", "last x");
}

ArchiveBuilder numbered(std::size_t n, std::size_t size) {
    ArchiveBuilder b;
    for (std::size_t i = 0; i < n; ++i)
        b.member("M" + std::to_string(i), "DAT",
                 std::string(size, static_cast<char>('a' + i % 26)));
    return b;
}

class ParallelRun : public ::testing::TestWithParam<RunCase> {
protected:
    struct Seen {
        RunResult result;
        std::vector<std::tuple<Stage, Problem, std::string>> messages;  // and the member
        std::optional<FakeWindow::Progress> last;
        Files files;  // a link as "-> " and its target
    };
    static Files entriesIn(const fs::path& dir) {
        Files entries;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename();
            entries[name] =
                e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : readFile(e.path());
        }
        return entries;
    }
    Seen run(unsigned jobs) {
        const RunCase& c = GetParam();
        const fs::path out = tmp / ("out" + std::to_string(jobs));
        fs::create_directory(out);
        for (const auto& [name, data] : c.before) writeFile(out / name, data);
        for (const auto& [name, target] : c.links) fs::create_symlink(target, out / name);
        FakeWindow window;
        window.input = tmp / "A.VCT";
        window.outDir = out;
        Seen seen;
        seen.result = window.click({.keepExisting = c.keep, .jobs = jobs});
        for (const Message& m : window.messages)
            seen.messages.emplace_back(m.stage, m.problem, m.member);
        if (!window.progress.empty()) seen.last = window.progress.back();
        seen.files = entriesIn(out);
        return seen;
    }
    TempDir tmp;
};

TEST_P(ParallelRun, LeavesWhatOneThreadLeaves) {
    GetParam().archive.write(tmp / "A.VCT");
    const Seen one = run(1), four = run(4);
    EXPECT_EQ(four.result.problem, one.result.problem);
    EXPECT_EQ(four.result.stage, one.result.stage);
    EXPECT_EQ(four.result.members, one.result.members);
    EXPECT_EQ(four.result.written, one.result.written);
    EXPECT_EQ(four.result.skipped, one.result.skipped);
    EXPECT_EQ(four.result.bytes, one.result.bytes);
    EXPECT_EQ(four.messages, one.messages);
    EXPECT_EQ(four.last, one.last);
    EXPECT_EQ(shortly(four.files), shortly(one.files));
    EXPECT_TRUE(four.files == one.files);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ParallelRun,
    ::testing::Values(
        RunCase{"ThreeMembers", threeMembers()}, RunCase{"EqualNames", equalNames()},
        RunCase{"EqualNamesKeptOverAnOldFile", equalNames(), {{"X.BIN", "old"}}, true},
        // One thread finds the link leading to the file just written, and keeps it.
        RunCase{
            "KeptLinkToAnEarlierMembersFile",
            ArchiveBuilder().member("A", "BIN", std::string(6 * MiB, 'a')).member("B", "BIN", "b"),
            {},
            true,
            {{"B.BIN", "A.BIN"}}},
        RunCase{"OverAnOldTree", numbered(30, 5000), {{"M3.DAT", "old"}, {"M17.DAT", "old"}}},
        RunCase{"ManyTiny", numbered(300, 100)},
        RunCase{"RefusedNameAfterSome",
                numbered(6, 3000).member("A/B", "TXT", "refused").member("C", "TXT", "never")},
        RunCase{"BytesOutsideTheArchiveAfterSome",
                numbered(6, 3000).member("OUT", "BIN", "", 1 << 30, 10).member("C", "TXT", "no")}),
    [](const auto& info) { return std::string(info.param.what); });

// A replaced file keeps its permission bits however the directory makes new files: the pool
// sets them only where they differ from what a file is created with there, which the umask or,
// instead, the directory's default ACL decides (here one that creates files 0640).
TEST(ParallelReplace, OldFilesKeepTheirModesWhateverNewFilesAreCreatedWith) {
    struct Row {
        const char* what;
        mode_t umask;
        bool defaultAcl;
    } rows[] = {{"Umask022", 022, false},
                {"Umask077", 077, false},
                {"Umask000", 0, false},
                {"DefaultAcl", 022, true}};
    const mode_t modes[] = {0644, 0600, 0666, 0640, 0755};
    constexpr std::size_t Members = 60;
    TempDir tmp;
    numbered(Members, 100).write(tmp / "A.VCT");
    for (const Row& row : rows) {
        for (const unsigned jobs : {1u, 4u}) {
            const std::string what = std::string(row.what) + " -j " + std::to_string(jobs);
            const fs::path out = tmp / (std::string(row.what) + std::to_string(jobs));
            fs::create_directory(out);
            if (row.defaultAcl) {
                struct Entry {
                    std::uint16_t tag, perm;
                    std::uint32_t id;
                };
                struct {
                    std::uint32_t version = 2;
                    Entry entries[3] = {{0x01, 7, ~0u}, {0x04, 5, ~0u}, {0x20, 0, ~0u}};
                } acl;
                if (::setxattr(out.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) != 0) {
                    std::printf("%s: no default ACL here (%s), row skipped\n", what.c_str(),
                                std::strerror(errno));
                    continue;
                }
            }
            for (std::size_t i = 0; i < Members; ++i) {
                const fs::path file = out / ("M" + std::to_string(i) + ".DAT");
                writeFile(file, "old");
                ASSERT_EQ(::chmod(file.c_str(), modes[i % std::size(modes)]), 0);
            }
            FakeWindow window;
            window.input = tmp / "A.VCT";
            window.outDir = out;
            const mode_t before = ::umask(row.umask);
            const RunResult r = window.click({.jobs = jobs});
            ::umask(before);
            EXPECT_TRUE(r.completed()) << what;
            for (std::size_t i = 0; i < Members; ++i) {
                const fs::path file = out / ("M" + std::to_string(i) + ".DAT");
                struct stat st {};
                ASSERT_EQ(::stat(file.c_str(), &st), 0) << what << ' ' << file;
                EXPECT_EQ(st.st_mode & 07777, modes[i % std::size(modes)]) << what << ' ' << file;
                EXPECT_EQ(readFile(file), std::string(100, static_cast<char>('a' + i % 26)))
                    << what << ' ' << file;
            }
        }
    }
}

// A click, or a signal, at the 150th member of 200, when the run has long waited for the workers:
// the files left are the first K members, K those the run counts, and none is started after the
// member listed then.
TEST(ParallelRunStop, LeavesTheFirstMembersOnly) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "signal" : "click");
        TempDir tmp;
        numbered(200, 20000).write(tmp / "A.VCT");
        std::atomic<bool> signal{false};
        FakeWindow window;
        window.input = tmp / "A.VCT";
        window.outDir = tmp / "out";
        window.onEvents = [&](std::size_t i) {
            if (i != 150) return;
            if (bySignal)
                signal = true;
            else
                window.click();
        };
        const RunResult r = window.click({.jobs = 4, .stopSignal = &signal});
        EXPECT_TRUE(r.interrupted());
        EXPECT_GT(r.written, 0u);
        EXPECT_LE(r.written, 151u);
        std::vector<std::string> first;
        for (std::size_t i = 0; i < r.written; ++i)
            first.push_back("M" + std::to_string(i) + ".DAT");
        std::sort(first.begin(), first.end());
        EXPECT_EQ(namesIn(tmp / "out"), first);
        ASSERT_FALSE(window.progress.empty());
        EXPECT_EQ(window.progress.back().done, r.written);
    }
}

}  // namespace
}  // namespace vct
