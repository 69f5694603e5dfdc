/*
 * Runs the archive writer on real files in temporary directories and checks the bytes and names
 * left on disk, along with the rules for names, the gathering of inputs and the arranging of
 * members after an older archive. Faults enter through Io classes handed to the writer, which
 * count calls, refuse one or change a file between two of them. What was written is read back by
 * the directory parser or extracted through FakeWindow, so writer and reader check each other.
 * Umask and open-file limit belong to the whole process, so the tests that change them put them
 * back.
 */
#include "vct/archive_creator.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/round_trip.h"
#include "support/temp_dir.h"
#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/extraction.h"

namespace vct {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ChangesAtTheSwap;
using testing::FailingIo;
using testing::FakeWindow;
using testing::Fault;
using testing::FaultKind;
using testing::Files;
using testing::filesIn;
using testing::MiB;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using namespace std::string_literals;

// Packs plain paths with a default header, whose kind has 20 header bytes; the size calculations
// below build on that.
CreateResult createArchive(const std::string& target, const std::vector<std::string>& files,
                           const ArchiveHeader& header = {}, Io& io = Io::system()) {
    return writeArchive(target, header, fileSources(files), io);
}

// The first four bytes tell the kind, and the kind tells the header's size. The parser gets the
// bytes after those four but the full header size, and its offsets count from the start of the
// file. An unknown kind fails the expectation and then throws at value().
Directory directoryOf(const std::string& archive) {
    const auto bytes = reinterpret_cast<const std::uint8_t*>(archive.data());
    const auto kind = recognise(std::span(bytes, archive.size()));
    EXPECT_TRUE(kind);
    return parseDirectory(std::span(bytes + 4, archive.size() - 4), HeaderSizes.at(kind.value()));
}

// Accepted names are also turned back into UTF-8, which must give the very name that went in. That
// is why a character with a code in one direction but a different one coming back is refused.
TEST(NameField, FromABaseName) {
    using enum NameProblem;
    const std::vector<std::pair<std::string, NameProblem>> cases = {
        {"BG01.BMP", None},
        {"SE1.TX ", None},                           // spaces in the extension stay
        {"VOICE.PACK.VCT", None},                    // only the last dot splits
        {"表.TXT", None},                            // trail byte 0x5C is no separator
        {"ﾊﾞｰｼﾞｮﾝ.ｶﾅｶ", None},                       // half-width kana are one byte each
        {"0123456789012345678.TXT", None},           // 19 bytes: the largest stem
        {"漢字漢字漢字漢字漢字A.TXT", StemTooLong},  // 21 bytes in code page 932
        {"01234567890123456789.TXT", StemTooLong},
        {".WAV", None},                   // 20 spaces, then the extension
        {"..WAV", None},                  // the stem is "."
        {" .TXT", StemTrailingSpace},     // the stem would be empty again
        {"\u0080\uF8F0.\uF8F3AB", None},  // single bytes glibc's table lacks
        {"NOEXT", ExtensionNotThree},
        {"A.TX", ExtensionNotThree},
        {"A.TEXT", ExtensionNotThree},
        {"A.表", ExtensionNotThree},  // two bytes
        {"AB .TXT", StemTrailingSpace},
        {"A\\B.TXT", HasSeparator},
        {"C:X.TXT", HasSeparator},
        {"\u00A5.TXT", NotInCp932},  // would become 0x5C, a backslash
        {"😀.TXT", NotInCp932},
        {"\u301C.TXT", NotInCp932},  // would come back as U+FF5E
        {"\xFF.TXT", NotInCp932},    // not UTF-8
        {std::string("A\0B.TXT", 7), HasNul},
    };
    for (const auto& [name, expected] : cases) {
        NameField field{};
        EXPECT_EQ(makeNameField(name, field), expected) << name;
        // A refused name leaves no field worth reading, so only accepted ones go on to the checks
        // below.
        if (expected != None) continue;
        DirEntry entry;
        entry.name = field;
        // Byte 19 is the last of the 20 stem bytes. A space there marks a record as a member;
        // anything else ends the directory, which is why a stem may have 19 bytes at most.
        EXPECT_EQ(field[19], ' ') << name;
        EXPECT_EQ(cp932::toUtf8(memberName(entry)), name);
    }
}

// Pins the layout byte by byte, so that a mistake made alike in writer and parser cannot hide.
TEST(CreateArchive, LaysOutHeaderRecordsTerminatorAndData) {
    TempDir tmp;
    writeFile(tmp / "A.TXT", "ay");
    writeFile(tmp / "E.DAT", "");
    writeFile(tmp / "表.BMP", "omote");
    const ArchiveHeader header{4, "header bytes"};
    ASSERT_EQ(createArchive(tmp / "OUT.VCT", {tmp / "A.TXT", tmp / "E.DAT", tmp / "表.BMP"}, header)
                  .problem,
              Problem::None);
    const std::string bytes = readFile(tmp / "OUT.VCT");
    // Kind 4 has a 50-byte header; three records and the terminator follow: 50 + 4 * 32 = 178.
    const std::size_t dataStart = 50 + 4 * 32;
    // The data are packed without gaps: 2 + 0 + 5 bytes, which makes 185 in all.
    ASSERT_EQ(bytes.size(), dataStart + 7);
    // The header text begins after the four bytes of the kind, and the thirteenth byte shows that
    // the rest is filled with NUL.
    EXPECT_EQ(bytes.substr(4, 13), std::string("header bytes\0", 13));
    // The fourth record is the terminator, known by a byte 19 that is not a space.
    EXPECT_NE(bytes[50 + 3 * 32 + 19], ' ');
    const Directory d = directoryOf(bytes);
    EXPECT_EQ(d.end, DirectoryEnd::Terminator);
    EXPECT_EQ(d.bytesRead, dataStart);
    ASSERT_EQ(d.entries.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A.TXT", "ay"}, {"E.DAT", ""}, {"\x95\x5C.BMP", "omote"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const DirEntry& e = d.entries[i];
        EXPECT_EQ(memberName(e), expected[i].first);
        // Offsets count from the start of the file, not from the end of the directory, so they
        // index `bytes` directly.
        EXPECT_EQ(bytes.substr(e.offset, e.size), expected[i].second);
    }
    EXPECT_EQ(d.entries[0].offset, static_cast<std::int32_t>(dataStart));
}

// The system's calls, counting the files created and the writes, failing the opening of
// `unreadable` for reading, and calling `beforeRead` before each read of a file opened by path.
class WatchedIo : public Io {
public:
    // Refusing the open here works for root as well, whom file permissions would not stop.
    std::string unreadable;
    std::size_t created = 0, writes = 0;
    std::string lastCreated;
    std::function<void(const std::string& path)> beforeRead;

    int open(const char* path, int flags, mode_t mode) override {
        // Counted before the call is made, so an attempt to create a file shows even if it fails.
        if (flags & O_CREAT) ++created, lastCreated = path;
        if (path == unreadable) {
            errno = EACCES;
            return -1;
        }
        const int fd = Io::open(path, flags, mode);
        // Descriptors are tied to their paths so that a later read can be reported by name.
        if (fd >= 0) paths_[fd] = path;
        return fd;
    }
    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        if (beforeRead && paths_.count(fd)) beforeRead(paths_[fd]);
        return Io::pread(fd, buffer, count, offset);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        ++writes;
        return Io::write(fd, buffer, count);
    }
    int close(int fd) override {
        // Forgotten before the real close, since the system may give the same number to the next
        // file opened.
        paths_.erase(fd);
        return Io::close(fd);
    }

private:
    std::map<int, std::string> paths_;
};

// Runs one refusal: `prepare` fills `files` in `tmp`; nothing may be created, the old archive
// stays.
struct Refusal {
    const char* what;
    Problem problem;
    // Fills the list of inputs and makes any files the case needs. It may also create the target,
    // in which case the test does not write its own "old" file over it.
    std::function<void(const TempDir&, std::vector<std::string>&)> prepare;
    std::string unreadable;          // a file in `tmp` that cannot be opened
    std::string target = "OLD.VCT";  // a file "old", unless `prepare` made it
};

