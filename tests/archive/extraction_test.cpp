/*
 * Extraction is checked here from end to end against archives built in a temporary directory, at
 * two levels. One group clicks a fake window and compares the ordered log of what it was asked to
 * show; the other hands a member list and callbacks to extractMembers, once with one job and once
 * with four. Both then look at the files on disk, because the rules at stake concern what is left
 * there: earlier files, links, FIFOs, directories and temporaries. Injected Io objects supply
 * failures and file system traits that a test cannot count on finding. Each test owns its
 * directory, and tables that need a clean start rebuild the output directory for each row.
 */
#include "vct/extraction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vct {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Calls = std::vector<std::string>;

// The window and the directory are shared state within one test: use() must come before a click,
// since it sets both text boxes. Tests that loop over cases mostly make their own FakeWindow, so
// that the call log and messages start empty.
class Extraction : public ::testing::Test {
protected:
    // Writes the archive to the temporary directory and points the window at it and at out/.
    void use(const ArchiveBuilder& archive) {
        // Writing again to the same path replaces the archive, so a test may call use() twice to
        // extract a second archive into the same output directory.
        archive.write(archivePath());
        window.input = archivePath();
        window.outDir = tmp / "out";
    }
    std::string archivePath() const { return tmp / "BG.VCT"; }
    // Reads through the window's current outDir, so the result follows a test that changes the
    // box.
    std::string out(const std::string& name) const {
        return readFile(fs::path(window.outDir) / name);
    }

    TempDir tmp;
    FakeWindow window;
};

// With text reads recorded, the log also pins when each box is read: the input box once before the
// caption changes, the output box once to make the directory and then again for each member after
// its events have run. That late read is what lets a directory typed during the run take effect.
// The status comes after it, once the member is written.
TEST_F(Extraction, WritesEveryMemberInOrder) {
    use(threeMembers());
    window.recordTextReads = true;
    const RunResult r = window.click();
    const Calls expected = {"in",
                            RunningCaptionCall,
                            "clear",
                            "out",
                            WillCreateBox,
                            "out",
                            "line:BG01.BMP",
                            "events",
                            "out",
                            "status: 001 / 003",
                            "line:SE1.WAV",
                            "events",
                            "out",
                            "status: 002 / 003",
                            "line:表.TXT",
                            "events",
                            "out",
                            "status: 003 / 003",
                            IdleCaptionCall};
    EXPECT_EQ(window.calls, expected);
    EXPECT_TRUE(r.completed());
    EXPECT_EQ(r.written, 3u);
    EXPECT_EQ(out("BG01.BMP"), "first");
    EXPECT_EQ(out("SE1.WAV"), "second!");
    EXPECT_EQ(out("表.TXT"), "third member");
    using P = FakeWindow::Progress;
    // Each entry is members handled, members in all, and bytes so far. The contents are 5, 7 and
    // 12 bytes long, so the byte count runs 5, 12, 24.
    EXPECT_EQ(window.progress, (std::vector<P>{{1, 3, 5}, {2, 3, 12}, {3, 3, 24}}));
    EXPECT_FALSE(window.Busy);
    EXPECT_FALSE(window.StopRequested);
}

TEST_F(Extraction, ExistingDirectoryIsUsedWithoutANotice) {
    use(threeMembers());
    fs::create_directory(window.outDir);
    window.click();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), WillCreateBox), 0);
    EXPECT_EQ(filesIn(window.outDir).size(), 3u);
}

// No member means no status text, so what stood in the status box stays, while the directory is
// still announced and made.
TEST_F(Extraction, EmptyDirectoryStillCreatesTheOutputDirectory) {
    use(ArchiveBuilder());
    window.status = "kept";
    window.click();
    EXPECT_EQ(window.calls, (Calls{RunningCaptionCall, "clear", WillCreateBox, IdleCaptionCall}));
    EXPECT_TRUE(fs::is_directory(window.outDir));
    EXPECT_EQ(window.status, "kept");
}

// The input is opened and recognised before anything visible changes. A failure there leaves one
// message box as the whole log, with no running caption to undo, and the output directory is not
// made.
TEST_F(Extraction, EarlyFailuresTouchNeitherListNorStatusNorCaption) {
    writeFile(tmp / "short", "\x05\x43");
    writeFile(tmp / "zip", "PK\x03\x04 and more");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", CannotReadBox},
        {tmp / "missing.VCT", CannotReadBox},
        {tmp.path().string(), CannotReadBox},  // a directory opens but cannot be read
        {tmp / "short", NotVctBox},
        {tmp / "zip", NotVctBox},
    };
    for (const auto& [input, box] : cases) {
        FakeWindow w;
        w.input = input;
        w.outDir = tmp / "out";
        const RunResult r = w.click();
        EXPECT_EQ(w.calls, Calls{box}) << input;
        EXPECT_FALSE(w.Busy);
        EXPECT_FALSE(r.completed());
    }
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

// A lookup that fails with this error for one path, as /root/out does for an ordinary user.
class StatFails : public Io {
public:
    StatFails(std::string path, int error) : path_(std::move(path)), error_(error) {}
    int stat(const char* path, struct stat* st) override {
        if (path != path_) return Io::stat(path, st);
        errno = error_;
        return -1;
    }

private:
    std::string path_;
    int error_;
};