TEST(CreateArchive, RefusesBeforeWritingAnything) {
    using enum Problem;
    // Puts a valid file first, so the refusal must come from looking through all the inputs before
    // writing, not just at the first.
    const auto good = [](const TempDir& t, std::vector<std::string>& f) {
        writeFile(t / "GOOD.TXT", "x");
        f.push_back(t / "GOOD.TXT");
    };
    const std::vector<Refusal> cases = {
        {"bad name", RefusedName,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             // The stem has 20 bytes, one more than fits.
             writeFile(t / "A_NAME_OF_TWENTY_BYT.TXT", "y");
             f.push_back(t / "A_NAME_OF_TWENTY_BYT.TXT");
         }},
        {"missing file", ReadFailed,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             f.push_back(t / "NONE.TXT");
         }},
        {"unreadable file", ReadFailed,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             writeFile(t / "LOCKED.TXT", "z");
             f.push_back(t / "LOCKED.TXT");
         },
         "LOCKED.TXT"},
        {"a directory", NotRegularFile,
         [](const TempDir& t, auto& f) {
             // The name itself would do for a member, so what is refused is the kind of file.
             fs::create_directory(t / "DIR.DAT");
             f.push_back(t / "DIR.DAT");
         }},
        {"the target is a directory", NotRegularArchive,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             fs::create_directory(t / "OUT");
         },
         "", "OUT"},
        {"the archive itself as an input", IsTheArchive,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             // The file does not exist yet at this point; the loop below creates it, as this case
             // leaves the target to it.
             f.push_back(t / "OLD.VCT");
         }},
        {"a hard link to the archive as an input", IsTheArchive,
         [&](const TempDir& t, auto& f) {
             // Made here because a hard link needs an existing file. The two names share one
             // inode, so comparing paths would not find the match.
             writeFile(t / "OLD.VCT", "old");
             fs::create_hard_link(t / "OLD.VCT", t / "HARD.DAT");
             f.push_back(t / "HARD.DAT");
         }},
        {"too many members", TooManyMembers,
         [](const TempDir& t, auto& f) {
             // One more than the limit. The same path serves for every entry, so a single empty
             // file is enough.
             for (std::size_t i = 0; i <= MaxMembers; ++i) f.push_back(t / "GOOD.TXT");
             writeFile(t / "GOOD.TXT", "");
         }},
        {"past a 32-bit offset", TooLarge,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             writeFile(t / "HUGE.DAT", "");
             // The data start at 20 + 3 * 32 = 116 and GOOD.TXT takes one byte, so HUGE.DAT would
             // end at 117 + 2147483597 = 2147483714, which is 67 past INT32_MAX.
             fs::resize_file(t / "HUGE.DAT", std::uintmax_t{INT32_MAX} - 50);  // sparse
             f.push_back(t / "HUGE.DAT");
         }},
    };
    for (const Refusal& c : cases) {
        TempDir tmp;
        std::vector<std::string> files;
        c.prepare(tmp, files);
        // True if the target is still missing after `prepare`, so that the loop makes it and can
        // compare its content later.
        const bool oldFile = !fs::exists(tmp / c.target);
        if (oldFile) writeFile(tmp / c.target, "old");
        // Taken once inputs and target are all in place, so any difference afterwards is the
        // writer's doing.
        const auto before = namesIn(tmp.path());
        WatchedIo io;
        if (!c.unreadable.empty()) io.unreadable = tmp / c.unreadable;
        const CreateResult r = createArchive(tmp / c.target, files, {}, io);
        EXPECT_EQ(r.problem, c.problem) << c.what << ": " << describe(r);
        // Catches a temporary that was created and then removed again, which the list of names
        // alone would not show.
        EXPECT_EQ(io.created, 0u) << c.what;
        EXPECT_EQ(namesIn(tmp.path()), before) << c.what;
        if (oldFile) {
            EXPECT_EQ(readFile(tmp / c.target), "old") << c.what;
        }
    }
}

// Renaming over a device, a FIFO or a socket would put the archive where the system expects the
// node; a link to nothing names no file to replace.
TEST(CreateArchive, ReplacesNothingButARegularFile) {
    using testing::Node;
    std::vector<std::string> cannot;
    for (const Node node :
         {Node::Directory, Node::Fifo, Node::Socket, Node::Device, Node::DanglingLink}) {
        TempDir tmp;
        writeFile(tmp / "A.TXT", "a");
        // Some nodes need rights or a filesystem the test may not have; the others are still
        // tried.
        if (!testing::makeNode(tmp / "T.VCT", node)) {
            cannot.push_back(testing::nameOf(node));
            continue;
        }
        const auto before = testing::entriesIn(tmp.path());
        WatchedIo io;
        const CreateResult r = createArchive(tmp / "T.VCT", {tmp / "A.TXT"}, {}, io);
        const bool dangling = node == Node::DanglingLink;
        EXPECT_EQ(r.problem, dangling ? Problem::DanglingLink : Problem::NotRegularArchive)
            << testing::nameOf(node);
        EXPECT_EQ(describe(r), (tmp / "T.VCT").string() + (dangling ? ": a symbolic link to nothing"
                                                                    : ": not a regular file"));
        EXPECT_EQ(io.created, 0u) << testing::nameOf(node);
        EXPECT_EQ(testing::entriesIn(tmp.path()), before) << testing::nameOf(node);
    }
    // Comes after the loop, so every node that could be made has been checked before the test is
    // marked as skipped.
    if (!cannot.empty()) GTEST_SKIP() << "cannot make a " << cannot.front() << " here";
}

// A node put at the path while the archive is written is not replaced either.
TEST(CreateArchive, ANodePutThereWhileItWritesIsNotReplaced) {
    class PutsAFifo : public Io {
    public:
        explicit PutsAFifo(fs::path target) : target_(std::move(target)) {}
        ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
            // The exchange makes this happen once, at the first read of any file; later reads pass
            // straight through.
            if (std::exchange(first_, false)) {
                // Removing a file that is not there is no error, so the same step serves with and
                // without an old archive.
                fs::remove(target_);
                EXPECT_EQ(::mkfifo(target_.c_str(), 0600), 0);
            }
            return Io::pread(fd, buffer, count, offset);
        }

    private:
        fs::path target_;
        bool first_ = true;
    };
    // With no old archive there is nothing to compare the path with, yet a node that turns up must
    // be found all the same.
    for (const bool existing : {false, true}) {
        TempDir tmp;
        writeFile(tmp / "A.TXT", "a");
        if (existing) writeFile(tmp / "T.VCT", "old");
        PutsAFifo io(tmp / "T.VCT");
        EXPECT_EQ(createArchive(tmp / "T.VCT", {tmp / "A.TXT"}, {}, io).problem,
                  Problem::NotRegularArchive)
            << existing;
        EXPECT_TRUE(fs::is_fifo(tmp / "T.VCT")) << existing;
        EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"A.TXT", "T.VCT"}));
    }
}

// A directory with A.TXT to pack and T.VCT, an archive as opened, saved over by the writer with
// the expectation that it is still the file opened.
struct OpenedTarget {
    OpenedTarget() {
        writeFile(tmp / "A.TXT", "a");
        writeFile(target, "opened");
        struct stat st {};
        EXPECT_EQ(::stat(target.c_str(), &st), 0);
        opened = identityOf(st);
    }
    // Hands over the recorded identity, which makes the writer refuse a target that is no longer
    // that file. Without it, the other tests replace whatever regular file is there.
    CreateResult save(Io& io) const {
        return writeArchive(target, {}, fileSources({tmp / "A.TXT"}), io, {}, opened);
    }
    // Must be declared before `target`, whose initialiser uses it: members are initialised in the
    // order they are declared.
    TempDir tmp;
    const fs::path target = tmp / "T.VCT";
    FileIdentity opened;
};

// Saving over the archive that was opened replaces it only if it is still that file, as it was:
// a change made at the last instant is found and the other program's file kept.
TEST(CreateArchive, OnlyReplacesTheFileExpectedThoughItChangesAtTheLastInstant) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& target)> change;  // nothing: unchanged
        Problem problem;
        bool kept;  // the other program's file is at the target afterwards
    };
    const std::string theirs = "their archive, longer than ours";
    const std::vector<Case> cases = {
        {"unchanged", {}, Problem::None, false},
        {"rewritten in place", [&](const fs::path& t) { writeFile(t, theirs); },
         Problem::ArchiveChanged, true},
        {"replaced by a rename",
         [&](const fs::path& t) {
             // Writing beside the target and renaming gives the path a new inode, unlike the case
             // before, which keeps the inode and changes its content.
             writeFile(t.parent_path() / "NEW", theirs);
             fs::rename(t.parent_path() / "NEW", t);
         },
         Problem::ArchiveChanged, true},
        {"removed", [](const fs::path& t) { fs::remove(t); }, Problem::ArchiveChanged, false},
        {"a FIFO put there",
         [](const fs::path& t) {
             fs::remove(t);
             ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0);
         },
         Problem::NotRegularArchive, false},
    };
    // Runs every case twice, once where two names can be exchanged in one step and once where the
    // system refuses that and the writer has to find the change another way.
    for (const bool canSwap : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (canSwap ? "" : ", no swap"));
            const OpenedTarget t;
            const fs::path& target = t.target;
            // An unchanged case passes an empty function. Wrapping `c.change` regardless would
            // call an empty std::function, which throws.
            ChangesAtTheSwap io(c.change ? std::function<void()>([&] { c.change(target); })
                                         : std::function<void()>(),
                                canSwap);
            EXPECT_EQ(t.save(io).problem, c.problem);
            if (c.problem == Problem::None) {
                EXPECT_NE(readFile(target), "opened");
            }
            if (c.kept) {
                EXPECT_EQ(readFile(target), theirs);
            }
            if (c.problem == Problem::NotRegularArchive) {
                EXPECT_TRUE(fs::is_fifo(target));
            }
            // T.VCT is missing in just one case: the archive was removed, and the writer does not
            // put its own in the place of a file somebody deleted.
            std::vector<std::string> names = {"A.TXT"};
            if (c.problem != Problem::ArchiveChanged || c.kept) names.push_back("T.VCT");
            EXPECT_EQ(namesIn(t.tmp.path()), names) << "no temporary left";
            // Where the system can swap, the swap itself found the change.
            if (canSwap && c.change && fs::exists(target)) {
                // The removed case is excluded by the condition above, since an exchange needs a
                // file under both names.
                EXPECT_TRUE(io.swapped);
            }
        }
    }
}

// A program that rewrites the archive in place can put its modification time back; its change
// time still tells, with or without a swap.
TEST(CreateArchive, FindsARewriteInPlaceWhoseModificationTimeWasPutBack) {
    for (const bool canSwap : {true, false}) {
        SCOPED_TRACE(canSwap ? "swap" : "no swap");
        const OpenedTarget t;
        // Comes between recording the identity and saving. With the size and inode of a rewritten
        // file open to coincidence and its modification time restored, the change time is what
        // gives it away.
        ASSERT_TRUE(testing::rewriteInPlaceKeepingTheTime(t.target, "theirs"));
        ChangesAtTheSwap io({}, canSwap);
        EXPECT_EQ(t.save(io).problem, Problem::ArchiveChanged);
        EXPECT_EQ(readFile(t.target), "theirs");
        EXPECT_EQ(namesIn(t.tmp.path()), (std::vector<std::string>{"A.TXT", "T.VCT"}));
    }
}

// Swapped out, the old file has a temporary's name until the writer has looked at it; a sweep
// beside it then must not take it for one a killed writer left.
TEST(CreateArchive, ASweepRightAfterTheSwapTakesNothing) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed by another program" : "unchanged");
        const OpenedTarget t;
        // The rewrite happens just before the exchange, so the writer finds a foreign file in its
        // hands and has to put it back under the target's name.
        ChangesAtTheSwap io([&] {
            if (changed) writeFile(t.target, "theirs, rewritten");
        });
        // Runs a sweep for leftover temporaries while the old file still has such a name. Were it
        // deleted then, nothing would be left to compare or to put back.
        io.sweepAfterTheSwap = true;
        const CreateResult r = t.save(io);
        EXPECT_TRUE(io.swapped);
        EXPECT_EQ(r.problem, changed ? Problem::ArchiveChanged : Problem::None) << describe(r);
        if (changed) {
            EXPECT_EQ(readFile(t.target), "theirs, rewritten");
        }
        EXPECT_EQ(namesIn(t.tmp.path()), (std::vector<std::string>{"A.TXT", "T.VCT"}));
    }
}

// A link at the target is resolved once, through a chain of links; the file it names is replaced
// by a temporary written beside it, and every link stays as it was. Root keeps the owner and
// group of a file it replaces.
TEST(CreateArchive, WritesThroughALinkAndKeepsOwnerGroupAndMode) {
    const bool root = ::geteuid() == 0;
    for (const bool throughLinks : {false, true}) {
        TempDir tmp;
        writeFile(tmp / "A.TXT", "a");
        fs::create_directory(tmp / "real");
        const fs::path file = tmp / "real" / "OLD.VCT";
        writeFile(file, "old");
        fs::permissions(file, fs::perms(0640));
        if (root) {
            // The ids are unlike root's own, so a new file that simply belonged to its creator
            // would show.
            ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
        }
        // Both links are relative and form a chain: L2.VCT leads to L.VCT, and that to
        // real/OLD.VCT.
        fs::create_symlink("real/OLD.VCT", tmp / "L.VCT");
        fs::create_symlink("L.VCT", tmp / "L2.VCT");
        WatchedIo io;
        const fs::path target = throughLinks ? tmp / "L2.VCT" : file;
        const CreateResult r = createArchive(target, {tmp / "A.TXT"}, {}, io);
        ASSERT_EQ(r.problem, Problem::None) << describe(r);
        // The temporary has to be beside the real file, not beside the link: a rename works only
        // within one filesystem, and the link may lie on another.
        EXPECT_EQ(fs::path(io.lastCreated).parent_path(), tmp / "real");
        EXPECT_EQ(fs::read_symlink(tmp / "L.VCT"), "real/OLD.VCT");
        EXPECT_EQ(fs::read_symlink(tmp / "L2.VCT"), "L.VCT");
        EXPECT_EQ(namesIn(tmp / "real"), std::vector<std::string>{"OLD.VCT"});
        ASSERT_EQ(directoryOf(readFile(file)).entries.size(), 1u) << throughLinks;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask includes the setuid, setgid and sticky bits, so none of them may have appeared
        // either.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << throughLinks;
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u) << throughLinks;
            EXPECT_EQ(st.st_gid, 8765u) << throughLinks;
        }
    }
    // Link and mode were tested above for every user; the skip only reports the part left out.
    if (!root) GTEST_SKIP() << "only root can give a file away: owner and group not tested";
}

// Giving the file away fails with EPERM for an ordinary user: the archive is still written, its
// own. Any other failure is one of writing it.
TEST(CreateArchive, NotBeingAllowedToKeepTheOwnerIsNoFailureButAnotherErrorIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file another user's to replace";
    class RefusingOwner : public Io {
    public:
        explicit RefusingOwner(int error) : error_(error) {}
        int fchown(int, uid_t, gid_t) override {
            errno = error_;
            return -1;
        }

    private:
        int error_;
    };
    // EPERM is what an ordinary user gets and must be swallowed; EIO stands for a real failure and
    // must be passed on.
    for (const int error : {EPERM, EIO}) {
        TempDir tmp;
        writeFile(tmp / "A.TXT", "a");
        writeFile(tmp / "OLD.VCT", "old");
        // The old archive belongs to somebody else, so there is an owner to keep and the refusing
        // call is reached.
        ASSERT_EQ(::chown((tmp / "OLD.VCT").c_str(), 4321, 8765), 0);
        RefusingOwner io(error);
        const CreateResult r = createArchive(tmp / "OLD.VCT", {tmp / "A.TXT"}, {}, io);
        EXPECT_EQ(r.error, error == EPERM ? 0 : EIO) << describe(r);
        EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"A.TXT", "OLD.VCT"}));
        // After EPERM the file has been replaced; after EIO it must still say "old".
        EXPECT_EQ(readFile(tmp / "OLD.VCT") == "old", error != EPERM) << error;
    }
}