// Two outcomes are told apart by the log. When the lookup says the name is missing, the notice
// comes first and creating it then fails; when the lookup fails otherwise, or the name is a
// dangling link, no notice is shown. Either way the idle caption comes back last.
TEST_F(Extraction, OutputDirectoryThatCannotBeCreated) {
    use(threeMembers());
    writeFile(tmp / "plain", "x");
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    const Calls announced = {RunningCaptionCall, "clear", WillCreateBox, CannotCreateBox,
                             IdleCaptionCall};
    // Only a name that is missing is announced; any other failure of the lookup is the reason.
    const Calls refused = {RunningCaptionCall, "clear", CannotCreateBox, IdleCaptionCall};
    struct Case {
        std::string dir;
        Calls calls;
        Problem problem;
        int error;
        Io* io = nullptr;
    };
    // Declared ahead of the table because a row keeps a pointer to it, and the click uses that
    // pointer inside the loop.
    StatFails denied(tmp / "denied", EACCES);
    // Only the last path component is ever created: for a/b the parent is missing, so making it
    // fails with ENOENT and "a" must not appear afterwards. For plain/sub the lookup itself fails
    // with ENOTDIR, since "plain" is a file. The dangling link also gives ENOENT when followed,
    // yet has a problem of its own, so the link itself must be told from a name that is not there.
    const std::vector<Case> cases = {
        {"", announced, Problem::WriteFailed, ENOENT},
        {tmp / "a" / "b", announced, Problem::WriteFailed, ENOENT},
        {tmp / "plain" / "sub", refused, Problem::WriteFailed, ENOTDIR},
        {tmp / "dangling", refused, Problem::DanglingLink, ENOENT},
        {tmp / "denied", refused, Problem::WriteFailed, EACCES, &denied},
    };
    for (const Case& c : cases) {
        FakeWindow w;
        w.input = archivePath();
        w.outDir = c.dir;
        const RunResult r = w.click({.io = c.io});
        EXPECT_EQ(w.calls, c.calls) << c.dir;
        EXPECT_TRUE(r.failed() && r.stage == Stage::CreateDirectory);
        ASSERT_FALSE(w.messages.empty());
        EXPECT_EQ(w.messages.back().problem, c.problem) << c.dir;
        EXPECT_EQ(w.messages.back().error, c.error) << c.dir;
        EXPECT_EQ(w.messages.back().path, c.dir);
    }
    EXPECT_FALSE(fs::exists(tmp / "a"));
    EXPECT_FALSE(fs::exists(tmp / "nowhere"));
    EXPECT_FALSE(fs::exists(tmp / "denied"));
}

// Something exists at the name, so there is no notice and no attempt to create it. The mistake
// shows only when the first member is to be written, after that member has been listed, and the
// file standing there keeps its contents.
TEST_F(Extraction, OutputDirectoryNamingAFileFailsAtTheFirstMember) {
    use(threeMembers());
    writeFile(window.outDir, "a file");
    window.click();
    EXPECT_EQ(window.calls, (Calls{RunningCaptionCall, "clear", "line:BG01.BMP", "events",
                                   CannotWriteBox, IdleCaptionCall}));
    EXPECT_EQ(readFile(window.outDir), "a file");
}

// A refused name is still listed and its events still run; the refusal comes at the write. The
// member before it stays written, and the one after it is not reached, so one file is left. The
// names with a parent step would land beside out/ if they were followed, which is why EVIL.TXT is
// looked for in the directory above.
TEST_F(Extraction, RefusedNamesAreListedThenEndTheRun) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"..\\EVIL", "..\\EVIL.TXT"},
        {"../EVIL", "../EVIL.TXT"},
        {"C:EVIL", "C:EVIL.TXT"},
        {"BAD\x81", "BAD\uFFFD.TXT"},  // a lead byte before the dot
    };
    for (const auto& [stem, shown] : cases) {
        TempDir t;
        FakeWindow w;
        ArchiveBuilder()
            .member("OK", "TXT", "fine")
            .member(stem, "TXT", "evil")
            .member("AFTER", "TXT", "x")
            .write(t / "A.VCT");
        w.input = t / "A.VCT";
        w.outDir = t / "out";
        w.click();
        const Calls expected = {
            RunningCaptionCall,  "clear",         WillCreateBox, "line:OK.TXT",  "events",
            "status: 001 / 003", "line:" + shown, "events",      CannotWriteBox, IdleCaptionCall};
        EXPECT_EQ(w.calls, expected) << stem;
        EXPECT_EQ(filesIn(w.outDir).size(), 1u) << stem;
        EXPECT_FALSE(fs::exists(t / "EVIL.TXT"));
    }
}

// In this two-byte encoding the second byte of 表 has the value of a backslash. A separator check
// made byte by byte would refuse the name, so the bytes have to be taken as characters first.
TEST_F(Extraction, TrailByte5CIsPartOfTheCharacter) {
    use(ArchiveBuilder().member("\x95\x5C", "BMP", "omote"));
    window.click();
    EXPECT_EQ(window.list, (std::vector<std::string>{"表.BMP"}));
    EXPECT_EQ(out("表.BMP"), "omote");
}

// The second click arrives while the first is still on the stack, from inside its event handling.
// It returns at once with reentered set and only asks for a stop; the outer run still writes the
// member already listed, then ends as interrupted. The request must be cleared by then, or the
// next run would stop early as well.
TEST_F(Extraction, AStopClickEndsTheRunAfterTheMemberListedThen) {
    use(threeMembers());
    RunResult inner;
    window.onEvents = [&](std::size_t n) {
        if (n == 0) inner = window.click();
    };
    const RunResult r = window.click();
    EXPECT_TRUE(inner.reentered);
    EXPECT_EQ(window.calls, (Calls{RunningCaptionCall, "clear", WillCreateBox, "line:BG01.BMP",
                                   "events", "status: 001 / 003", IdleCaptionCall}));
    EXPECT_TRUE(r.interrupted());
    EXPECT_EQ(filesIn(window.outDir).size(), 1u);
    EXPECT_FALSE(window.StopRequested);

    // The next click starts a fresh run from the first member.
    window.onEvents = nullptr;
    window.calls.clear();
    EXPECT_TRUE(window.click().completed());
    // The list held one line from the stopped run. Three, not four, shows that a new run empties
    // it.
    EXPECT_EQ(window.list.size(), 3u);
    EXPECT_EQ(filesIn(window.outDir).size(), 3u);
}

// What escapes the run is the front end's to show; the window is idle again and a click starts
// the next run instead of asking the lost one to stop.
TEST_F(Extraction, AnExceptionLeavesTheWindowIdle) {
    // The handler throws at the first member, while the running caption is up and Busy is set.
    // Both must be put back as the exception passes through, since Busy left set would turn the
    // next click into a stop request.
    use(threeMembers());
    window.onEvents = [](std::size_t) { throw std::runtime_error("out of memory"); };
    EXPECT_THROW(window.click(), std::runtime_error);
    EXPECT_FALSE(window.Busy);
    EXPECT_EQ(window.calls.back(), IdleCaptionCall);
    window.onEvents = nullptr;
    EXPECT_TRUE(window.click().completed());
}

// Index 2 is the third and last member. It is written as usual, and with nothing left to hold back
// the run counts as completed instead of interrupted.
TEST_F(Extraction, AStopAtTheLastMemberChangesNothing) {
    use(threeMembers());
    window.onEvents = [&](std::size_t n) {
        if (n == 2) window.click();
    };
    EXPECT_TRUE(window.click().completed());
    EXPECT_EQ(window.status, " 003 / 003");
}

// The change is made in the events of the first member, before its output box is read, so even
// that member goes to the new directory. The old one was already created and stays empty.
TEST_F(Extraction, ANewOutputDirectoryTakesEffectFromTheNextMember) {
    use(threeMembers());
    fs::create_directory(tmp / "other");
    window.onEvents = [&](std::size_t n) {
        if (n == 0) window.outDir = tmp / "other";
    };
    window.click();
    EXPECT_EQ(filesIn(tmp / "out").size(), 0u);
    EXPECT_EQ(filesIn(tmp / "other").size(), 3u);
}

// Offsets are not held against the archive's bounds when there is nothing to copy: 12345678 with
// size -7 and -100 with size 0 both give an empty file, not a failure.
TEST_F(Extraction, SizesZeroAndNegativeGiveEmptyFiles) {
    use(ArchiveBuilder()
            .member("ZERO", "BIN", "", 0, 0)
            .member("NEG", "BIN", "", 12345678, -7)
            .member("FAR", "BIN", "", -100, 0));
    window.click();
    for (const char* name : {"ZERO.BIN", "NEG.BIN", "FAR.BIN"}) EXPECT_EQ(out(name), "") << name;
}

// Offsets count from the start of the archive and may point anywhere inside it. With three members
// the data begins at 20 + 4 * 32 = 148, one 32-byte entry more than there are members. PART starts
// two bytes further, at 150, and so reads "cde" out of "abcdef", while ALL reads the first four
// bytes of the archive itself.
TEST_F(Extraction, MembersMayOverlapEachOtherAndTheDirectory) {
    use(ArchiveBuilder()
            .member("ALL", "BIN", "", 0, 4)
            .member("DATA", "BIN", "abcdef")
            .member("PART", "BIN", "", 20 + 4 * 32 + 2, 3));
    window.click();
    EXPECT_EQ(out("ALL.BIN"), std::string("\x05\x43\x6F\x00", 4));
    EXPECT_EQ(out("DATA.BIN"), "abcdef");
    EXPECT_EQ(out("PART.BIN"), "cde");
}

// The range is checked before the output file is made, so no OUT.BIN is left behind, and the box
// shown is the one for reading, not for writing. IN, which comes first, stays written.
TEST_F(Extraction, MembersOutsideTheArchiveAreRefusedBeforeTheirFileExists) {
    // Two members put the data at 20 + 3 * 32 = 116, and "four" ends the archive at 120. Five
    // bytes from 116 would need 121. In the last row the true sum is 4294967294, which taken as a
    // signed 32-bit number is -2 and would pass a plain comparison with the archive's size, so the
    // sum needs a wider type.
    const std::size_t dataStart = 20 + 3 * 32;
    const std::vector<std::pair<std::int32_t, std::int32_t>> outside = {
        {static_cast<std::int32_t>(dataStart), 5},  // one byte past the end
        {-1, 1},
        {0x7FFFFFFF, 0x7FFFFFFF},  // the sum overflows 32 bits
    };
    for (const auto& [offset, size] : outside) {
        TempDir t;
        FakeWindow w;
        ArchiveBuilder()
            .member("IN", "BIN", "four")
            .member("OUT", "BIN", "", offset, size)
            .write(t / "A.VCT");
        w.input = t / "A.VCT";
        w.outDir = t / "out";
        w.click();
        EXPECT_EQ(w.calls.back(), IdleCaptionCall);
        EXPECT_EQ(w.calls[w.calls.size() - 2], CannotReadBox) << offset << "+" << size;
        EXPECT_EQ(w.messages.back().problem, Problem::OutsideArchive);
        EXPECT_FALSE(fs::exists(t / "out" / "OUT.BIN"));
        EXPECT_EQ(readFile(t / "out" / "IN.BIN"), "four");
    }
}

TEST_F(Extraction, EqualNamesLeaveTheLaterMember) {
    use(ArchiveBuilder()
            .member("SAME", "TXT", "earlier and longer")
            .member("SAME", "TXT", "later"));
    // Keeping existing files keeps those from before the run, not the run's own.
    for (const bool keep : {false, true}) {
        // Each round must start without the directory: a SAME.TXT left from the first round would
        // count as an existing file in the second, where keeping is on, and both members would be
        // skipped.
        fs::remove_all(window.outDir);
        const RunResult r = window.click({.keepExisting = keep});
        EXPECT_EQ(out("SAME.TXT"), "later") << keep;
        EXPECT_EQ(r.skipped, 0u) << keep;
        EXPECT_EQ(filesIn(window.outDir).size(), 1u);  // no temporary file left behind
    }
}

// The link itself is replaced by a new regular file. Writing through it would let an archive
// change a file outside the output directory.
TEST_F(Extraction, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    use(ArchiveBuilder().member("LINK", "TXT", "member"));
    fs::create_directory(window.outDir);
    writeFile(tmp / "victim", "untouched");
    fs::create_symlink(tmp / "victim", fs::path(window.outDir) / "LINK.TXT");
    window.click();
    EXPECT_EQ(readFile(tmp / "victim"), "untouched");
    EXPECT_FALSE(fs::is_symlink(fs::path(window.outDir) / "LINK.TXT"));
    EXPECT_EQ(out("LINK.TXT"), "member");
}

// The directory at the member's name is not empty and must survive whole. The run ends there, so
// NEXT.TXT is not written, and the exact list of names also shows that no temporary stays after
// the failure.
TEST_F(Extraction, ADirectoryInTheWayIsAWriteFailureAndStays) {
    use(ArchiveBuilder().member("DIR", "TXT", "member").member("NEXT", "TXT", "n"));
    fs::create_directories(fs::path(window.outDir) / "DIR.TXT" / "inside");
    window.click();
    EXPECT_EQ(window.calls[window.calls.size() - 2], CannotWriteBox);
    EXPECT_TRUE(fs::is_directory(fs::path(window.outDir) / "DIR.TXT" / "inside"));
    EXPECT_EQ(namesIn(window.outDir), std::vector<std::string>{"DIR.TXT"});
}