TEST(CreateArchive, AFailedWriteLeavesTheOldArchiveAndNoTemporary) {
    // The archive is the only file written: output 0. It fails in the directory or in the data.
    for (const std::size_t byte : {std::size_t{0}, std::size_t{100}, std::size_t{2000}}) {
        TempDir tmp;
        writeFile(tmp / "BIG.DAT", std::string(5000, 'b'));
        writeFile(tmp / "OLD.VCT", "old");
        // The directory of one member takes 20 + 2 * 32 = 84 bytes, so byte 0 lies in it while 100
        // and 2000 lie in the member's data.
        const Fault full{"DiskFull", FaultKind::Write, 0, byte, ENOSPC, false};
        FailingIo io(full);
        const CreateResult r = createArchive(tmp / "OLD.VCT", {tmp / "BIG.DAT"}, {}, io);
        EXPECT_EQ(r.problem, Problem::WriteFailed) << byte;
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(describe(r),
                  (tmp / "OLD.VCT").string() + ": cannot write: No space left on device");
        // Compares contents as well as names, so neither a damaged input nor a half-written
        // archive could pass.
        EXPECT_EQ(filesIn(tmp.path()),
                  (Files{{"BIG.DAT", std::string(5000, 'b')}, {"OLD.VCT", "old"}}));
    }
    TempDir tmp;
    writeFile(tmp / "A.TXT", "a");
    writeFile(tmp / "OLD.VCT", "old");
    // Here the archive is written in full and just the last step, giving it its name, fails. The
    // finished temporary must then go as well.
    const Fault crossDevice{"RenameFails", FaultKind::Replace, 0, 0, EXDEV, false};
    FailingIo io(crossDevice);
    EXPECT_EQ(createArchive(tmp / "OLD.VCT", {tmp / "A.TXT"}, {}, io).error, EXDEV);
    EXPECT_EQ(filesIn(tmp.path()), (Files{{"A.TXT", "a"}, {"OLD.VCT", "old"}}));
}

TEST(CreateArchive, AnArchiveEndingAtTheLargestOffsetIsAllowed) {
    TempDir tmp;
    writeFile(tmp / "A.TXT", "x");
    writeFile(tmp / "HUGE.DAT", "");
    // Alone, this file starts at 20 + 2 * 32 = 84 and ends exactly at INT32_MAX. With A.TXT beside
    // it the directory grows by one record of 32 bytes, so it would end 32 bytes too far.
    fs::resize_file(tmp / "HUGE.DAT", std::uintmax_t{INT32_MAX} - 20 - 2 * 32);  // sparse
    EXPECT_EQ(createArchive(tmp / "A.VCT", {tmp / "HUGE.DAT", tmp / "A.TXT"}).problem,
              Problem::TooLarge);
    // Past the checks, the first write fails: no need to write 2 GiB to show it is accepted.
    const Fault full{"DiskFull", FaultKind::Write, 0, 0, ENOSPC, false};
    FailingIo io(full);
    // WriteFailed instead of TooLarge shows that the size was accepted and writing had begun.
    EXPECT_EQ(createArchive(tmp / "A.VCT", {tmp / "HUGE.DAT"}, {}, io).problem,
              Problem::WriteFailed);
}

// A stop asked for at any point, even where no data block is left to read, abandons the archive.
TEST(CreateArchive, StopsWhereverItIsAsked) {
    struct Case {
        const char* what;
        std::size_t emptyFiles, bigBytes;
        std::size_t stopAt;  // the ask that answers yes, counting from 1
    };
    // 300 empty files are asked about 301 times: before each, and before the archive is named.
    const std::vector<Case> cases = {
        {"before the first member", 300, 0, 1},
        {"between empty members", 300, 0, 150},
        {"after the last member", 300, 0, 301},
        {"between blocks of one member", 0, 3 * MiB, 3},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        std::vector<std::string> files;
        // Empty files have no blocks to copy, so the asks for them can only come from the steps
        // between members.
        for (std::size_t i = 0; i < c.emptyFiles; ++i) {
            files.push_back(tmp / ("E" + std::to_string(i) + ".DAT"));
            writeFile(files.back(), "");
        }
        if (c.bigBytes) {
            files.push_back(tmp / "BIG.DAT");
            writeFile(files.back(), std::string(c.bigBytes, 'b'));
        }
        writeFile(tmp / "OLD.VCT", "old");
        const auto before = namesIn(tmp.path());
        std::size_t asks = 0;
        WriteCallbacks callbacks;
        // Says yes once and no again afterwards. A writer that overlooked the answer would carry
        // on and finish the archive.
        callbacks.stopRequested = [&] { return ++asks == c.stopAt; };
        const CreateResult r =
            writeArchive(tmp / "OLD.VCT", {}, fileSources(files), Io::system(), callbacks);
        EXPECT_EQ(r.problem, Problem::Stopped) << c.what;
        // Equality shows two things: the stop was reached, and after the yes the writer did not
        // ask again.
        EXPECT_EQ(asks, c.stopAt) << c.what;
        EXPECT_EQ(namesIn(tmp.path()), before) << c.what;
        EXPECT_EQ(readFile(tmp / "OLD.VCT"), "old") << c.what;
    }
}

TEST(CreateArchive, ReportsProgressAfterEachBlockAndMember) {
    TempDir tmp;
    // Two full blocks and five bytes, so the end of the member does not fall on the end of a
    // block.
    writeFile(tmp / "A.DAT", std::string(2 * MiB + 5, 'a'));
    writeFile(tmp / "B.DAT", "bb");
    using Progress = FakeWindow::Progress;
    std::vector<Progress> seen;
    WriteCallbacks callbacks;
    // Takes the members finished, the members in all and the bytes of member data copied so far,
    // without the directory.
    callbacks.progress = [&](std::size_t done, std::size_t members, std::uint64_t bytes) {
        seen.push_back({done, members, bytes});
    };
    ASSERT_EQ(writeArchive(tmp / "P.VCT", {}, fileSources({tmp / "A.DAT", tmp / "B.DAT"}),
                           Io::system(), callbacks)
                  .problem,
              Problem::None);
    // The buffer first holds the directory, so the first block of A is a little short of 1 MiB.
    const std::uint64_t firstBlock = MiB - (20 + 3 * 32);
    // The first number rises only when a member is complete: A.DAT at 2 MiB + 5 bytes, then B.DAT
    // with two more. The two entries before come from full blocks within A.DAT.
    EXPECT_EQ(seen, (std::vector<Progress>{{0, 2, firstBlock},
                                           {0, 2, firstBlock + MiB},
                                           {1, 2, 2 * MiB + 5},
                                           {2, 2, 2 * MiB + 7}}));
}

TEST(CreateArchive, RefusesAFileThatChangesSizeWhileItIsRead) {
    // Against the six bytes recorded, the file becomes empty, shorter or longer. The longer one
    // matters too: copying just six of its nine bytes would pack a piece of a different file
    // without a word.
    for (const std::uintmax_t size : {std::uintmax_t{0}, std::uintmax_t{3}, std::uintmax_t{9}}) {
        TempDir tmp;
        writeFile(tmp / "A.TXT", "a");
        writeFile(tmp / "CHANGING.DAT", "123456");
        writeFile(tmp / "OLD.VCT", "old");
        WatchedIo io;
        // The directory was made with 6 bytes.
        bool changed = false;
        // Changes the file once, right before its first read. By then its size is settled in the
        // directory, so the copy itself has to notice.
        io.beforeRead = [&](const std::string& path) {
            if (path == tmp / "CHANGING.DAT" && !std::exchange(changed, true))
                fs::resize_file(path, size);
        };
        const CreateResult r =
            createArchive(tmp / "OLD.VCT", {tmp / "A.TXT", tmp / "CHANGING.DAT"}, {}, io);
        EXPECT_EQ(r.problem, Problem::FileChanged) << size;
        EXPECT_EQ(describe(r),
                  (tmp / "CHANGING.DAT").string() + ": file changed size while it was read");
        EXPECT_EQ(namesIn(tmp.path()),
                  (std::vector<std::string>{"A.TXT", "CHANGING.DAT", "OLD.VCT"}));
        EXPECT_EQ(readFile(tmp / "OLD.VCT"), "old");
    }
}