TEST_F(Extraction, KeepExistingSkipsWhatIsThere) {
    use(threeMembers());
    fs::create_directory(window.outDir);
    writeFile(fs::path(window.outDir) / "SE1.WAV", "mine");
    const RunResult r = window.click({.keepExisting = true});
    EXPECT_EQ(r.written, 2u);
    EXPECT_EQ(r.skipped, 1u);
    // A skipped member counts as handled but adds no bytes.
    using P = FakeWindow::Progress;
    EXPECT_EQ(window.progress, (std::vector<P>{{1, 3, 5}, {2, 3, 5}, {3, 3, 17}}));
    EXPECT_EQ(out("SE1.WAV"), "mine");
    EXPECT_EQ(out("表.TXT"), "third member");
}

// Binds a socket at `path`, which stays there as a socket file.
void makeSocket(const fs::path& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
}

// Keeping is for regular files, reached directly or through a link. A dangling link, a FIFO or a
// socket is replaced by the member, and a directory makes the member fail. The second member, N,
// has nothing in its way, so the skipped count speaks for M alone.
TEST_F(Extraction, KeepSkipsOnlyWhereARegularFileStands) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> put;  // what stands at M.TXT before the run
        bool skipped;
        bool completes;  // else the member fails
    };
    // The inner function copies the target, because it is called from the table after this one has
    // returned.
    const auto link = [&](const fs::path& to) {
        return [to](const fs::path& at) { fs::create_symlink(to, at); };
    };
    writeFile(tmp / "theirs", "theirs");
    const std::vector<Case> cases = {
        {"RegularFile", [](const fs::path& at) { writeFile(at, "mine"); }, true, true},
        {"LinkToARegularFile", link(tmp / "theirs"), true, true},
        {"DanglingLink", link(tmp / "nowhere"), false, true},
        {"Fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, false, true},
        {"Socket", makeSocket, false, true},
        {"Directory", [](const fs::path& at) { fs::create_directory(at); }, false, false},
    };
    use(ArchiveBuilder().member("M", "TXT", "member").member("N", "TXT", "next"));
    for (const Case& c : cases) {
        fs::remove_all(window.outDir);
        fs::create_directory(window.outDir);
        const fs::path at = fs::path(window.outDir) / "M.TXT";
        c.put(at);
        // Taken without following links, so a link that is kept must still be a link afterwards,
        // not a regular file with the same contents.
        const auto before = fs::symlink_status(at).type();
        const RunResult r = window.click({.keepExisting = true});
        EXPECT_EQ(r.completed(), c.completes) << c.what;
        if (!c.completes) {
            EXPECT_EQ(r.stage, Stage::WriteMember) << c.what;
        }
        EXPECT_EQ(r.skipped, c.skipped ? 1u : 0u) << c.what;
        if (c.skipped) {
            EXPECT_EQ(fs::symlink_status(at).type(), before) << c.what;
        } else if (c.completes) {
            EXPECT_FALSE(fs::is_symlink(at)) << c.what;
            EXPECT_EQ(readFile(at), "member") << c.what;
        } else {
            EXPECT_TRUE(fs::is_directory(at)) << c.what;
        }
    }
    EXPECT_EQ(readFile(tmp / "theirs"), "theirs");
    EXPECT_FALSE(fs::exists(tmp / "nowhere"));
}

// The mask keeps the set-user-ID, set-group-ID and sticky bits beside the ordinary permissions, so
// a set-user-ID bit that survived would show. A failed lookup is reported and gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// With unnamed files, and on a file system that has none.
class ExtractionEitherWay : public Extraction, public ::testing::WithParamInterface<bool> {
protected:
    // The Io lives only for this call, which is enough because the click returns when the run is
    // over. Any io already set in the options is replaced.
    RunResult clickWith(RunOptions options = {}) {
        FailingIo io(noFault);
        io.unnamedFiles = GetParam();
        options.io = &io;
        return window.click(options);
    }
    const Fault noFault{"None", FaultKind::Read, 0, 0, 0, false};  // reads fail only once armed
};