TEST(CreateArchive, GathersSmallMembersIntoLargeWrites) {
    TempDir tmp;
    std::vector<std::string> files;
    // 300 members of 100 bytes and a directory of 20 + 301 * 32 = 9652 bytes make 39652 bytes, far
    // below the 1 MiB of one buffer.
    for (int i = 0; i < 300; ++i) {
        files.push_back(tmp / ("F" + std::to_string(i) + ".DAT"));
        writeFile(files.back(), std::string(100, 'f'));
    }
    WatchedIo io;
    ASSERT_EQ(createArchive(tmp / "SMALL.VCT", files, {}, io).problem, Problem::None);
    EXPECT_EQ(io.writes, 1u);  // directory and data fit one buffer
    files.push_back(tmp / "BIG.DAT");
    writeFile(files.back(), std::string(3 * MiB, 'b'));
    // The counter still holds the first archive's write.
    io.writes = 0;
    ASSERT_EQ(createArchive(tmp / "MIXED.VCT", files, {}, io).problem, Problem::None);
    // 9684 bytes of directory, 30000 of small files and 3 MiB fill three buffers of 1 MiB, and the
    // remaining 39684 bytes go out in a fourth write.
    EXPECT_EQ(io.writes, 4u);
}

// Copies a raw field as it stands, without the checks for names. `bytes` must have at least
// NameFieldLength bytes, since that many are read from it.
NameField fieldOf(std::string_view bytes) {
    NameField field{};
    std::copy_n(bytes.begin(), NameFieldLength, field.begin());
    return field;
}

// What our writer makes of STEM.EXT.
NameField plainField(std::string_view stem, std::string_view ext) {
    std::string bytes(stem);
    // Pads the stem with spaces to its 20 bytes. Three bytes of extension and a NUL then make the
    // 24 of a whole field.
    bytes.resize(BaseNameLength, ' ');
    return fieldOf(bytes + std::string(ext) + '\0');
}

// A NUL cuts the name to "NUL" and byte 23 holds 0x7F: neither may be lost.
const std::string OddField = std::string("NUL\0CUT", 7) + std::string(13, ' ') + "BIN\x7F";

TEST(CreateArchive, AReplacedArchiveKeepsItsPermissions) {
    // Fixes the umask so the mode of a new archive is predictable: 0666 without 022 is 0644. The
    // old value is put back at the end.
    const mode_t mask = ::umask(022);
    struct Case {
        std::optional<mode_t> old;  // nothing: no archive there before
        mode_t expected;
    };
    // The third case shows that permissions are kept but the setuid bit is not, so new content
    // does not inherit the right to run as the owner.
    for (const Case& c : std::vector<Case>{{0600, 0600}, {0640, 0640}, {04755, 0755}, {{}, 0644}}) {
        TempDir tmp;
        writeFile(tmp / "A.TXT", "a");
        if (c.old) {
            writeFile(tmp / "OLD.VCT", "old");
            fs::permissions(tmp / "OLD.VCT", static_cast<fs::perms>(*c.old));
        }
        ASSERT_EQ(createArchive(tmp / "OLD.VCT", {tmp / "A.TXT"}).problem, Problem::None);
        struct stat st {};
        ASSERT_EQ(::stat((tmp / "OLD.VCT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << c.expected;
    }
    ::umask(mask);
}

// Past half the process's limit of open files, a file is opened again for its copy.
TEST(CreateArchive, PacksMoreFilesThanItKeepsOpen) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard one stays, so an ordinary user can raise the soft
    // limit again.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    TempDir tmp;
    Files made;
    std::vector<std::string> files;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "F" + std::to_string(i) + ".DAT";
        // File i has i bytes of a letter that changes with i, so two files mixed up, or one
        // reopened at the wrong place, would show in the comparison.
        made[name] = std::string(static_cast<std::size_t>(i), 'a' + static_cast<char>(i % 26));
        files.push_back(tmp / "in" / name);
    }
    fs::create_directory(tmp / "in");
    for (const auto& [name, data] : made) writeFile(tmp / "in" / name, data);
    const CreateResult r = createArchive(tmp / "A.VCT", files);
    // Restored before the result is checked, because a failing ASSERT leaves the function and
    // would hand the low limit to the tests that follow.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(r.problem, Problem::None) << describe(r);
    FakeWindow window;
    window.input = tmp / "A.VCT";
    window.outDir = tmp / "out";
    ASSERT_TRUE(window.click().completed());
    EXPECT_EQ(filesIn(tmp / "out"), made);
}

// Opens an archive to take members from, and reads its directory.
Directory opened(ArchiveFile& archive, const std::string& path) {
    bool recognised = false;
    Directory directory;
    EXPECT_FALSE(archive.open(path));
    EXPECT_EQ(archive.recognise(recognised), 0);
    EXPECT_EQ(archive.readDirectory(directory), 0);
    return directory;
}

TEST(WriteArchive, TakesMembersOfAnOpenArchiveFilesAndBytes) {
    TempDir tmp;
    // The three members differ in what they ask of a copy: ordinary bytes, an unusual name field
    // over a range inside the header, and a negative size.
    ArchiveBuilder(3)
        .headerBytes("old header")
        .member("PLAIN", "TXT", "plain bytes")
        .rawRecord(OddField, 0, 4)  // the archive's first bytes
        .member("NEG", "DAT", "", 10, -5)
        .write(tmp / "OLD.VCT");
    writeFile(tmp / "F.TXT", "from a file");
    ArchiveFile old(Io::system());
    const Directory directory = opened(old, tmp / "OLD.VCT");
    ArchiveHeader header;
    ASSERT_EQ(headerLike(tmp / "OLD.VCT", header).problem, Problem::None);
    // Mixes all three kinds of source and changes the order of the old members, so a position in
    // the new archive is not the member's old index.
    const std::vector<MemberSource> sources = {
        MemberSource::member(old, directory, 1), MemberSource::file(tmp / "F.TXT"),
        MemberSource::inMemory("MEM.BIN", "in memory"), MemberSource::member(old, directory, 0),
        MemberSource::member(old, directory, 2)};
    // Saving over the archive read from: its open descriptor still reads the old bytes.
    ASSERT_EQ(writeArchive(tmp / "OLD.VCT", header, sources).problem, Problem::None);
    const std::string bytes = readFile(tmp / "OLD.VCT");
    EXPECT_EQ(bytes.substr(0, 14), std::string("\x0C\x53\xEB\x00old header", 14));
    const Directory d = directoryOf(bytes);
    ASSERT_EQ(d.entries.size(), 5u);
    // The odd record keeps its field byte for byte, including what follows the NUL, where a field
    // rebuilt from its name would have lost it. Its data are the four bytes it pointed at in the
    // old archive.
    const std::vector<std::pair<NameField, std::string>> expected = {
        {fieldOf(OddField), "\x0C\x53\xEB\x00"s}, {plainField("F", "TXT"), "from a file"},
        {plainField("MEM", "BIN"), "in memory"},  {plainField("PLAIN", "TXT"), "plain bytes"},
        {plainField("NEG", "DAT"), ""},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(d.entries[i].name, expected[i].first) << i;
        EXPECT_EQ(bytes.substr(d.entries[i].offset, d.entries[i].size), expected[i].second) << i;
    }
    // A size of -5 counts as no data and is written as 0, so the new archive has no negative
    // sizes.
    EXPECT_EQ(d.entries[4].size, 0);
}

TEST(WriteArchive, ARefusalNamesTheSourceByIndex) {
    TempDir tmp;
    // OUT.DAT claims ten bytes at offset 5000 in an archive far shorter than that.
    ArchiveBuilder()
        .member("IN", "TXT", "x")
        .member("OUT", "DAT", "", 5000, 10)
        .write(tmp / "A.VCT");
    ArchiveFile archive(Io::system());
    const Directory directory = opened(archive, tmp / "A.VCT");
    MemberSource endsTheDirectory = MemberSource::inMemory("X.TXT", "x");
    // The name X.TXT would be accepted; the field given with it is what matters. Its stem fills
    // all 20 bytes and puts an M at byte 19, where a reader would take the record for the end of
    // the directory.
    endsTheDirectory.field = fieldOf("TWENTY_BYTES_OF_STEMTXT\0"s);
    struct Case {
        std::vector<MemberSource> sources;
        Problem problem;
        std::size_t member;
        NameProblem name;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{MemberSource::inMemory("OK.TXT", ""), endsTheDirectory},
         Problem::RefusedName,
         1,
         NameProblem::StemTooLong,
         "X.TXT: name has more than 19 bytes before its last dot"},
        {{MemberSource::inMemory("NOEXT", "")},
         Problem::RefusedName,
         0,
         NameProblem::ExtensionNotThree,
         "NOEXT: name needs exactly 3 bytes after its last dot"},
        {{MemberSource::member(archive, directory, 0), MemberSource::member(archive, directory, 1)},
         Problem::OutsideArchive,
         1,
         NameProblem::None,
         "OUT.DAT: its bytes lie outside the archive"},
    };
    // The index lets a caller point at the offending entry even where the source is no file. No
    // case may leave a NEW.VCT behind.
    for (const Case& c : cases) {
        const CreateResult r = writeArchive(tmp / "NEW.VCT", {}, c.sources);
        EXPECT_EQ(r.problem, c.problem) << c.line;
        EXPECT_EQ(r.member, c.member) << c.line;
        EXPECT_EQ(r.name, c.name) << c.line;
        EXPECT_EQ(describe(r), c.line);
        EXPECT_FALSE(fs::exists(tmp / "NEW.VCT"));
    }
}