// Three rules meet here: a replaced file passes on its permissions (0600 stays 0600), set-user-ID
// is dropped on the way (04755 becomes 0755), and a new file gets 0666 less the umask, so 027
// gives 0640.
TEST_P(ExtractionEitherWay, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    use(ArchiveBuilder()
            .member("PRIVATE", "TXT", "p")
            .member("SETUID", "BIN", "s")
            .member("NEW", "TXT", "n"));
    fs::create_directory(window.outDir);
    const fs::path dir = window.outDir;
    writeFile(dir / "PRIVATE.TXT", "old");
    writeFile(dir / "SETUID.BIN", "old");
    ::chmod((dir / "PRIVATE.TXT").c_str(), 0600);
    ::chmod((dir / "SETUID.BIN").c_str(), 04755);
    const bool root = ::geteuid() == 0;  // only root can give a file away
    if (root) {
        ASSERT_EQ(::chown((dir / "PRIVATE.TXT").c_str(), 4321, 8765), 0);
    }
    // The umask belongs to the whole process, so it is put back right after the click. The click
    // is checked with EXPECT, not ASSERT, since an early return would leave the changed mask to
    // later tests.
    const mode_t umask = ::umask(027);
    EXPECT_TRUE(clickWith().completed());
    ::umask(umask);
    EXPECT_EQ(modeOf(dir / "PRIVATE.TXT"), 0600u);
    EXPECT_EQ(modeOf(dir / "SETUID.BIN"), 0755u);  // bytes from an archive are not set-user-ID
    EXPECT_EQ(modeOf(dir / "NEW.TXT"), 0640u);
    EXPECT_EQ(filesIn(dir), (Files{{"NEW.TXT", "n"}, {"PRIVATE.TXT", "p"}, {"SETUID.BIN", "s"}}));
    struct stat st {};
    // Ownership can be checked only where the chown above was done, so an ordinary user's run
    // covers the permissions but not this part.
    if (root && ::stat((dir / "PRIVATE.TXT").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
}

// The directory's name is resolved once: only the members' own names count against the limits,
// so a replacement (under a temporary name first) fits wherever the member itself does.
TEST_P(ExtractionEitherWay, AnOutputDirectoryNearThePathLimitTakesReplacementsToo) {
    use(ArchiveBuilder().member("A", "BIN", "a"));
    fs::path dir = tmp.path();
    while (dir.string().size() + 201 < PATH_MAX - 8) dir /= std::string(200, 'd');
    // The loop adds 201 characters a time, separator included, and this last component fills up to
    // exactly PATH_MAX - 8. With a limit of 4096 and a directory grown to 4040 characters it is 47
    // long: 4040 + 1 + 47 = 4088. "/A.BIN" still fits in the 8 left over, but a longer temporary
    // name joined to the full path would not.
    dir /= std::string(PATH_MAX - 8 - dir.string().size() - 1, 'e');
    fs::create_directories(dir);
    window.outDir = dir;
    // The first pass creates the file and the second replaces it, which is the case that goes
    // through a temporary name.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(clickWith().completed()) << run;
        EXPECT_EQ(filesIn(dir), (Files{{"A.BIN", "a"}})) << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ExtractionEitherWay, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "TemporaryName"; });

// What a run of process `pid` names its N-th temporary.
std::string temporaryOf(const std::string& pid, const std::string& n) {
    const std::string head = ".qm-" + pid + "-";
    return head + std::string(TemporaryNameLength - head.size() - n.size() - 4, '0') + n + ".tmp";
}

// A temporary is live while someone holds its lock, whatever the process id in its name says: a
// run of another PID namespace may have any number, and a killed run's number may be reused.
TEST_F(Extraction, RemovesOnlyTheTemporariesNoOneHolds) {
    const std::string ours = std::to_string(::getpid());
    // A member may have a temporary's short name: its file stays when the next archive comes.
    use(ArchiveBuilder().member(".qm-" + ours + "-0", "tmp", "a member"));
    window.click();
    use(ArchiveBuilder().member("A", "TXT", "a"));
    const Files left = {{temporaryOf(ours, "7"), "still being written"},
                        {".qm-1x-2.tmp", "not one of ours"},
                        {".qm-" + ours + ".tmp", "not one of ours either"},
                        {".quillmere-" + ours + "-12.tmp", "short enough to be a member's"},
                        {".qm-" + ours + "-0.tmp", "a member"},
                        {"A.TXT", "old"}};
    for (const auto& [name, data] : left) writeFile(fs::path(window.outDir) / name, data);
    const fs::path live = fs::path(window.outDir) / temporaryOf(ours, "7");
    // A flock lock belongs to the open file, not to the process, so this descriptor blocks a
    // second open made by the run even though both are in one process. The lock has to be held
    // until the click returns.
    const int writer = ::open(live.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    // One name carries this process's id and the other a foreign one. Neither is locked, so both
    // go, whatever the id says.
    for (const std::string& name : {temporaryOf(ours, "0"), temporaryOf("1", "123")})
        writeFile(fs::path(window.outDir) / name, "left by a kill");
    // A directory workers took temporary names in goes with those in it, unless it is held or
    // holds something else.
    const fs::path abandoned = fs::path(window.outDir) / temporaryOf("1", "9");
    const fs::path held = fs::path(window.outDir) / temporaryOf(ours, "8");
    const fs::path other = fs::path(window.outDir) / temporaryOf("2", "5");
    for (const fs::path& d : {abandoned, held, other}) fs::create_directory(d);
    writeFile(abandoned / temporaryOf("1", "10"), "an old file swapped out");
    writeFile(abandoned / temporaryOf("1", "11"), "a new one not yet swapped in");
    writeFile(held / temporaryOf(ours, "9"), "in flight");
    writeFile(other / "mine.txt", "not a temporary");
    const int holder = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const RunResult r = window.click();
    ::close(writer);
    ::close(holder);
    // Two loose files and the two inside the abandoned directory make four; the directory goes as
    // well but is not counted.
    EXPECT_EQ(r.temporariesRemoved, 4u);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(filesIn(held), (Files{{temporaryOf(ours, "9"), "in flight"}}));
    EXPECT_EQ(filesIn(other), (Files{{"mine.txt", "not a temporary"}}));
    // The two directories that survived are cleared away so that only plain files are left to
    // compare with the expected map.
    fs::remove_all(held);
    fs::remove_all(other);
    Files expected = left;
    expected["A.TXT"] = "a";
    EXPECT_EQ(filesIn(window.outDir), expected);
}

// Three digits are the least the status shows, not the most: with 1000 members the count must
// widen instead of being cut.
TEST_F(Extraction, ProgressCountsKeepAllTheirDigits) {
    ArchiveBuilder b;
    for (int i = 0; i < 1000; ++i) b.member("M" + std::to_string(i), "BIN", "");
    use(b);
    window.click();
    EXPECT_EQ(window.status, " 1000 / 1000");
    EXPECT_EQ(filesIn(window.outDir).size(), 1000u);
}

// The service under the command line and the browser: members handed in as a list, callbacks
// instead of a window, on one thread or on four workers.
class Service : public ::testing::TestWithParam<unsigned> {
protected:
    struct Seen {
        RunResult result;
        std::vector<std::string> listed, done;
        std::vector<Message> leftOut, failed, notices;
    };

    // Opens the archive built at BG.VCT and extracts `members` (all of them when empty) to out/.
    Seen extract(const ArchiveBuilder& archive, RunOptions options,
                 std::function<void(std::vector<ExtractMember>&)> edit = {}) {
        archive.write(tmp / "BG.VCT");
        ArchiveFile file(Io::system());
        Directory directory;
        EXPECT_TRUE(openForExtraction(file, tmp / "BG.VCT", directory));
        std::vector<ExtractMember> members = membersOf(directory);
        if (edit) edit(members);
        Seen seen;
        // The recorders hold references into `seen` and append without a lock. That holds up
        // because the run is over before `seen` is returned, and it needs callbacks that do not
        // overlap even with four workers.
        const auto keep = [](std::vector<Message>& to) {
            return [&to](const Message& m) { to.push_back(m); };
        };
        const RunCallbacks callbacks{
            .directory = [this] { return (tmp / "out").string(); },
            .listed = [&](const ListedMember& m) { seen.listed.emplace_back(m.shown); },
            .done = [&](const MemberDone& d) { seen.done.emplace_back(d.path); },
            .notice = keep(seen.notices),
            .leftOut = keep(seen.leftOut),
            .failed = keep(seen.failed),
        };
        options.jobs = GetParam();
        seen.result = extractMembers(file, tmp / "BG.VCT", members, options, callbacks);
        return seen;
    }
    std::string out(const std::string& name) const { return (tmp / "out" / name).string(); }

    TempDir tmp;
};

// A name that cannot be a file, bytes past the end, and a good member after each.
ArchiveBuilder withRefusedMembers() {
    ArchiveBuilder b;
    b.member("A", "TXT", "a").member("B/C", "TXT", "bc").member("D", "TXT", "d");
    b.member("FAR", "BIN", "", 1 << 20, 10).member("E", "TXT", "e");
    return b;
}

// Refused members are still listed and are reported through leftOut, not failed, so the run counts
// as completed. Both listed and done must come in member order with four workers too.
TEST_P(Service, LeavesOutRefusedMembersAndGoesOn) {
    const Seen seen = extract(withRefusedMembers(), {.leaveOutRefused = true});
    EXPECT_TRUE(seen.result.completed());
    EXPECT_EQ(seen.result.written, 3u);
    EXPECT_EQ(seen.result.leftOut, 2u);
    EXPECT_EQ(seen.listed,
              (std::vector<std::string>{"A.TXT", "B/C.TXT", "D.TXT", "FAR.BIN", "E.TXT"}));
    EXPECT_EQ(seen.done, (std::vector<std::string>{out("A.TXT"), out("D.TXT"), out("E.TXT")}));
    ASSERT_EQ(seen.leftOut.size(), 2u);
    EXPECT_EQ(seen.leftOut[0].problem, Problem::RefusedName);
    EXPECT_EQ(seen.leftOut[0].name, NameProblem::HasSeparator);
    EXPECT_EQ(seen.leftOut[1].problem, Problem::OutsideArchive);
    EXPECT_EQ(seen.leftOut[1].member, "FAR.BIN");
    EXPECT_TRUE(seen.failed.empty());
    EXPECT_EQ(seen.notices.size(), 1u);  // out/ was missing
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"A.TXT", "a"}, {"D.TXT", "d"}, {"E.TXT", "e"}}));
}

TEST_P(Service, WithoutLeavingOutARefusedMemberEndsTheRun) {
    const Seen seen = extract(withRefusedMembers(), {});
    EXPECT_TRUE(seen.result.failed() && seen.result.stage == Stage::WriteMember);
    ASSERT_EQ(seen.failed.size(), 1u);
    EXPECT_EQ(seen.failed[0].stage, Stage::WriteMember);
    EXPECT_EQ(seen.failed[0].problem, Problem::RefusedName);
    EXPECT_EQ(seen.failed[0].path, out("B/C.TXT"));
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"A.TXT", "a"}}));
}

// The browser hands in edited members: a new name field, bytes from a file of their own.
TEST_P(Service, MembersFromFilesAreWrittenInTheirPlace) {
    writeFile(tmp / "new.bin", "new bytes");
    ArchiveBuilder b;
    b.member("A", "TXT", "a").member("B", "TXT", "b").member("C", "TXT", "c");
    // Index 1 takes its 9 bytes from new.bin in place of the archive's, and index 2 becomes Z.TXT
    // through its name field. The added member is copied after the first edit, so it carries the
    // same file and size, and as A.TXT it comes last and wins over the member at index 0.
    const Seen seen = extract(b, {}, [&](std::vector<ExtractMember>& members) {
        members[1].file = tmp / "new.bin";
        members[1].size = 9;
        members[2].field[0] = 'Z';
        members.push_back(members[1]);
        members.back().field[0] = 'A';  // replaces the first member's file, after it
    });
    EXPECT_TRUE(seen.result.completed());
    EXPECT_EQ(seen.done,
              (std::vector<std::string>{out("A.TXT"), out("B.TXT"), out("Z.TXT"), out("A.TXT")}));
    EXPECT_EQ(filesIn(tmp / "out"),
              (Files{{"A.TXT", "new bytes"}, {"B.TXT", "new bytes"}, {"Z.TXT", "c"}}));
}

// The stage is still that of writing a member, but problem, error and path speak of the source:
// the path is the file that could not be opened, not B.TXT. Only the member before it is left on
// disk.
TEST_P(Service, AFileThatCannotBeReadIsAReadFailureNamingIt) {
    ArchiveBuilder b;
    b.member("A", "TXT", "a").member("B", "TXT", "b").member("C", "TXT", "c");
    const Seen seen = extract(
        b, {}, [&](std::vector<ExtractMember>& members) { members[1].file = tmp / "gone.bin"; });
    EXPECT_TRUE(seen.result.failed() && seen.result.stage == Stage::WriteMember);
    ASSERT_EQ(seen.failed.size(), 1u);
    EXPECT_EQ(seen.failed[0].stage, Stage::WriteMember);
    EXPECT_EQ(seen.failed[0].problem, Problem::ReadFailed);
    EXPECT_EQ(seen.failed[0].error, ENOENT);
    EXPECT_EQ(seen.failed[0].path, tmp / "gone.bin");
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"A.TXT", "a"}}));
}

// The predicate sees the member's index and its decoded name, and either may select it. Members
// not picked are neither listed nor counted in the total.
TEST_P(Service, PicksTakeMembersByIndexAndName) {
    const Seen seen = extract(threeMembers(), {.picks = [](std::size_t index, std::string_view n) {
                                  return index == 0 || n == "表.TXT";
                              }});
    EXPECT_EQ(seen.result.members, 2u);
    EXPECT_EQ(seen.listed, (std::vector<std::string>{"BG01.BMP", "表.TXT"}));
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"BG01.BMP", "first"}, {"表.TXT", "third member"}}));
}

// The parent of the output directory is a regular file, so the lookup gives ENOTDIR. The run must
// end before any member is listed, which the listed callback turns into a test failure, and with
// four jobs the failure is still reported once.
TEST_P(Service, ADirectoryThatCannotBeMadeIsTheOnlyMessage) {
    writeFile(tmp / "file", "");
    ArchiveBuilder b;
    b.member("A", "TXT", "a").write(tmp / "BG.VCT");
    ArchiveFile file(Io::system());
    Directory directory;
    ASSERT_TRUE(openForExtraction(file, tmp / "BG.VCT", directory));
    std::vector<Message> failed;
    const RunResult r =
        extractMembers(file, "BG.VCT", membersOf(directory), {.jobs = GetParam()},
                       {.directory = [&] { return (tmp / "file" / "sub").string(); },
                        .listed = [](const ListedMember&) { ADD_FAILURE() << "listed"; },
                        .failed = [&](const Message& m) { failed.push_back(m); }});
    EXPECT_TRUE(r.failed() && r.stage == Stage::CreateDirectory);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].stage, Stage::CreateDirectory);
    EXPECT_EQ(failed[0].problem, Problem::WriteFailed);
    EXPECT_EQ(failed[0].error, ENOTDIR);
}