TEST(GatherFiles, TakesADirectorysRegularFilesSortedAndSaysWhatItSkips) {
    using Why = SkippedEntry::Why;
    TempDir tmp;
    const fs::path d = tmp / "d";
    fs::create_directories(d / "sub");
    // Both are names of temporaries, in two styles. ".qm-1-2.tmp" below resembles them but is
    // short enough to be a member's name, so it is packed.
    const std::string ours = ".qm-1-0000000000000002.tmp", older = ".quillmere-3-0000000004.tmp";
    for (const std::string& name :
         std::vector<std::string>{"c.txt", "B.TXT", "a.txt", ".qm-1-2.tmp", ours, older})
        writeFile(d / name, "");
    writeFile(d / "sub" / "deep.txt", "");
    fs::create_symlink("a.txt", d / "link.txt");
    fs::create_directory_symlink("sub", d / "dirlink");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    writeFile(tmp / "z.txt", "");
    // A temporary is skipped even when named outright and not just found in a directory.
    const std::string single = ".qm-5-0000000000000006.tmp";
    writeFile(tmp / single, "");
    std::vector<std::string> files;
    std::vector<SkippedEntry> skipped;
    // The inputs keep the order they were given in, so z.txt stays first; within the directory the
    // names are sorted by byte value, which puts '.' before 'B' and 'B' before 'a'.
    ASSERT_EQ(gatherFiles({tmp / "z.txt", d, tmp / single}, files, skipped).problem, Problem::None);
    // Joining an empty name adds the trailing slash, so the expected paths can be built by plain
    // concatenation.
    const std::string in = d / "";
    EXPECT_EQ(files, (std::vector<std::string>{tmp / "z.txt", in + ".qm-1-2.tmp", in + "B.TXT",
                                               in + "a.txt", in + "c.txt"}));
    // A map, because the order in which skipped entries are reported is not part of the test.
    std::map<std::string, Why> why;
    for (const SkippedEntry& s : skipped) why[s.path] = s.why;
    EXPECT_EQ(why, (std::map<std::string, Why>{{in + ours, Why::Temporary},
                                               {in + older, Why::Temporary},
                                               {in + "dirlink", Why::Link},
                                               {in + "fifo", Why::NotRegularFile},
                                               {in + "link.txt", Why::Link},
                                               {in + "sub", Why::Directory},
                                               {tmp / single, Why::Temporary}}));
    EXPECT_EQ(describe(SkippedEntry{in + "sub", Why::Directory}), in + "sub: skipped, a directory");
}