// What stands at each name: a regular file's contents, a link's target, or the kind of node.
std::map<std::string, std::string> standing(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        // Links have to be tested first, because the other checks and the read would follow them
        // and describe the target. The FIFO has to come before the read, since opening one for
        // reading waits for a writer.
        if (e.is_symlink())
            found[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_fifo())
            found[name] = "fifo";
        else
            found[name] = readFile(e.path());
    }
    return found;
}

// The second run over the files of the first: old bytes at every name but C.TXT, a link to a
// file elsewhere at D.TXT and a FIFO at E.TXT; A.TXT is a member twice.
TEST_P(Service, AsksAboutEachFileFromBeforeTheRunInMemberOrder) {
    using Map = std::map<std::string, std::string>;
    struct Row {
        const char* what;
        std::string answers;  // one a question: Replace, Keep, Stop
        std::vector<std::size_t> asked;
        Map after;
        Problem problem;  // Stopped after a Stop
        std::size_t written, skipped;
    };
    const std::string theirs = (tmp / "theirs").string();
    const Map before = {{"A.TXT", "old a"},
                        {"B.TXT", "old b"},
                        {"D.TXT", "-> " + theirs},
                        {"E.TXT", "fifo"},
                        {"F.TXT", "old f"}};
    // Works on a copy of the map, so `before` and the other base states stay as they are for the
    // following rows.
    const auto with = [](Map m, const Map& changes) {
        for (const auto& [name, contents] : changes) m[name] = contents;
        return m;
    };
    const Map replaced = with(before, {{"A.TXT", "a2"},
                                       {"B.TXT", "b"},
                                       {"C.TXT", "c"},
                                       {"D.TXT", "d"},
                                       {"E.TXT", "e"},
                                       {"F.TXT", "f"}});
    const Map kept = with(before, {{"C.TXT", "c"}, {"E.TXT", "e"}});
    using enum Problem;
    // A.TXT shows the rule best. Once member 0 has replaced it, the file is the run's own and
    // member 5 goes over it without a question, so ReplaceEach asks four times and writes seven.
    // When member 0 was kept, the old file still stands and member 5 is asked about. In
    // KeepTheFirstOfTwo the answers K, R, K, R, K write B, C, E and the second A (4) and skip the
    // first A, D and F (3).
    const std::vector<Row> rows = {
        {"ReplaceEach", "RRRR", {0, 1, 3, 6}, replaced, None, 7, 0},
        // A file kept is asked about again for the later member of its name.
        {"KeepEach", "KKKKK", {0, 1, 3, 5, 6}, kept, None, 2, 5},
        {"KeepTheFirstOfTwo",
         "KRKRK",
         {0, 1, 3, 5, 6},
         with(kept, {{"A.TXT", "a2"}, {"B.TXT", "b"}}),
         None,
         4,
         3},
        // Nothing after the answer is written, not even where no file stood.
        {"StopAtTheSecond", "RS", {0, 1}, with(before, {{"A.TXT", "a1"}}), Stopped, 1, 0},
        {"StopAtTheLink", "KKS", {0, 1, 3}, with(before, {{"C.TXT", "c"}}), Stopped, 1, 2},
        {"StopAtTheLast",
         "RRRS",
         {0, 1, 3, 6},
         with(replaced, {{"F.TXT", "old f"}}),
         Stopped,
         6,
         0},
    };
    ArchiveBuilder b;
    b.member("A", "TXT", "a1").member("B", "TXT", "b").member("C", "TXT", "c");
    b.member("D", "TXT", "d").member("E", "TXT", "e").member("A", "TXT", "a2");
    b.member("F", "TXT", "f");
    for (const Row& row : rows) {
        // Every row starts from the same files, and the link's target is written anew too, so
        // damage done in one row cannot carry over into the next.
        fs::remove_all(tmp / "out");
        fs::create_directory(tmp / "out");
        for (const char* name : {"A.TXT", "B.TXT", "F.TXT"})
            writeFile(tmp / "out" / name, std::string("old ") + char(std::tolower(name[0])));
        writeFile(tmp / "theirs", "theirs");
        fs::create_symlink(theirs, tmp / "out" / "D.TXT");
        ASSERT_EQ(::mkfifo(out("E.TXT").c_str(), 0644), 0);
        ASSERT_EQ(standing(tmp / "out"), before);
        std::mutex m;
        std::vector<std::size_t> asked;
        std::vector<std::string> paths;
        const auto answer = [&](const ExistingFile& f) {
            const std::lock_guard lock(m);
            asked.push_back(f.index);
            paths.emplace_back(f.path);
            // A question beyond the planned answers gets '?', which fails the test but is answered
            // with Keep, so the run can still end and the row be compared.
            const char a = asked.size() <= row.answers.size() ? row.answers[asked.size() - 1] : '?';
            EXPECT_NE(a, '?') << row.what << ": asked about " << f.path;
            return a == 'R' ? Existing::Replace : a == 'S' ? Existing::Stop : Existing::Keep;
        };
        const Seen seen = extract(b, {.existing = answer});
        EXPECT_EQ(asked, row.asked) << row.what;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // The letters stand for the members by index, so index 5 gives A.TXT, the same path as
            // index 0.
            const std::string name = std::string(1, "ABCDEAF"[asked[i]]) + ".TXT";
            EXPECT_EQ(paths[i], out(name)) << row.what;
        }
        EXPECT_EQ(standing(tmp / "out"), row.after) << row.what;
        EXPECT_EQ(seen.result.problem, row.problem) << row.what;
        EXPECT_EQ(seen.result.written, row.written) << row.what;
        EXPECT_EQ(seen.result.skipped, row.skipped) << row.what;
        // A member that was kept is reported as done as well; one refused by a Stop is not.
        EXPECT_EQ(seen.done.size(), row.written + row.skipped) << row.what;
        EXPECT_TRUE(seen.failed.empty()) << row.what;
        EXPECT_EQ(readFile(tmp / "theirs"), "theirs") << row.what;
    }
}