// The archive being written, found in an input directory under any spelling of its path, through
// a link or under a second name, is not packed into itself.
TEST(GatherFiles, NeverTakesTheArchiveBeingWritten) {
    struct Case {
        const char* what;
        std::string target;
        std::vector<std::string> taken;
    };
    TempDir tmp;
    const fs::path d = tmp / "d";
    fs::create_directory(d);
    writeFile(d / "A.TXT", "a");
    writeFile(d / "X.VCT", "the old archive");
    fs::create_symlink("d/X.VCT", tmp / "L.VCT");
    const std::string in = d / "";
    // The first three targets are one file and leave only A.TXT. A new archive is not there yet
    // and no target means nothing to protect, so X.VCT is then an input like any other.
    const std::vector<Case> cases = {
        {"its own path", d / "X.VCT", {in + "A.TXT"}},
        {"another spelling", tmp / "d" / ".." / "d" / "X.VCT", {in + "A.TXT"}},
        {"a link to it", tmp / "L.VCT", {in + "A.TXT"}},
        {"a new archive", d / "NEW.VCT", {in + "A.TXT", in + "X.VCT"}},
        {"no archive named", "", {in + "A.TXT", in + "X.VCT"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        std::vector<SkippedEntry> skipped;
        ASSERT_EQ(gatherFiles({d}, files, skipped, c.target).problem, Problem::None);
        EXPECT_EQ(files, c.taken) << c.what;
        // One file taken means X.VCT was left out, and the reason given must be that it is the
        // archive being written.
        if (c.taken.size() == 1) {
            ASSERT_EQ(skipped.size(), 1u) << c.what;
            EXPECT_EQ(describe(skipped.front()), in + "X.VCT: skipped, the archive being written");
        }
    }
    // Added after the loop, as it would otherwise change the lists expected above. Both names of
    // the one file must now be skipped, which makes two entries.
    fs::create_hard_link(d / "X.VCT", d / "HARD.VCT");
    std::vector<std::string> files;
    std::vector<SkippedEntry> skipped;
    ASSERT_EQ(gatherFiles({d}, files, skipped, d / "X.VCT").problem, Problem::None);
    EXPECT_EQ(files, std::vector<std::string>{in + "A.TXT"});
    EXPECT_EQ(skipped.size(), 2u);
}

// Members have no directories, so two files called SAME.TXT would end up under one name. The
// message names the later file first and then the one it collides with.
TEST(GatherFiles, RefusesTwoFilesOfOneName) {
    TempDir tmp;
    fs::create_directories(tmp / "a");
    fs::create_directories(tmp / "b");
    writeFile(tmp / "a" / "SAME.TXT", "1");
    writeFile(tmp / "b" / "SAME.TXT", "2");
    std::vector<std::string> files;
    std::vector<SkippedEntry> skipped;
    const CreateResult r = gatherFiles({tmp / "a", tmp / "b"}, files, skipped);
    EXPECT_EQ(r.problem, Problem::SameName);
    EXPECT_EQ(describe(r), (tmp / "b" / "SAME.TXT").string() + ": same name as " +
                               (tmp / "a" / "SAME.TXT").string() +
                               ", whose file extracting would replace");
}

TEST(TemporaryName, IsRecognisedWhateverVersionWroteIt) {
    // The prefix ".qm-12-" has 7 characters and ".quillmere-12-" has 14, so dropping 7 digits for
    // the latter gives both names 25 characters. A member's name has at most 19 + 1 + 3 = 23.
    const std::string n = "00000000000003";  // makes ".qm-12-N.tmp" as long as ours
    const std::vector<std::pair<std::string, bool>> cases = {
        {".qm-12-" + n + ".tmp", true},
        {".quillmere-12-" + n.substr(7) + ".tmp", true},
        {".qm-12-" + n + ".tmpx", false},
        {".qm--" + n + ".tmp", false},
        {".qm-12-.tmp" + n, false},
        {"qm-12-" + n + "0.tmp", false},
        {".qm-12-" + n + ".TMP", false},
        {".qm-1x-" + n + ".tmp", false},
        {"A.TXT", false},
        // As short as a member's name can be: ".qm-12-3" and "tmp" is one.
        {".qm-12-3.tmp", false},
        {".quillmere-12-3.tmp", false},
    };
    for (const auto& [name, temporary] : cases) EXPECT_EQ(isTemporaryName(name), temporary) << name;
    // Ties the two functions together: a change to how temporaries are named must not stop them
    // from being recognised.
    EXPECT_TRUE(isTemporaryName(temporaryName()));
}

TEST(ArrangeLike, KeepsTheOldNameFieldsAndOrderThenSortsTheNewNames) {
    TempDir tmp;
    NameField b = plainField("B", "TXT");
    // A last byte our writer would not produce, since it puts NUL there. It shows that the old
    // field is taken over and not made anew from the name.
    b[23] = 0x7F;
    ArchiveBuilder(1)
        .headerBytes("HDR")
        .rawRecord(std::string(b.begin(), b.end()), 0, 0)
        .member("A", "TXT", "")
        .rawRecord(OddField, 0, 0)  // the name NUL
        .member("SAME", "BIN", "first")
        .member("SAME", "BIN", "second")  // extraction leaves this one
        .member("\x87\x54", "TXT", "")    // NEC's Ⅰ
        .member("\xFA\x4A", "TXT", "")    // IBM's Ⅰ: the same file, and the one left
        .member("GONE", "TXT", "")
        .member("..\\UP", "TXT", "")  // refused: extraction leaves no file of that name
        .write(tmp / "OLD.VCT");
    // Deliberately in neither the old order nor sorted order. GONE.TXT is absent, so its record
    // must be dropped.
    const std::vector<std::string> names = {"NEW2.TXT", "A.TXT", "Ⅰ.TXT",    "NUL",
                                            "SAME.BIN", "B.TXT", "NEW1.TXT", "..\\UP.TXT"};
    std::vector<MemberSource> sources;
    // None of these files exists, which is fine as arranging goes by names and does not open the
    // inputs.
    for (const std::string& name : names) sources.push_back(MemberSource::file(tmp / name));
    ArchiveHeader header;
    ASSERT_EQ(arrangeLike(tmp / "OLD.VCT", header, sources).problem, Problem::None);
    EXPECT_EQ(header.kind, 1u);
    EXPECT_EQ(header.rest, "HDR\0"s);
    using Arranged = std::pair<std::string, std::optional<NameField>>;
    std::vector<Arranged> arranged;
    for (const MemberSource& s : sources) arranged.emplace_back(s.name, s.field);
    // Names that extraction leaves take the place and field of the member that would leave them:
    // for SAME.BIN the second record, for Ⅰ.TXT the IBM code. Names without such a member have no
    // field and follow in sorted order, where "..\UP.TXT" comes before the new ones because '.'
    // sorts before 'N'.
    EXPECT_EQ(arranged, (std::vector<Arranged>{
                            {"B.TXT", b},
                            {"A.TXT", plainField("A", "TXT")},
                            {"NUL", fieldOf(OddField)},
                            {"SAME.BIN", plainField("SAME", "BIN")},
                            {"Ⅰ.TXT", plainField("\xFA\x4A", "TXT")},
                            {"..\\UP.TXT", std::nullopt},
                            {"NEW1.TXT", std::nullopt},
                            {"NEW2.TXT", std::nullopt},
                        }));
}

// A mount's edits: replaced, kept, renamed, removed and new files, and the members that left no
// file of their own, which stay where they were unless their name went.
TEST(ArrangeEdited, PutsEachFileWhereItsNameWasAndKeepsWhatLeftNoFile) {
    TempDir tmp;
    ArchiveBuilder(2)
        .member("A", "TXT", "a")
        .member("..\\UP", "TXT", "refused")
        .member("SAME", "BIN", "hidden")
        .member("B", "TXT", "old b")
        .member("SAME", "BIN", "shown")
        .member("DROP", "TXT", "hidden too")
        .member("DROP", "TXT", "removed")
        .member("GONE", "TXT", "moved")
        .member("OUT", "DAT", "", 9000, 4)
        .member("..\\OUT", "DAT", "", -1, 4)
        .write(tmp / "OLD.VCT");
    ArchiveFile old(Io::system());
    const Directory directory = opened(old, tmp / "OLD.VCT");
    // A file whose bytes are still those of an old member but which goes by the name given.
    // Dropping the field leaves just that name to place it by, so a renamed member does not keep
    // its old record's name.
    const auto kept = [&](std::size_t index, std::string name) {
        MemberSource s = MemberSource::member(old, directory, index);
        s.field.reset();
        s.name = std::move(name);
        return s;
    };
    // Index 7 is GONE.TXT under a new name and index 4 the later SAME.BIN. Index 8 is OUT.DAT,
    // whose range lies outside the archive. No file is called DROP.TXT, which means it was
    // deleted.
    std::vector<MemberSource> files = {
        MemberSource::inMemory("C.TXT", "new"),   kept(7, "MOVED.TXT"), kept(0, "A.TXT"),
        MemberSource::inMemory("B.TXT", "new b"), kept(4, "SAME.BIN"),  kept(8, "OUT.DAT")};
    std::vector<std::string> leftOut;
    const std::vector<MemberSource> arranged =
        arrangeEdited(old, directory, std::move(files), leftOut);
    // Both members whose bytes lie outside the archive are reported: one came as a file, the other
    // was found among the old members. They could not be written, as writeArchive refuses such a
    // range.
    EXPECT_EQ(leftOut, (std::vector<std::string>{"OUT.DAT", "..\\OUT.DAT"}));
    ASSERT_EQ(writeArchive(tmp / "NEW.VCT", {2, ""}, arranged).problem, Problem::None);
    const std::string bytes = readFile(tmp / "NEW.VCT");
    const Directory d = directoryOf(bytes);
    // B.TXT has new bytes in its old place, and the hidden SAME.BIN stays before the shown one.
    // Both DROP.TXT records are gone, as keeping the hidden one would bring a deleted file back.
    // C.TXT and MOVED.TXT have names without an old place and come last, sorted.
    const std::vector<std::pair<NameField, std::string>> expected = {
        {plainField("A", "TXT"), "a"},         {plainField("..\\UP", "TXT"), "refused"},
        {plainField("SAME", "BIN"), "hidden"}, {plainField("B", "TXT"), "new b"},
        {plainField("SAME", "BIN"), "shown"},  {plainField("C", "TXT"), "new"},
        {plainField("MOVED", "TXT"), "moved"},
    };
    ASSERT_EQ(d.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(d.entries[i].name, expected[i].first) << i;
        EXPECT_EQ(bytes.substr(d.entries[i].offset, d.entries[i].size), expected[i].second) << i;
    }
}

// Extracting an archive and repacking the files like it gives it back: byte for byte when our
// writer made it; otherwise its header and, in order, the name field and bytes of every member
// that left a file.
TEST(RoundTrip, RepackingAnExtractionLikeItsArchiveGivesItBack) {
    // Writes an archive with the real writer and returns its bytes, so the case no longer depends
    // on the directory it was made in.
    const auto ours = [](std::size_t kind, std::string rest, std::vector<MemberSource> sources) {
        TempDir tmp;
        const CreateResult r = writeArchive(tmp / "A.VCT", {kind, std::move(rest)}, sources);
        EXPECT_EQ(r.problem, Problem::None) << describe(r);
        return readFile(tmp / "A.VCT");
    };
    using M = MemberSource;
    struct Case {
        const char* what;
        std::string archive;
        // True where the result must equal the archive byte for byte. Foreign archives may have
        // overlaps, negative sizes or no terminator, which a rewrite does not reproduce.
        bool ours;
    };
    const std::vector<Case> cases = {
        {"ours, odd names",
         ours(0, "our header",
              {M::inMemory("SE1.TX ", "spaces"), M::inMemory(".WAV", "no stem"),
               M::inMemory("\u0080\uF8F0.\uF8F3AB", "bytes glibc lacks"),
               M::inMemory("表.TXT", "trail 5C"), M::inMemory("EMPTY.DAT", "")}),
         true},
        {"ours, no members", ours(4, "", {}), true},
        {"ours, named like a temporary", ours(0, "", {M::inMemory(".qm-1-2.tmp", "a member")}),
         true},
        {"raw fields", ArchiveBuilder(2).rawRecord(OddField, 0, 8).member("A", "TXT", "a").bytes(),
         false},
        {"equal names, the later kept",
         ArchiveBuilder(3)
             .headerBytes("kept header")
             .member("SAME", "BIN", "first")
             .member("\x87\x54", "TXT", "NEC")
             .member("SAME", "BIN", "second")
             .member("\xFA\x4A", "TXT", "IBM")
             .bytes(),
         false},
        {"sizes and overlaps",
         ArchiveBuilder()
             .member("NEG", "DAT", "", 10, -5)
             .member("ZERO", "DAT", "", -7, 0)
             .member("HEAD", "DAT", "", 0, 40)  // the header and the directory
             .member("DATA", "DAT", "shared")
             .member("PART", "DAT", "", 20 + 6 * 32 + 2, 3)
             .bytes(),
         false},
        {"no terminator", ArchiveBuilder(4).member("A", "TXT", "data").terminator({}).bytes(),
         false},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        writeFile(tmp / "OLD.VCT", c.archive);
        FakeWindow window;
        window.input = tmp / "OLD.VCT";
        window.outDir = tmp / "out";
        ASSERT_TRUE(window.click().completed()) << c.what;
        const CreateResult r = testing::repackLike(tmp / "out", tmp / "OLD.VCT", tmp / "NEW.VCT");
        ASSERT_EQ(r.problem, Problem::None) << c.what << ": " << describe(r);
        const std::string repacked = readFile(tmp / "NEW.VCT");
        // An empty text means no difference in what has to survive, so a failure prints what was
        // lost.
        EXPECT_EQ(testing::repackDifference(c.archive, repacked), "") << c.what;
        if (c.ours) {
            // EXPECT_TRUE on the comparison keeps a failure from printing two binary archives.
            EXPECT_TRUE(repacked == c.archive) << c.what;
        }
    }
}

TEST(HeaderLike, TakesKindAndHeaderBytes) {
    TempDir tmp;
    ArchiveBuilder(3).headerBytes("abc").write(tmp / "OLD.VCT");
    ArchiveHeader header;
    ASSERT_EQ(headerLike(tmp / "OLD.VCT", header).problem, Problem::None);
    EXPECT_EQ(header.kind, 3u);
    // Kind 3 has a header of 41 bytes. Without the four of the kind and the three of "abc", 34
    // NULs remain, and they are part of what is returned.
    EXPECT_EQ(header.rest, "abc" + std::string(41 - 4 - 3, '\0'));
    writeFile(tmp / "NOT.VCT", "PK\x03\x04");
    EXPECT_EQ(headerLike(tmp / "NOT.VCT", header).problem, Problem::NotAnArchive);
    // A missing file comes back with the system's error code, unlike a file that opens but is no
    // archive.
    EXPECT_EQ(headerLike(tmp / "NONE.VCT", header).error, ENOENT);
}

// Random names of kana, kanji, ASCII and a 0x5C trail byte, within the limits of a record.
class NameMaker {
public:
    // The caller gives the seed, so the same build repeats the same names and a failure can be
    // reproduced.
    explicit NameMaker(unsigned seed) : random_(seed) {}

    std::string name() {
        std::string stem, bytes;
        // The length aimed at is in bytes of code page 932, which is what a record limits, not in
        // characters or UTF-8 bytes.
        const std::size_t wanted = pick(1, 19);
        while (true) {
            const auto& [utf8, size] = Pieces[pick(0, Pieces.size() - 1)];
            // Ends at the first piece that does not fit, even if a smaller one would. With one
            // byte wanted and a two-byte kanji drawn, the stem stays empty, which is handled
            // below.
            if (bytes.size() + size > wanted) break;
            stem += utf8;
            // Only the length of this string matters; it counts code page 932 bytes beside the
            // UTF-8 stem. A kanji adds three bytes to `stem` but two here.
            bytes.append(size, 'x');
        }
        if (stem.empty()) stem = "Z";
        if (stem.back() == ' ') stem.back() = 'Z';  // a trailing space would be refused
        // Each has exactly three bytes in code page 932: "表A" is two and one, and the half-width
        // kana are one each.
        static const std::vector<std::string> exts = {"TXT", "bmp", "表A", "ｶﾅｶ", "W V"};
        return stem + "." + exts[pick(0, exts.size() - 1)];
    }
    // Both ends are included, so callers pass size - 1 for the last index.
    std::size_t pick(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }
    std::string bytes(std::size_t n) {
        std::string out(n, '\0');
        for (char& c : out) c = static_cast<char>(pick(0, 255));
        return out;
    }

private:
    // Each piece with its length in code page 932. The dot is among them because only a name's
    // last dot separates the extension.
    static inline const std::vector<std::pair<std::string, std::size_t>> Pieces = {
        {"A", 1},  {"z", 1},  {"7", 1},  {" ", 1},  {"_", 1}, {".", 1}, {"表", 2}, {"能", 2},
        {"漢", 2}, {"字", 2}, {"あ", 2}, {"ア", 2}, {"ｱ", 1}, {"①", 2}, {"～", 2}};
    std::mt19937 random_;
};

TEST(RoundTrip, OurArchivesExtractToTheirFilesAndRepackToThemselves) {
    // A fixed seed: every run of the same build tests the same forty archives.
    NameMaker maker(20240611);
    for (int round = 0; round < 40; ++round) {
        TempDir tmp;
        fs::create_directory(tmp / "in");
        Files made;
        made["0123456789ABCDEFGHI.BIG"] = maker.bytes(maker.pick(0, 300000));  // largest stem
        const std::size_t count = maker.pick(0, 30);
        // Counts the map, not the attempts, because a name drawn twice is not added again. The
        // extra one is the file with the largest stem, put in beforehand.
        while (made.size() < count + 1) {
            // About one file in four is empty, so members sharing an offset with the next one turn
            // up often.
            const std::size_t size = maker.pick(0, 3) == 0 ? 0 : maker.pick(1, 5000);
            made.emplace(maker.name(), maker.bytes(size));
        }
        for (const auto& [name, data] : made) writeFile(tmp / "in" / name, data);
        std::vector<std::string> files;
        std::vector<SkippedEntry> skipped;
        ASSERT_EQ(gatherFiles({tmp / "in"}, files, skipped).problem, Problem::None);
        // Sixty random bytes are more than the 37 or 46 that the 41- and 50-byte headers of kinds
        // 3 and 4 have after their first four, so those headers are filled to the end.
        const ArchiveHeader header{maker.pick(0, KindCount - 1), maker.bytes(60)};
        const CreateResult created = createArchive(tmp / "A.VCT", files, header);
        ASSERT_EQ(created.problem, Problem::None) << describe(created);
        FakeWindow window;
        window.input = tmp / "A.VCT";
        window.outDir = tmp / "out";
        const RunResult r = window.click();
        ASSERT_TRUE(r.completed()) << round;
        // Extraction has to count as many members as there were files, so none was lost or added
        // on the way.
        EXPECT_EQ(r.members, made.size());
        EXPECT_EQ(filesIn(tmp / "out"), made) << round;
        ASSERT_EQ(testing::repackLike(tmp / "out", tmp / "A.VCT", tmp / "B.VCT").problem,
                  Problem::None);
        // The files passed through a directory and back, so header, order and name fields must all
        // have been taken from A.VCT for the bytes to agree.
        EXPECT_TRUE(readFile(tmp / "B.VCT") == readFile(tmp / "A.VCT")) << round;
    }
}

}  // namespace
}  // namespace vct