// A later member of a name goes over the file the earlier one wrote; the result says so, so
// that the files left can be counted.
TEST_P(Service, CountsMembersWrittenOverAnEarlierOneOfTheirName) {
    ArchiveBuilder b;
    b.member("SE010", "WAV", "first");
    b.member("BG01", "BMP", "picture");
    b.member("SE010", "WAV", "second");
    b.member("SE010", "WAV", "third");
    const Seen seen = extract(b, {});
    EXPECT_TRUE(seen.result.completed());
    EXPECT_EQ(seen.result.written, 4u);
    EXPECT_EQ(seen.result.rewritten, 2u);
    EXPECT_EQ(standing(tmp / "out"), (std::map<std::string, std::string>{{"BG01.BMP", "picture"},
                                                                         {"SE010.WAV", "third"}}));
}

// Keep Both leaves the file standing and writes the member under the first free name beside
// it; a later member of the same name is asked about the kept file again and goes further on.
TEST_P(Service, KeepBothWritesTheMemberUnderAFreeName) {
    ArchiveBuilder b;
    b.member("SE010", "WAV", "first");
    b.member("SE010", "WAV", "second");
    b.member("NEW", "TXT", "new");
    fs::create_directory(tmp / "out");
    writeFile(tmp / "out" / "SE010.WAV", "old");
    writeFile(tmp / "out" / "SE010 (2).WAV", "taken");
    std::vector<std::size_t> asked;
    const Seen seen = extract(b, {.existing = [&](const ExistingFile& f) {
                                  asked.push_back(f.index);
                                  return Existing::KeepBoth;
                              }});
    EXPECT_TRUE(seen.result.completed());
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(standing(tmp / "out"), (std::map<std::string, std::string>{
                                         {"NEW.TXT", "new"},
                                         {"SE010 (2).WAV", "taken"},
                                         {"SE010 (3).WAV", "first"},
                                         {"SE010 (4).WAV", "second"},
                                         {"SE010.WAV", "old"},
                                     }));
    EXPECT_EQ(seen.result.written, 3u);
    EXPECT_EQ(seen.result.skipped, 0u);
    EXPECT_EQ(seen.result.rewritten, 0u);
    // The paths reported are the names really used, not those in the archive. They are sorted
    // first, so the order of the reports is not checked here.
    std::vector<std::string> done = seen.done;
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::string>{out("NEW.TXT"), out("SE010 (3).WAV"),
                                              out("SE010 (4).WAV")}));
}

// Questions come from one thread at a time even when the answer takes long, and the members
// behind a question wait for it.
TEST_P(Service, ASlowAnswerHoldsTheMembersBehindIt) {
    ArchiveBuilder b;
    for (int i = 0; i < 40; ++i) b.member("M" + std::to_string(i), "TXT", std::to_string(i));
    fs::create_directory(tmp / "out");
    // Every third member, from 0 to 39, meets an old file, which makes 14 questions among 40
    // members.
    for (int i = 0; i < 40; i += 3)
        writeFile(tmp / "out" / ("M" + std::to_string(i) + ".TXT"), "old");
    std::atomic<int> inside{0};
    std::vector<std::size_t> asked;
    const Seen seen = extract(
        b, {.existing = [&](const ExistingFile& f) {
            // The counter must be 0 on entry, or another question is still open. The pause gives
            // other workers time to overlap with this one or to run ahead if nothing held them
            // back.
            EXPECT_EQ(inside.fetch_add(1), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            asked.push_back(f.index);
            // Nothing after the member asked about has its file yet.
            EXPECT_EQ(readFile(tmp / "out" / ("M" + std::to_string(f.index) + ".TXT")), "old");
            // The index after a multiple of three is never one itself, so that member has no old
            // file, and its absence shows that it has not been written yet. After 39 there is no
            // member left to look for.
            if (f.index + 1 < 40) {
                EXPECT_FALSE(
                    fs::exists(tmp / "out" / ("M" + std::to_string(f.index + 1) + ".TXT")));
            }
            inside.fetch_sub(1);
            // Odd indices are kept and even ones replaced: M3.TXT stays "old" while M6.TXT becomes
            // "6". The final loop expects the same, and members that met no file hold their own
            // number.
            return f.index % 2 ? Existing::Keep : Existing::Replace;
        }});
    EXPECT_TRUE(seen.result.completed());
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < 40; i += 3) expected.push_back(i);
    EXPECT_EQ(asked, expected);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(readFile(tmp / "out" / ("M" + std::to_string(i) + ".TXT")),
                  i % 3 == 0 && i % 2 ? "old" : std::to_string(i))
            << i;
}

INSTANTIATE_TEST_SUITE_P(Jobs, Service, ::testing::Values(1u, 4u),
                         [](const auto& info) { return "jobs" + std::to_string(info.param); });

// A missing file fails at opening and a directory only at reading, yet both show the same text, so
// the stage is checked apart from the box. On any failure the callback for a recognised archive
// must not have run and the descriptor must be closed again.
TEST(OpenForExtraction, SaysWhyAnArchiveCannotBeExtracted) {
    TempDir tmp;
    writeFile(tmp / "short", "\x05C");
    writeFile(tmp / "text", "not an archive");
    const struct {
        std::string path;
        Stage stage;
        Problem problem;
        std::string_view box;
    } cases[] = {
        {tmp / "missing", Stage::Open, Problem::ReadFailed, "ファイルが読めません"},
        {tmp.path(), Stage::Read, Problem::ReadFailed, "ファイルが読めません"},
        {tmp / "short", Stage::Read, Problem::NotAnArchive,
         "胸チュンのVCTファイルじゃなさそうよ。"},
        {tmp / "text", Stage::Read, Problem::NotAnArchive, "胸チュンのVCTファイルじゃなさそうよ。"},
    };
    for (const auto& c : cases) {
        ArchiveFile file(Io::system());
        Directory directory;
        bool recognised = false;
        const OpenResult r = openForExtraction(file, c.path, directory, [&] { recognised = true; });
        EXPECT_FALSE(r) << c.path;
        EXPECT_EQ(r.message.stage, c.stage) << c.path;
        EXPECT_EQ(messageText(r.message).text, c.box) << c.path;
        EXPECT_EQ(r.message.problem, c.problem) << c.path;
        EXPECT_EQ(r.message.path, c.path);
        EXPECT_FALSE(recognised) << c.path;
        EXPECT_EQ(file.fd(), -1) << c.path;
    }
}

}  // namespace
}  // namespace vct
