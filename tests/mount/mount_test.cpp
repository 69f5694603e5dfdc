// quillmere-cli mount on a real FUSE mount, over archives the tests build.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../cli/cli_process.h"
#include "mounted.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/vct_format.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// 0, or the errno value of a failed call.
int errorOf(int result) {
    // errno is read straight after the failed call, before anything else can overwrite it. On
    // success the result is 0 even when errno still holds an old error, so byte counts cast to int
    // also come out as 0.
    return result < 0 ? errno : 0;
}

// Splits at newlines and drops them. A closing newline adds no empty last line and an empty text
// gives an empty vector, so tests can count messages by the size of the result.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Fills a member with bytes that show when a block comes from the wrong offset. Without the i /
// 4093 term the bytes would repeat with a period of 256 and neighbouring pages would be equal.
// With seed 'b' (98), byte 0 is 98 while byte 4096 is 98 + 28672 + 1, which wraps to 99.
std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 4093);
    return bytes;
}

// Reads the whole file with one read call per `chunk` bytes; nothing when a read fails.
std::optional<std::string> readThrough(const fs::path& path, std::size_t chunk = 1 << 20) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open gives the same empty result as a failed read, so a test that expects nullopt
    // accepts either.
    if (fd < 0) return std::nullopt;
    std::string bytes, buffer(chunk, '\0');
    // Declared outside the loop because its last value tells the two ends apart: 0 is the end of
    // the file, a negative value a failed read.
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), chunk)) > 0) bytes.append(buffer.data(), n);
    ::close(fd);
    // Bytes gathered before the failure are dropped, so a partly readable file never passes for a
    // shorter whole one.
    if (n < 0) return std::nullopt;
    return bytes;
}

// Gives each test a directory of its own with the archive A.VCT, the mount point m and the state
// directory. The commands run with that directory as their working directory, so relative names
// such as "A.VCT" or "out" land beside the paths the helpers build.
class MountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and GoogleTest then does not run the test body, so no
        // test gets as far as mounting.
        if (const std::string why = whyNoFuse(); !why.empty()) GTEST_SKIP() << why;
        // The mount point has to exist before a mount can cover it.
        fs::create_directory(mountPoint());
        fs::create_directory(tmp / "state");
        // Where the mounts keep their state and their sessions' edits.
        if (const char* old = ::getenv("XDG_STATE_HOME")) oldStateHome_ = old;
        ::setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
    }
    void TearDown() override {
        if (oldStateHome_)
            ::setenv("XDG_STATE_HOME", oldStateHome_->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }

    fs::path archive() const { return tmp / "A.VCT"; }
    fs::path mountPoint() const { return tmp / "m"; }
    // The path of a file as seen through the mount; it exists only while something is mounted
    // there.
    fs::path in(const std::string& name) const { return mountPoint() / name; }
    // The sessions whose edits wait for a write-back.
    std::vector<std::string> sessions() const {
        std::vector<std::string> dirs;
        const fs::path states = tmp / "state" / "quillmere" / "mounts";
        // When no mount has kept state yet, the loop runs over the still empty `dirs` and ends at
        // once. Plain files lying beside the session directories are not counted as sessions.
        for (const std::string& name : fs::exists(states) ? namesIn(states) : dirs)
            if (fs::is_directory(states / name)) dirs.push_back(name);
        return dirs;
    }

    CliResult cli(const std::vector<std::string>& args) const { return runCli(args, tmp.path()); }

    // The directories holding what each write-back of the archive left out, oldest first.
    std::vector<fs::path> leftOut() const {
        // Walks two levels, one directory for each archive and in it one for each session that
        // left files out. Without a root directory nothing was ever left out, and the result is
        // empty.
        std::vector<fs::path> dirs;
        const fs::path root = tmp / "state" / "quillmere" / "left-out";
        if (!fs::exists(root)) return dirs;
        for (const std::string& archive : namesIn(root))
            for (const std::string& session : namesIn(root / archive))
                dirs.push_back(root / archive / session);
        // Sorts by the text of the whole path, so the order by age rests on how the session
        // directories are named. A test that takes back() as the newest relies on it.
        std::sort(dirs.begin(), dirs.end());
        return dirs;
    }
    // The end of a write-back's line that says where what it left out is kept.
    static std::string keptIn(const fs::path& dir) {
        // Callers append this to the expected message, so the wording and the directory are
        // checked together.
        return "; those left out are kept in " + dir.string();
    }

    // Declared first: destroyed after every mount of the test.
    TempDir tmp;

private:
    // Empty when the variable was not set, so that TearDown can tell a missing variable from one
    // set to an empty string and restore either.
    std::optional<std::string> oldStateHome_;
};

// Every case of naming extraction has: equal names, two code points of one character, a trail
// byte 0x5C, spaces, empty and negative sizes, a member large enough for many reads.
ArchiveBuilder extractableMembers() {
    // The 17 bytes beyond whole MiB in BIG make its last read a short one. The first SAME is one
    // that extraction does not show, and the negative size of NEG comes from its record alone, as
    // it is given no bytes.
    return ArchiveBuilder(3)
        .headerBytes("a header")
        .member("BG01", "BMP", "first")
        .member("SE1", "TX ", "spaces in the extension")
        .member("\x95\x5C", "TXT", "trail byte")
        .member("SAME", "BIN", "hidden")
        .member("\x87\x54", "TXT", "NEC")
        .member("SAME", "BIN", "shown")
        .member("\xFA\x4A", "TXT", "IBM")
        .member("", "WAV", "no stem")
        .member("EMPTY", "DAT", "")
        .member("NEG", "DAT", "", 10, -5)
        .member("BIG", "DAT", pattern(3 * MiB + 17, 'b'));
}

// Uses the output of the extract command as the expected result: the mount must show the same
// names with the same bytes. The rest checks what extraction cannot tell, namely modes, owner and
// times.
TEST_F(MountTest, ShowsWhatExtractionWritesAsReadOnlyFilesOfTheMountingUser) {
    extractableMembers().write(archive());
    ASSERT_EQ(cli({"extract", "-q", "-j", "1", "-o", "out", "A.VCT"}).status, 0);
    // The archive's own modification time is what each mounted file must show, down to the
    // nanosecond, so it is taken before the mount starts.
    struct stat archiveStat {};
    ASSERT_EQ(::stat(archive().c_str(), &archiveStat), 0);
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    EXPECT_EQ(filesIn(mountPoint()), filesIn(tmp / "out"));
    struct stat st {};
    ASSERT_EQ(::stat(mountPoint().c_str(), &st), 0);
    // Comparing the whole st_mode checks the file type together with the permission bits; 0555
    // lets the directory be listed and entered but not written.
    EXPECT_EQ(st.st_mode, S_IFDIR | 0555);
    for (const std::string& name : namesIn(mountPoint())) {
        ASSERT_EQ(::stat(in(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode, S_IFREG | 0444) << name;
        EXPECT_EQ(st.st_uid, ::getuid()) << name;
        EXPECT_EQ(st.st_gid, ::getgid()) << name;
        EXPECT_EQ(st.st_size, static_cast<off_t>(fs::file_size(tmp / "out" / name))) << name;
        EXPECT_EQ(st.st_mtim.tv_sec, archiveStat.st_mtim.tv_sec) << name;
        EXPECT_EQ(st.st_mtim.tv_nsec, archiveStat.st_mtim.tv_nsec) << name;
    }
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 0);
    // Nothing in this archive has a name that is refused, so the mount has nothing to report.
    EXPECT_EQ(ended.err, "");
}

// Members 2, 3 and 4 have names that cannot be shown and are missing from the listing. OUT and
// NEGOFF have good names but data outside the archive, so they are listed and fail only when read.
TEST_F(MountTest, LeavesOutRefusedNamesOnceAndFailsReadsOutsideTheArchive) {
    ArchiveBuilder()
        .member("OK", "TXT", "fine")
        .member("..\\UP", "TXT", "a separator")
        .member("\x81\x20", "TXT", "not code page 932")
        .rawRecord("\0"s + std::string(22, ' ') + '\0', 0, 4)  // no name at all
        .member("OUT", "DAT", "", 9000, 4)
        .member("NEGOFF", "DAT", "", -1, 4)
        .member("OK2", "TXT", "after them")
        .write(archive());
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    // The expected names are in sorted order, not archive order: NEGOFF is the sixth member and
    // still comes first.
    EXPECT_EQ(namesIn(mountPoint()),
              (std::vector<std::string>{"NEGOFF.DAT", "OK.TXT", "OK2.TXT", "OUT.DAT"}));
    // A member behind the bad records must still read correctly, so skipping a record may not
    // shift those after it.
    EXPECT_EQ(readThrough(in("OK2.TXT")), "after them");
    for (const std::string name : {"OUT.DAT", "NEGOFF.DAT"}) {
        // The size comes from the record, so it is 4 even though not one of those bytes can be
        // read.
        EXPECT_EQ(fs::file_size(in(name)), 4u) << name;
        const int fd = ::open(in(name).c_str(), O_RDONLY);
        char byte = 0;
        // Had the open failed, read would get descriptor -1 and give EBADF, so the check for EIO
        // covers the open as well.
        EXPECT_EQ(errorOf(static_cast<int>(::read(fd, &byte, 1))), EIO) << name;
        ::close(fd);
    }
    // One line for each refused name, although the directory was listed and files in it were
    // looked up meanwhile. The messages count members from 1, so the second member is "member 2".
    const std::vector<std::string> lines = linesOf(mount.unmount().err);
    ASSERT_EQ(lines.size(), 3u) << mount.err();
    EXPECT_NE(lines[0].find("member 2 ..\\UP.TXT left out: name holds a \\, / or :"),
              std::string::npos);
    EXPECT_NE(lines[1].find("member 3 "), std::string::npos);
    EXPECT_NE(lines[1].find("not valid code page 932"), std::string::npos);
    EXPECT_NE(lines[2].find("member 4 "), std::string::npos);
}

// Tries each kind of change on an existing file, `file`, or on a name that does not exist yet,
// `other`, and wants the same error from each.
TEST_F(MountTest, EveryChangeOfAReadOnlyMountFailsWithEROFS) {
    extractableMembers().write(archive());
    const std::string before = readFile(archive());
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    const std::string file = in("BG01.BMP"), other = in("NEW.TXT");
    // UTIME_NOW in the nanosecond field asks for the current time, so the seconds are ignored.
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // Each lambda returns the bare result of its system call, so errorOf can read errno right
    // after it. Opening with O_RDONLY | O_TRUNC is among them because it would change the file
    // although it asks only to read.
    const std::vector<std::pair<const char*, std::function<int()>>> changes = {
        {"open for writing", [&] { return ::open(file.c_str(), O_WRONLY); }},
        {"open for both", [&] { return ::open(file.c_str(), O_RDWR); }},
        {"open truncating", [&] { return ::open(file.c_str(), O_RDONLY | O_TRUNC); }},
        {"create", [&] { return ::open(other.c_str(), O_WRONLY | O_CREAT, 0644); }},
        {"truncate", [&] { return ::truncate(file.c_str(), 0); }},
        {"unlink", [&] { return ::unlink(file.c_str()); }},
        {"rename", [&] { return ::rename(file.c_str(), other.c_str()); }},
        {"mkdir", [&] { return ::mkdir(in("D").c_str(), 0755); }},
        {"chmod", [&] { return ::chmod(file.c_str(), 0644); }},
        {"chown", [&] { return ::chown(file.c_str(), 1, 1); }},
        {"utimens", [&] { return ::utimensat(AT_FDCWD, file.c_str(), now, 0); }},
        {"symlink", [&] { return ::symlink("BG01.BMP", other.c_str()); }},
        {"link", [&] { return ::link(file.c_str(), other.c_str()); }},
        {"mknod", [&] { return ::mkfifo(other.c_str(), 0644); }},
    };
    for (const auto& [what, change] : changes) EXPECT_EQ(errorOf(change()), EROFS) << what;
    // Read again after the attempts, above all the truncating ones, to see that none took effect
    // before it failed.
    EXPECT_EQ(readThrough(file), "first");
    EXPECT_EQ(mount.unmount().status, 0);
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of binary data.
    EXPECT_TRUE(readFile(archive()) == before);
}

// Starts 24 threads over six members, four threads to a member, so requests for different members
// and for the same one overlap.
TEST_F(MountTest, ManyReadersAtOnceEachGetTheirMember) {
    ArchiveBuilder builder;
    std::vector<std::string> members;
    for (char c = 'A'; c < 'A' + 6; ++c) {
        // The sizes differ as well as the bytes: A has 2 MiB + 65 bytes, F has 2 MiB + 70. A reply
        // with another member's size or data is therefore noticed.
        members.push_back(pattern(2 * MiB + static_cast<std::size_t>(c), c));
        builder.member(std::string(1, c), "DAT", members.back());
    }
    builder.write(archive());
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    std::vector<std::thread> readers;
    // Integers, not bool: vector<bool> packs several flags into one word, and threads setting
    // neighbouring flags would race. Each int is a memory location of its own.
    std::vector<int> right(24, 0);
    for (std::size_t t = 0; t < right.size(); ++t)
        readers.emplace_back([&, t] {
            // Threads 0, 6, 12 and 18 read A, each with another chunk size: 4096, 7168, 10240 and
            // 13312 bytes.
            const std::size_t m = t % members.size();
            // Small reads of their own: the kernel's cache is shared by the readers of a member.
            right[t] = readThrough(in(std::string(1, static_cast<char>('A' + m)) + ".DAT"),
                                   4096 + 512 * t) == members[m];
        });
    // The flags may be looked at only after the joins, which order the threads' writes before the
    // comparison.
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(right, std::vector<int>(right.size(), 1));
}

// Covers two ways an archive can change. A rename gives the path a new file while the mount keeps
// reading the one it opened; a write in place alters the very file being read, so reads must fail.
TEST_F(MountTest, AnArchiveReplacedUnderTheMountStillShowsItsOldBytesOneWrittenInPlaceFails) {
    ArchiveBuilder().member("A", "TXT", "old a").member("B", "TXT", "old b").write(archive());
    // "new!!" has the five bytes of "old a", so a mount that went back to the path would return a
    // different text of the same length.
    const std::string otherArchive = ArchiveBuilder().member("A", "TXT", "new!!").bytes();
    {
        Mounted mount({}, archive(), mountPoint());
        ASSERT_TRUE(mount.ready()) << mount.err();
        writeFile(tmp / "NEW.VCT", otherArchive);
        // Only the directory entry moves to the new file. The old one lives on for as long as the
        // mount holds it open.
        fs::rename(tmp / "NEW.VCT", archive());
        EXPECT_EQ(readThrough(in("A.TXT")), "old a");
        EXPECT_EQ(readThrough(in("B.TXT")), "old b");
    }
    // A second mount, started after the first has ended, because both use the same directory. It
    // opens the replaced archive, whose only member is A.
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    const int fd = ::open(archive().c_str(), O_WRONLY);
    // Overwrites the last byte, so the archive's size stays the same. The result of 1 also proves
    // that the open before it succeeded.
    ASSERT_EQ(::pwrite(fd, "X", 1, static_cast<off_t>(otherArchive.size() - 1)), 1);
    ::close(fd);
    EXPECT_EQ(readThrough(in("A.TXT")), std::nullopt);
}

// The rewrite keeps the file, its size and its modification time, so a check of those alone would
// let the changed bytes through.
TEST_F(MountTest, ARewriteInPlaceWhoseModificationTimeWasPutBackIsNotServed) {
    ArchiveBuilder().member("S", "TXT", "hello world").write(archive());
    const std::string bytes = readFile(archive());
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    std::string theirs = bytes;
    // The member's 11 bytes are the last of the archive, so size() - 11 is where "hello" begins,
    // and five letters replace five.
    theirs.replace(theirs.size() - 11, 5, "ZZZZZ");
    ASSERT_TRUE(rewriteInPlaceKeepingTheTime(archive(), theirs));
    EXPECT_EQ(readThrough(in("S.TXT")), std::nullopt);
}

// Replace, change in place, add, remove, rename; what did not change stays where it was, with
// its raw name field, and new names follow, sorted.
TEST_F(MountTest, AWritableSessionBecomesTheArchiveWhenTheMountEnds) {
    // A name field of 24 bytes: 1 for the stem, 19 spaces and 4 for the rest. The file shows as
    // F.BIN, so the closing 0x7F would be lost if the field were built again from the file name.
    std::string oddField = "F" + std::string(19, ' ') + "BIN\x7F";
    ArchiveBuilder(3)
        .headerBytes("kept header")
        .member("A", "TXT", "a")
        .member("B", "TXT", "old b")
        .member("C", "TXT", "removed")
        .member("D", "TXT", "renamed")
        .rawRecord(oddField, 0, 4)
        .member("SAME", "BIN", "hidden")
        .member("SAME", "BIN", "shown")
        .member("G", "TXT", "grows")
        .write(archive());
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    // The new text is longer than the old one, so members that follow B have to move in the
    // rewritten archive.
    writeFile(in("B.TXT"), "new b, longer");
    {
        // The braces close the stream, and with it flush the appended byte, before the test goes
        // on. Appending also needs the old content to be there: "grows" becomes "grows+".
        std::ofstream append(in("G.TXT"), std::ios::app);
        append << "+";
    }
    writeFile(in("N2.TXT"), "second new");
    writeFile(in("N1.TXT"), "first new");
    // Opened before the removal, because a removed file must stay readable through descriptors
    // that were already open.
    const int removedButOpen = ::open(in("C.TXT").c_str(), O_RDONLY);
    fs::remove(in("C.TXT"));
    fs::rename(in("D.TXT"), in("E.TXT"));
    char bytes[16] = {};
    // Asks for 16 bytes and gets the 7 of "removed". The rest of the zeroed buffer ends the string
    // for the next comparison.
    EXPECT_EQ(::pread(removedButOpen, bytes, sizeof bytes, 0), 7);
    EXPECT_EQ(std::string(bytes), "removed");
    ::close(removedButOpen);
    EXPECT_EQ(readThrough(in("B.TXT")), "new b, longer");
    EXPECT_EQ(readThrough(in("G.TXT")), "grows+");
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 0);
    // B and G changed in place and are not named. The rename of D counts as one name removed and
    // another added.
    EXPECT_EQ(linesOf(ended.err),
              std::vector<std::string>{"quillmere-cli: " + archive().string() +
                                       " written back: added E.TXT, N1.TXT, N2.TXT; removed "
                                       "C.TXT, D.TXT"});
    // A write-back that succeeded needs its session no longer, and the next line shows that no
    // temporary file stayed beside the archive either.
    EXPECT_EQ(sessions(), std::vector<std::string>{});
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"A.VCT", "m", "state"}));
    // Both SAME.BIN records are still there, although only the second could be seen in the mount.
    // E, N1 and N2 follow the old members in sorted order, not in the order they were made, as N2
    // was written before N1.
    EXPECT_EQ(linesOf(cli({"list", "A.VCT"}).out),
              (std::vector<std::string>{"A.TXT", "B.TXT", "F.BIN", "SAME.BIN", "SAME.BIN", "G.TXT",
                                        "E.TXT", "N1.TXT", "N2.TXT"}));
    ASSERT_EQ(cli({"extract", "-q", "-o", "out", "A.VCT"}).status, 0);
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"A.TXT", "a"},
                                           {"B.TXT", "new b, longer"},
                                           {"F.BIN", "\x0C\x53\xEB\x00"s},
                                           {"SAME.BIN", "shown"},
                                           {"G.TXT", "grows+"},
                                           {"E.TXT", "renamed"},
                                           {"N1.TXT", "first new"},
                                           {"N2.TXT", "second new"}}));
    const std::string archived = readFile(archive());
    EXPECT_EQ(archived.substr(4, 11), "kept header");
    // Records take 32 bytes here and the first starts at 41, so the third starts at 41 + 64 = 105.
    // F was the fifth record and moved up when C and D went.
    EXPECT_EQ(archived.substr(41 + 2 * 32, 24), oddField);  // the third record now
}

// While mounted any name is taken; at the end the archive's name rule decides what is packed, and
// one line names every file added, removed or left out.
TEST_F(MountTest, AnyNameIsTakenWhileMountedAndOnlyWhatFitsTheArchiveIsPacked) {
    // The two members with unusual names were in the archive before the mount. They stay in it,
    // although a new file with a leading dot or a two-letter extension would be left out.
    ArchiveBuilder()
        .member("A", "TXT", "a")
        .member(".DOT", "TXT", "a member's hidden name")
        .rawRecord("NUL" + std::string(17, ' ') + "TX\0\0"s, 0, 4)  // leaves the file "NUL.TX"
        .member("GONE", "TXT", "renamed to a name no member can have")
        .write(archive());
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    // Each entry breaks the rule in its own way. The limit on the stem counts bytes, not
    // characters: the kanji name has 11 characters but 10 × 2 + 1 = 21 bytes in code page 932.
    // "tmp.XYZW" is renamed later and shows that only the name at the end counts.
    const std::vector<std::string> unnamable = {"NOEXT",
                                                "A.TEXT",
                                                "A.TX",
                                                "AB .TXT",
                                                "A\\B.TXT",
                                                "C:X.TXT",
                                                "\U0001F600.TXT",
                                                "\u301C.TXT",
                                                std::string(20, 'L') + ".TXT",
                                                "漢字漢字漢字漢字漢字A.TXT",
                                                "tmp.XYZW"};
    for (const std::string& name : unnamable) {
        EXPECT_NO_THROW(writeFile(in(name), "bytes of " + name)) << name;
        EXPECT_EQ(readThrough(in(name)), "bytes of " + name) << name;
    }
    writeFile(in(".SCRIPT.TXT.swp"), "an editor's swap file");
    writeFile(in(".N.TXT"), "fits the rule, but hidden and new");
    // Moves the temporary to a name that fits, so its bytes are packed as N.TXT and its old name
    // must appear nowhere.
    EXPECT_EQ(errorOf(::rename(in("tmp.XYZW").c_str(), in("N.TXT").c_str())), 0);
    // The reverse case: a member gets a name that does not fit. The archive loses GONE.TXT, and
    // the bytes are kept with the files left out.
    EXPECT_EQ(errorOf(::rename(in("GONE.TXT").c_str(), in("GONE.TEXT").c_str())), 0);
    EXPECT_EQ(errorOf(::chmod(in("A.TXT").c_str(), 0644)), 0) << "the mode every file has";
    // Modes cannot be stored, so only a chmod that changes nothing succeeds. The same goes for
    // chown just below, which sets the owner the file already has.
    EXPECT_EQ(errorOf(::chmod(in("A.TXT").c_str(), 0600)), EPERM);
    EXPECT_EQ(errorOf(::chown(in("A.TXT").c_str(), ::getuid(), ::getgid())), 0);
    // The mount holds regular files only, so directories, symbolic links, hard links and pipes are
    // turned down at once.
    EXPECT_EQ(errorOf(::mkdir(in("D").c_str(), 0755)), EPERM);
    EXPECT_EQ(errorOf(::symlink("A.TXT", in("L.TXT").c_str())), EPERM);
    EXPECT_EQ(errorOf(::link(in("A.TXT").c_str(), in("L.TXT").c_str())), EPERM);
    EXPECT_EQ(errorOf(::mkfifo(in("P.TXT").c_str(), 0644)), EPERM);
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 0);
    const std::vector<std::string> lines = linesOf(ended.err);
    // An ASSERT, because the next line takes the first element, which must exist.
    ASSERT_EQ(lines.size(), 1u) << ended.err;
    const std::string& line = lines[0];
    const std::vector<fs::path> kept = leftOut();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(line.ends_with(keptIn(kept[0]))) << line;
    Files left = {{".SCRIPT.TXT.swp", "an editor's swap file"},
                  {".N.TXT", "fits the rule, but hidden and new"},
                  {"GONE.TEXT", "renamed to a name no member can have"}};
    // Adds the unnamable files except the one that was renamed into the archive.
    for (const std::string& name : unnamable)
        if (name != "tmp.XYZW") left[name] = "bytes of " + name;
    EXPECT_EQ(filesIn(kept[0]), left);
    EXPECT_EQ(sessions(), std::vector<std::string>{});
    EXPECT_NE(line.find(archive().string() +
                        " written back: added N.TXT; removed GONE.TXT; "
                        "left out, hidden files made while mounted: .N.TXT, .SCRIPT.TXT.swp; "
                        "left out, names no member can have: "),
              std::string::npos)
        << line;
    // Works in both directions: the names left out must be in the line, and "tmp.XYZW" must not
    // be.
    for (const std::string& name : unnamable)
        EXPECT_EQ(line.find(name) != std::string::npos, name != "tmp.XYZW") << name;
    EXPECT_NE(line.find("GONE.TEXT"), std::string::npos);
    ASSERT_EQ(cli({"extract", "-q", "-o", "out", "A.VCT"}).status, 0);
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"A.TXT", "a"},
                                           {".DOT.TXT", "a member's hidden name"},
                                           {"NUL.TX", "\x05\x43\x6F\x00"s},
                                           {"N.TXT", "bytes of tmp.XYZW"}}));
}

// A session that made only files the archive does not take leaves the archive as it was.
TEST_F(MountTest, OnlyFilesTheArchiveDoesNotTakeLeaveItAsItWas) {
    ArchiveBuilder().member("A", "TXT", "a").write(archive());
    // Two stat results of the same path, one from before the mount and one from after it ended, to
    // compare the inode.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(archive().c_str(), &before), 0);
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    writeFile(in(".A.TXT.swp"), "swap");
    writeFile(in("A.TXT~"), "a backup");
    // Made and removed within the session, so it must be neither reported nor kept.
    writeFile(in(".GONE.TXT"), "made and removed");
    fs::remove(in(".GONE.TXT"));
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(linesOf(ended.err),
              std::vector<std::string>{"quillmere-cli: " + archive().string() +
                                       " left as it was: left out, hidden files made while "
                                       "mounted: .A.TXT.swp; left out, names no member can have: "
                                       "A.TXT~" +
                                       keptIn(leftOut().at(0))});
    // at() throws when nothing was kept, which fails the test instead of reading past the end of
    // the vector.
    EXPECT_EQ(filesIn(leftOut().at(0)), (Files{{".A.TXT.swp", "swap"}, {"A.TXT~", "a backup"}}));
    ASSERT_EQ(::stat(archive().c_str(), &after), 0);
    // A rewrite puts a new file in the archive's place, which would have another inode. The same
    // number shows that no rewrite happened.
    EXPECT_EQ(after.st_ino, before.st_ino) << "not rewritten";
    EXPECT_EQ(sessions(), std::vector<std::string>{});
}

// The tools that write a temporary beside a file and rename it over the file, as each runs.
TEST_F(MountTest, ToolsThatReplaceAFileByRenamingATemporaryWorkInAWritableMount) {
    // One missing tool skips the whole test, since the final line and the extracted files expect
    // the work of them all.
    for (const char* tool : {"sed", "rsync", "python3", "vim", "script"})
        if (std::system(("command -v "s + tool + " >/dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is missing (scripts/deps.sh test installs it)";
    ArchiveBuilder()
        .member("SED", "TXT", "hello world")
        .member("RSYNC", "TXT", "old rsync")
        .member("PY", "TXT", "old python")
        .member("VIM", "TXT", "hello vim")
        .member("SWAP", "TXT", "never saved")
        .write(archive());
    // The sources for rsync lie outside the mount. One has the name of a member and replaces it,
    // the other becomes a new member.
    writeFile(tmp / "RSYNC.TXT", "new rsync, longer");
    writeFile(tmp / "RSYNCNEW.TXT", "added by rsync");
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    // The transcript that `script` writes goes outside the mount, or it would turn up among the
    // files left out.
    const std::string m = mountPoint().string(), ts = (tmp / "typescript").string();
    // Starts vim without the user's settings or history, so the outcome depends on the flags here
    // alone. With backupcopy=no vim renames the original to a backup and writes a new file, which
    // is the path under test.
    const std::string vim = "vim -u NONE -i NONE -N -c 'set backupcopy=no' ";
    // The commands run one after another in the same mount. The Python temporary needs
    // delete=False, as closing it would otherwise remove the file before os.replace could rename
    // it. In the last command, `test -s` decides the status: it wants a swap file that is not
    // empty.
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"sed", "sed -i s/world/sed/ " + m + "/SED.TXT"},
        {"rsync", "rsync " + (tmp / "RSYNC.TXT").string() + " " + (tmp / "RSYNCNEW.TXT").string() +
                      " " + m + "/"},
        {"python",
         "python3 -c 'import os, tempfile\n"
         "f = tempfile.NamedTemporaryFile(dir=\"" +
             m +
             "\", delete=False)\n"
             "f.write(b\"new python\"); f.close(); os.replace(f.name, \"" +
             m + "/PY.TXT\")'"},
        // In a terminal of its own: vim writes a backup by renaming, then the new file.
        {"vim", "script -qec \"" + vim + "-c s/hello/saved/ -c wq " + m + "/VIM.TXT\" " + ts},
        // Killed while editing, vim leaves its swap file with the unsaved text.
        {"vim killed", "timeout -s KILL 3 script -qec \"" + vim + "-c 'normal! Aunsaved' " + m +
                           "/SWAP.TXT\" " + ts + "; test -s " + m + "/.SWAP.TXT.swp"},
    };
    // Each command's error output goes to a file that the failure message then quotes.
    for (const auto& [what, command] : commands)
        EXPECT_EQ(
            std::system(("(" + command + ") >/dev/null 2>" + (tmp / "said").string()).c_str()), 0)
            << what << ": " << readFile(tmp / "said");
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 0);
    // RSYNCNEW.TXT is the only name added. The temporaries of the tools were renamed away or
    // removed before the end, so the line names none of them.
    EXPECT_EQ(linesOf(ended.err),
              std::vector<std::string>{"quillmere-cli: " + archive().string() +
                                       " written back: added RSYNCNEW.TXT; left out, hidden "
                                       "files made while mounted: .SWAP.TXT.swp" +
                                       keptIn(leftOut().at(0))});
    ASSERT_EQ(cli({"extract", "-q", "-o", "out", "A.VCT"}).status, 0);
    // VIM.TXT gains a final newline because vim ends the last line when it saves. SWAP.TXT keeps
    // its old text, as the edit lived only in the swap file.
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"SED.TXT", "hello sed"},
                                           {"RSYNC.TXT", "new rsync, longer"},
                                           {"PY.TXT", "new python"},
                                           {"VIM.TXT", "saved vim\n"},
                                           {"SWAP.TXT", "never saved"},
                                           {"RSYNCNEW.TXT", "added by rsync"}}));
}

// Renames a member away and back. Its extension has two letters, which no new file may have, so it
// can return only by taking up its old record.
TEST_F(MountTest, ANameAMemberLeftMayComeBackWithItsRecord) {
    const std::string field = "NUL" + std::string(17, ' ') + "TX\0\x7F"s;
    ArchiveBuilder().rawRecord(field, 0, 4).write(archive());
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    fs::rename(in("NUL.TX"), in("X.TXT"));
    fs::rename(in("X.TXT"), in("NUL.TX"));
    EXPECT_EQ(mount.unmount().status, 0);
    // The name field of the first record starts at byte 20 here. It must match in its 24 bytes,
    // including the closing 0x7F that the name NUL.TX does not show.
    EXPECT_EQ(readFile(archive()).substr(20, 24), field);
}

// One line names where the edits wait, which still holds the changed file.
void expectKept(const Ended& ended, const std::string& file) {
    // Shared by the tests in which the write-back must fail. It finds the directory through the
    // message itself, so it also proves that the path a user is given is right.
    EXPECT_EQ(ended.status, 1);
    const std::vector<std::string> lines = linesOf(ended.err);
    ASSERT_EQ(lines.size(), 1u) << ended.err;
    const std::string kept = "are kept in ", next = " and the next mount with --write --resume";
    // Both searches are checked before they are used. A missing phrase gives npos, and the
    // subtraction in substr would then wrap around.
    const auto at = lines[0].find(kept), end = lines[0].find(next);
    ASSERT_NE(end, std::string::npos) << lines[0];
    ASSERT_NE(at, std::string::npos) << lines[0];
    // Cuts out what stands between the two phrases: it starts the 12 characters of "are kept in "
    // after `at` and ends at `end`.
    const fs::path files = lines[0].substr(at + kept.size(), end - at - kept.size());
    EXPECT_EQ(files.filename(), "files");
    EXPECT_EQ(readFile(files / "B.TXT"), file);
}

TEST_F(MountTest, AnArchiveChangedOnDiskSinceTheMountIsLeftAndTheChangesKept) {
    // Three ways to change the archive under the mount, from the plainest to one that leaves size
    // and modification time as they were.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"replaced", [&] { ArchiveBuilder().member("Z", "TXT", "other").write(archive()); }},
        {"written in place",
         [&] {
             // Opening for both reading and writing keeps the old content, where opening for
             // writing alone would empty the file. Only the last byte is then replaced.
             std::ofstream out(archive(), std::ios::in | std::ios::out | std::ios::binary);
             out.seekp(-1, std::ios::end);
             out << 'X';
         }},
        {"written in place, its modification time put back",
         [&] {
             std::string bytes = readFile(archive());
             bytes.back() = 'X';
             ASSERT_TRUE(rewriteInPlaceKeepingTheTime(archive(), bytes));
         }},
    };
    for (const auto& [what, change] : changes) {
        // The round before left a kept session behind, and a mount with --write is refused while
        // earlier edits wait.
        fs::remove_all(tmp / "state");  // each a first mount of the archive
        ArchiveBuilder().member("B", "TXT", "old b").write(archive());
        Mounted mount({"--write"}, archive(), mountPoint());
        ASSERT_TRUE(mount.ready()) << mount.err();
        writeFile(in("B.TXT"), "new b");
        change();
        // Taken after the change and before the unmount, so the later comparison shows that the
        // write-back left the other writer's version alone.
        const std::string changed = readFile(archive());
        const Ended ended = mount.unmount();
        SCOPED_TRACE(what);
        expectKept(ended, "new b");
        EXPECT_TRUE(readFile(archive()) == changed);
        EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"A.VCT", "m", "state"}));
    }
}

// A small file system of its own, which only root may mount.
class SmallDisk {
public:
    // When the mount fails, mounted() stays false and the directory is an ordinary one. Callers
    // have to ask before they rely on the size limit.
    explicit SmallDisk(const fs::path& dir) : dir_(dir) {
        fs::create_directory(dir);
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the file system out of the tree even while something in it is still
        // open. A plain unmount would fail as busy, and the directory could not be removed.
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() const {
        // A remount changes the flags of the file system that is already there, so files written
        // earlier stay in it.
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
    }

private:
    fs::path dir_;
    bool mounted_ = false;
};

// The archive takes a good 600 KiB of a 1 MiB disk, so a second copy beside it cannot fit. The
// edits wait on another file system, under tmp, and are not touched by the shortage.
TEST_F(MountTest, ARewriteThatFindsTheDiskFullLeavesTheArchiveAndTheChanges) {
    SmallDisk disk(tmp / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path small = tmp / "disk" / "A.VCT";
    ArchiveBuilder()
        .member("B", "TXT", "old b")
        .member("BIG", "DAT", pattern(600 << 10, 'x'))
        .write(small);
    const std::string before = readFile(small);
    Mounted mount({"--write"}, small, mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    writeFile(in("B.TXT"), "new b");
    const Ended ended = mount.unmount();
    expectKept(ended, "new b");
    EXPECT_NE(ended.err.find("No space left on device"), std::string::npos) << ended.err;
    EXPECT_TRUE(readFile(small) == before);
    // The unfinished copy must be gone too, or it would go on filling the disk.
    EXPECT_EQ(namesIn(tmp / "disk"), std::vector<std::string>{"A.VCT"});
}

// One file too many, or too large for the archive, fails as it is made; what is not packed does
// not count, and a file a refused write may have cut short is packed once it is written anew.
TEST_F(MountTest, AFileTheArchiveCouldNotHoldIsRefusedWhenItIsMade) {
    ArchiveBuilder builder;
    // Starts at 1 and so makes MaxMembers - 1 members, which leaves room for exactly one more.
    for (std::size_t i = 1; i < MaxMembers; ++i)
        builder.member("M" + std::to_string(i), "DAT", "m");
    builder.write(archive());
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    // O_EXCL makes sure that the call really creates the file. The error is saved before close,
    // which could overwrite errno.
    const auto create = [&](const std::string& name) {
        const int fd = ::open(in(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const int e = errorOf(fd);
        if (fd >= 0) ::close(fd);
        return e;
    };
    EXPECT_EQ(create("N1.TXT"), 0) << "the 8,191st member";
    EXPECT_EQ(create("N2.TXT"), ENOSPC);
    EXPECT_EQ(create("tmp.XYZW"), 0) << "not a member's name: not packed";
    EXPECT_EQ(create(".N3.TXT"), 0) << "hidden: not packed";
    // A rename can turn a file that does not count into one that does, so the limit has to be
    // checked here as well as on creation.
    EXPECT_EQ(errorOf(::rename(in("tmp.XYZW").c_str(), in("N3.TXT").c_str())), ENOSPC);
    // The target already counts as a member and is replaced, so the number stays the same and the
    // rename is allowed in a full archive.
    EXPECT_EQ(errorOf(::rename(in("tmp.XYZW").c_str(), in("N1.TXT").c_str())), 0) << "replaces";
    const int fd = ::open(in("N1.TXT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // off_t{3} makes the shift a 64-bit one; 3 << 30 does not fit a 32-bit int.
    EXPECT_EQ(errorOf(::ftruncate(fd, off_t{3} << 30)), EFBIG);
    EXPECT_EQ(errorOf(::ftruncate(fd, 1 << 20)), 0);
    // Only one byte is written, but it would make the file almost MaxOffset long. The limit goes
    // by the size that results, not by the bytes handed over.
    EXPECT_EQ(errorOf(static_cast<int>(::pwrite(fd, "x", 1, MaxOffset - 100))), EFBIG);
    // Cutting the file to nothing starts it afresh, so the two refusals before it do not keep
    // "fits" from being packed.
    EXPECT_EQ(errorOf(::ftruncate(fd, 0)), 0);
    EXPECT_EQ(::pwrite(fd, "fits", 4, 0), 4);
    ::close(fd);
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(cli({"list", "A.VCT"}).out.substr(0, 3), "M1.");
    EXPECT_EQ(linesOf(cli({"list", "A.VCT"}).out).back(), "N1.TXT");
}

TEST_F(MountTest, AWritableMountOfAnArchiveWhoseDirectoryCannotBeWrittenIsRefused) {
    SmallDisk disk(tmp / "disk");
    // Root gets a tmpfs that is made read-only; other users get a directory without write
    // permission. Either way the archive is written first, while that still works.
    const fs::path locked = disk.mounted() ? tmp / "disk" : tmp / "locked";
    fs::create_directories(locked);
    ArchiveBuilder().member("B", "TXT", "b").write(locked / "A.VCT");
    // Root writes wherever the permissions say no; a read-only file system stops everyone.
    if (disk.mounted()) {
        ASSERT_TRUE(disk.makeReadOnly());
    } else {
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    {
        Mounted mount({"--write"}, locked / "A.VCT", mountPoint());
        EXPECT_FALSE(mount.ready());
        const std::string said = mount.err();
        EXPECT_NE(said.find("A.VCT: cannot be mounted with --write: its directory " +
                            locked.string() + " cannot be written: "),
                  std::string::npos)
            << said;
    }
    // Without --write nothing is written beside the archive, so the same directory is no obstacle.
    Mounted readOnly({}, locked / "A.VCT", mountPoint());
    EXPECT_TRUE(readOnly.ready()) << readOnly.err();
    // Gives the permissions back, since the files in the directory could not be deleted without
    // them.
    if (!disk.mounted()) fs::permissions(locked, fs::perms::owner_all);
}

// Puts the session on a small disk, so a write through the mount runs out of room while the
// archive lies on another file system.
TEST_F(MountTest, AFileAWriteFailedOnFailsTheWriteBackInsteadOfBeingPackedCutShort) {
    SmallDisk disk(tmp / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ArchiveBuilder().member("B", "TXT", "old b").write(archive());
    const std::string before = readFile(archive());
    ::setenv("XDG_STATE_HOME", (tmp / "disk").c_str(), 1);  // where the edits wait
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    // Takes 768 KiB of the 1 MiB, which leaves at most 256 KiB for the file written through the
    // mount.
    writeFile(tmp / "disk" / "filler", std::string(768 << 10, 'x'));
    const int fd = ::open(in("BIG.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block = pattern(64 << 10, 'f');
    int failed = 0;
    // At most 64 × 64 KiB = 4 MiB, far more than fits, so the loop ends by the error. A short
    // write counts as success, and the next one then reports the full disk.
    for (int i = 0; i < 64 && !failed; ++i)
        failed = errorOf(static_cast<int>(::write(fd, block.data(), block.size())));
    ::close(fd);
    EXPECT_EQ(failed, ENOSPC);
    fs::remove(tmp / "disk" / "filler");  // room again, for what is said at the end
    // A second edit that is whole. The archive must stay as it was all the same: one doubtful file
    // stops the entire write-back.
    writeFile(in("B.TXT"), "new b");
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("a write failed while mounted, so these may be cut short: BIG.DAT "
                             "(No space left on device)"),
              std::string::npos)
        << ended.err;
    EXPECT_TRUE(readFile(archive()) == before);
}

// The edits of a killed mount wait with the archive's state: unmount and the next mount say so,
// and nothing is written or dropped until the user picks --resume or --discard-earlier.
TEST_F(MountTest, AKilledWritableMountsEditsWaitForTheNextMountToTakeUpOrDrop) {
    // For each option, the files that both the next mount and the archive after it must show.
    // Resuming keeps the removal of C and D as well as the new bytes; discarding brings back the
    // original three.
    const std::vector<std::pair<std::string, Files>> choices = {
        {"--resume", {{"B.TXT", "new b"}, {"N.TXT", "new"}}},
        {"--discard-earlier", {{"B.TXT", "old b"}, {"C.TXT", "c"}, {"D.TXT", "d"}}},
    };
    for (const auto& [choice, after] : choices) {
        SCOPED_TRACE(choice);
        ArchiveBuilder()
            .member("B", "TXT", "old b")
            .member("C", "TXT", "c")
            .member("D", "TXT", "d")
            .write(archive());
        const std::string before = readFile(archive());
        {
            Mounted mount({"--write"}, archive(), mountPoint());
            ASSERT_TRUE(mount.ready()) << mount.err();
            writeFile(in("B.TXT"), "new b");
            // Made under one name and renamed, so that what is taken up later has to know the last
            // name, N.TXT, and not the first.
            writeFile(in("T.TXT"), "new");
            fs::rename(in("T.TXT"), in("N.TXT"));
            fs::remove(in("C.TXT"));
            fs::remove(in("D.TXT"));
            // SIGKILL cannot be caught, so the process gets no chance to write back or tidy up.
            EXPECT_EQ(mount.end(SIGKILL).signal, SIGKILL);
        }
        EXPECT_TRUE(readFile(archive()) == before);
        EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"A.VCT", "m", "state"}));
        ASSERT_EQ(sessions().size(), 1u);
        {
            // A plain --write must not choose for the user. It is refused, and the session is
            // still there for the round's own choice further down.
            Mounted refused({"--write"}, archive(), mountPoint());
            EXPECT_FALSE(refused.ready());
            EXPECT_NE(refused.err().find("an earlier mount's edits wait in "), std::string::npos)
                << refused.err();
            Mounted readOnly({}, archive(), mountPoint());
            ASSERT_TRUE(readOnly.ready()) << readOnly.err();
            EXPECT_NE(readOnly.err().find("--write --resume to take them up"), std::string::npos);
            // A read-only mount shows the archive, not the waiting edits.
            EXPECT_EQ(readThrough(in("B.TXT")), "old b");
        }
        Mounted again({"--write", choice}, archive(), mountPoint());
        ASSERT_TRUE(again.ready()) << again.err();
        EXPECT_EQ(filesIn(mountPoint()), after);
        EXPECT_EQ(again.unmount().status, 0);
        ASSERT_EQ(cli({"extract", "-q", "-o", "out", "A.VCT"}).status, 0);
        EXPECT_EQ(filesIn(tmp / "out"), after);
        EXPECT_EQ(sessions(), std::vector<std::string>{});
        // Clears the extracted files, so the next round does not find those of this one among its
        // own.
        fs::remove_all(tmp / "out");
    }
}

// What an unmount finds of a mount that ended without writing back, and what --resume refuses.
TEST_F(MountTest, EditsLeftByAKilledMountAreNamedByUnmountAndKeptWhenTheArchiveChanged) {
    ArchiveBuilder().member("B", "TXT", "old b").write(archive());
    {
        Mounted mount({"--write"}, archive(), mountPoint());
        ASSERT_TRUE(mount.ready()) << mount.err();
        writeFile(in("B.TXT"), "new b");
        ::kill(mount.pid(), SIGKILL);
        // The killed process left its mount point behind, so the command still finds a mount to
        // end and can say where the edits are.
        const CliResult unmounted = cli({"unmount", "m"});
        EXPECT_EQ(unmounted.status, 1);
        EXPECT_NE(unmounted.err.find("the mount ended without writing back; its edits wait in "),
                  std::string::npos)
            << unmounted.err;
        mount.end(SIGKILL);
    }
    EXPECT_EQ(cli({"mount", "--resume", "A.VCT", "m"}).status, 2) << "only with --write";
    // Writes another archive to the same path, so the waiting edits no longer belong to what is
    // there.
    ArchiveBuilder().member("B", "TXT", "changed elsewhere").write(archive());
    Mounted resumed({"--write", "--resume"}, archive(), mountPoint());
    EXPECT_FALSE(resumed.ready());
    EXPECT_NE(
        resumed.err().find("changed since the earlier mount, so its edits cannot be taken up"),
        std::string::npos)
        << resumed.err();
    // A refused resume must not cost the user anything: the session and its file are still in
    // place.
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(readFile(tmp / "state" / "quillmere" / "mounts" / sessions()[0] / "files" / "B.TXT"),
              "new b");
}

// The inode shows a file put in place by a rename; size and modification time show a write in
// place. The device is not compared, so use it only for two looks at one path.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The writer's temporary stays until the next writer in that directory sweeps it.
TEST_F(MountTest, AMountKilledWhileItRewritesTheArchiveLeavesItAndNoTemporaryForGood) {
    writeFile(tmp / "B.TXT", "old b");
    {  // sparse: quick to make, slow enough to copy for the rewrite to be caught
        std::ofstream big(tmp / "BIG.DAT");
    }
    // Extends the empty file to 384 MiB without writing data, so only a hole is stored, while the
    // rewrite still has to copy its full length.
    fs::resize_file(tmp / "BIG.DAT", 384 * MiB);
    ASSERT_EQ(cli({"create", "A.VCT", "B.TXT", "BIG.DAT"}).status, 0);
    fs::remove(tmp / "BIG.DAT");
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(archive().c_str(), &before), 0);
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    writeFile(in("B.TXT"), "new b");
    // Looks for the prefix of the rewrite's temporary beside the archive. It serves twice: to
    // catch the rewrite under way and to see afterwards that the temporary is gone.
    const auto temporaryBeside = [&] {
        for (const std::string& name : namesIn(tmp.path()))
            if (name.starts_with(".qm-")) return true;
        return false;
    };
    ASSERT_TRUE(unmount(mountPoint()));
    // Unmounting starts the rewrite and the temporary shows that it is running, so the kill that
    // follows lands before the archive is replaced.
    ASSERT_TRUE(waitUntil(temporaryBeside)) << "the rewrite ended before it could be caught";
    EXPECT_EQ(mount.end(SIGKILL).signal, SIGKILL);
    ASSERT_EQ(::stat(archive().c_str(), &after), 0);
    EXPECT_TRUE(sameFile(before, after));
    // Any archive written into the same directory clears the leftover; it need not be the one
    // whose rewrite was killed.
    ASSERT_EQ(cli({"create", "OTHER.VCT", "B.TXT"}).status, 0);
    EXPECT_FALSE(temporaryBeside());
}

// Starts `mount ARGS… A.VCT m` in the background with its stderr into a pipe, and reads the pipe
// until every writer let it go: true when that came while the directory was still mounted.
bool mountsAndLetsGoOfStderr(const std::vector<std::string>& args, const fs::path& archive,
                             const fs::path& dir, std::string& said) {
    // O_CLOEXEC closes both pipe ends when the command is executed, except the copy on descriptor
    // 2, since dup2 does not pass the flag on. The parent closes its own writing end later, or the
    // pipe would never report its end.
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return false;
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        std::vector<std::string> argv = {QUILLMERE_CLI, "mount"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(archive.string());
        argv.push_back(dir.string());
        // Filled only once `argv` is complete, because another push_back could move the strings
        // and leave these pointers dangling. execv needs the null pointer at the end.
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        ::execv(QUILLMERE_CLI, pointers.data());
        ::_exit(127);
    }
    ::close(err[1]);
    int status = -1;
    // Waits for the started command itself to exit, which in the background case comes while the
    // mount goes on.
    const bool returned = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    const bool letGo = waitUntil([&] {
        char buffer[256];
        // The pipe does not block: an empty pipe with a writer left gives -1 and the wait goes on.
        // Only 0 means that the last writer has closed it.
        const ssize_t n = ::read(err[0], buffer, sizeof buffer);
        if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
        return n == 0;
    });
    ::close(err[0]);
    // The mount is looked at last, so a true result means that stderr was released before the
    // mount ended.
    return returned && status == 0 && letGo && isMounted(dir);
}

// Without -f the command returns once the directory is ready, and lets go of its stderr then, as
// `mount … 2>&1 | tee log` needs; `unmount` waits for the write-back and reports it.
TEST_F(MountTest, InTheBackgroundUnmountWaitsForTheWriteBackAndSaysHowItWent) {
    ArchiveBuilder().member("B", "TXT", "old b").write(archive());
    std::string said;
    ASSERT_TRUE(mountsAndLetsGoOfStderr({"--write"}, archive(), mountPoint(), said));
    // A mount that goes well has nothing to say, so a pipe into another program ends without
    // output.
    EXPECT_EQ(said, "");
    fs::create_directory(tmp / "m2");
    const CliResult second = cli({"mount", "--write", "A.VCT", "m2"});
    EXPECT_EQ(second.status, 1) << "two write-backs of one archive cannot both hold";
    EXPECT_NE(second.err.find("A.VCT: already mounted with --write"), std::string::npos);
    writeFile(in("B.TXT"), "new b");
    writeFile(in("N.TXT"), "new");
    const CliResult unmounted = cli({"unmount", "m"});
    EXPECT_EQ(unmounted.status, 0);
    // Compared as a whole: B.TXT changed in place and is not named, only the added file is.
    EXPECT_EQ(unmounted.err,
              "quillmere-cli: " + archive().string() + " written back: added N.TXT\n");
    EXPECT_FALSE(isMounted(mountPoint()));
    // No race: the archive is complete once unmount has returned.
    ASSERT_EQ(cli({"extract", "-q", "-o", "out", "A.VCT"}).status, 0);
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"B.TXT", "new b"}, {"N.TXT", "new"}}));
    EXPECT_EQ(cli({"unmount", "m"}).err, "quillmere-cli: m: no archive is mounted there\n");
}

// A failed write-back said nothing anyone could see in the background; now unmount exits with
// it, and the next mount of the archive repeats it, once.
TEST_F(MountTest, AFailedWriteBackIsReportedByUnmountAndByTheNextMount) {
    ArchiveBuilder().member("B", "TXT", "old b").write(archive());
    std::string said;
    ASSERT_TRUE(mountsAndLetsGoOfStderr({"--write"}, archive(), mountPoint(), said));
    writeFile(in("B.TXT"), "new b");
    // Replaces the archive under the running mount, which makes the write-back at the end refuse
    // to touch it.
    ArchiveBuilder().member("Z", "TXT", "other").write(archive());
    const CliResult unmounted = cli({"unmount", "m"});
    EXPECT_EQ(unmounted.status, 1);
    const std::string changed = archive().string() + ": changed on disk since it was mounted";
    EXPECT_NE(unmounted.err.find(changed), std::string::npos) << unmounted.err;
    {
        Mounted readOnly({}, archive(), mountPoint());
        ASSERT_TRUE(readOnly.ready()) << readOnly.err();
        const std::string told = readOnly.err();
        EXPECT_NE(told.find("the last mount with --write ended with exit status 1"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find(changed), std::string::npos) << told;
        // Ends the read-only mount with the same command. It must not repeat the earlier failure
        // or take over its exit status.
        const CliResult readOnlyEnd = cli({"unmount", "m"});
        EXPECT_EQ(readOnlyEnd.status, 0);
        EXPECT_EQ(readOnlyEnd.err, "");
    }
    ArchiveBuilder().member("B", "TXT", "old b").write(archive());
    EXPECT_EQ(cli({"unmount", "no-such-dir"}).status, 1);
}

// The line of the mount table for the mount at `dir`.
std::string mountInfoOf(const fs::path& dir) {
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        // The mount point is the fifth field of a line. The kernel writes a space in a path as
        // \040 there, so a directory with a space in its name would not be found.
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == dir.string()) return line;
    }
    // An empty string stands for a directory that is not in the table.
    return {};
}

TEST_F(MountTest, OptionsOfDashOReachFuseRepeatedOrCommaSeparated) {
    ArchiveBuilder().member("B", "TXT", "b").write(archive());
    // Gives the option twice and once with a comma, so both ways of passing several are covered.
    // For a user other than root, FUSE takes allow_other only when /etc/fuse.conf has
    // user_allow_other.
    Mounted mount({"-o", "allow_other,noexec", "-o", "default_permissions"}, archive(),
                  mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    const std::string line = mountInfoOf(mountPoint());
    EXPECT_NE(line.find("allow_other"), std::string::npos) << line;
    EXPECT_NE(line.find("noexec"), std::string::npos) << line;
    EXPECT_EQ(readFile(in("B.TXT")), "b");
    EXPECT_EQ(mount.unmount().status, 0);
}

// What the mount sets itself cannot be undone from the command line; nothing is mounted.
TEST_F(MountTest, OptionsThatWouldBreakTheMountAreRefused) {
    ArchiveBuilder().member("B", "TXT", "b").write(archive());
    // Each case pairs the arguments with part of the expected message. Where a harmless option
    // comes first, as in "allow_other,subtype=x", the bad one must still stop the mount.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"-o", "fsname=other"}, "-o fsname: the mount names itself"},
        {{"-o", "allow_other,subtype=x"}, "-o subtype: the mount names itself"},
        {{"-o", "rw"}, "-o rw: a mount without --write is read-only"},
        {{"-o", "noexec", "-o", "uid=0"}, "-o uid: an option of the FUSE library"},
        {{"--write", "-o", "direct_io"}, "-o direct_io: an option of the FUSE library"},
        {{"--write", "-o", "noatime,ro"}, "-o ro: a mount with --write must be writable"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"mount", "-f"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"A.VCT", "m"});
        const CliResult r = cli(args);
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(isMounted(mountPoint())) << c.said;
    }
    // Two of the cases ask for --write, so the refusal has to come before a session is set up.
    EXPECT_TRUE(sessions().empty());
}

// Root could mount without it, but every mount ends through fusermount3.
TEST_F(MountTest, WithoutFusermount3OnPathMountAndUnmountSayToInstallFuse3) {
    ArchiveBuilder().member("B", "TXT", "b").write(archive());
    fs::create_directory(tmp / "bin");
    CliLimits limits;
    // PATH names an empty directory, so a search for fusermount3 finds nothing, whether or not it
    // is installed.
    limits.env = {{"PATH", (tmp / "bin").string()}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"mount", "-f", "A.VCT", "m"},
          std::vector<std::string>{"mount", "-f", "--write", "A.VCT", "m"}}) {
        const CliResult r = runCli(args, tmp.path(), limits);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "quillmere-cli: cannot mount: fusermount3 is not installed (Debian: apt "
                  "install fuse3)\n");
        EXPECT_FALSE(isMounted(mountPoint()));
    }
    EXPECT_TRUE(sessions().empty());
    // This mount gets the normal PATH and works. Only the unmount after it runs without the
    // helper.
    Mounted mount({}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    const CliResult r = runCli({"unmount", "m"}, tmp.path(), limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot unmount: fusermount3 is not installed (Debian: apt install "
                         "fuse3)"),
              std::string::npos)
        << r.err;
    // The failed unmount must leave the mount running, and the next line ends it in the usual way.
    EXPECT_TRUE(isMounted(mountPoint()));
    EXPECT_EQ(mount.unmount().status, 0);
}

// A user's notes beside the members are theirs: each write-back keeps what it left out in a
// directory of its own, and nothing of it is removed.
TEST_F(MountTest, FilesAWriteBackLeavesOutAreKeptWhereItsLineSays) {
    ArchiveBuilder().member("A", "TXT", "a").write(archive());
    for (const char* notes : {"first notes", "second notes"}) {
        Mounted mount({"--write"}, archive(), mountPoint());
        ASSERT_TRUE(mount.ready()) << mount.err();
        // A real change to a member as well, so both rounds write the archive anew and do not
        // merely leave it as it was.
        writeFile(in("A.TXT"), std::string("a after ") + notes);
        writeFile(in("NOTES"), notes);
        const Ended ended = mount.unmount();
        EXPECT_EQ(ended.status, 0) << ended.err;
        ASSERT_FALSE(leftOut().empty()) << ended.err;
        const fs::path kept = leftOut().back();
        EXPECT_EQ(linesOf(ended.err),
                  std::vector<std::string>{"quillmere-cli: " + archive().string() +
                                           " written back: left out, names no member can have: "
                                           "NOTES" +
                                           keptIn(kept)});
        // Holds only this round's notes, so the second write-back did not add to the directory of
        // the first.
        EXPECT_EQ(filesIn(kept), (Files{{"NOTES", notes}}));
        // Only the owner may enter the directory: these are the user's own files, not part of the
        // archive.
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_all);
    }
    ASSERT_EQ(leftOut().size(), 2u);
    EXPECT_EQ(filesIn(leftOut()[0]), (Files{{"NOTES", "first notes"}}));
    EXPECT_EQ(sessions(), std::vector<std::string>{});
    ASSERT_EQ(cli({"extract", "-q", "-o", "out", "A.VCT"}).status, 0);
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"A.TXT", "a after second notes"}}));
}

// Where they cannot be kept, the session that holds them stays, and the end says so.
TEST_F(MountTest, FilesLeftOutThatCannotBeKeptStayInTheSession) {
    ArchiveBuilder().member("A", "TXT", "a").write(archive());
    fs::create_directories(tmp / "state" / "quillmere");
    // A plain file with the name of the directory that would be needed makes creating it fail, for
    // root as well.
    writeFile(tmp / "state" / "quillmere" / "left-out", "not a directory");
    Mounted mount({"--write"}, archive(), mountPoint());
    ASSERT_TRUE(mount.ready()) << mount.err();
    writeFile(in("NOTES"), "notes");
    const Ended ended = mount.unmount();
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("cannot keep the files left out in"), std::string::npos) << ended.err;
    ASSERT_EQ(sessions().size(), 1u);
    const fs::path files = tmp / "state" / "quillmere" / "mounts" / sessions()[0] / "files";
    EXPECT_NE(ended.err.find("what was not moved there stays in " + files.string()),
              std::string::npos)
        << ended.err;
    // The file is still where it was written, under the path that the message gave.
    EXPECT_EQ(filesIn(files), (Files{{"NOTES", "notes"}}));
}

// Whether every page of the file is in the kernel's cache, asked without reading it.
bool inPageCache(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Mapping a length of 0 fails, so an empty file is sorted out here and counts as not cached.
    const bool sized = ::fstat(fd, &st) == 0 && st.st_size > 0;
    // Mapping reads nothing by itself. As the pages are never touched, the question does not bring
    // them into the cache.
    void* map = sized ? ::mmap(nullptr, st.st_size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: with pages of 4096 bytes, 65536 bytes need 16 entries and a single
    // byte needs one.
    std::vector<unsigned char> pages((st.st_size + page - 1) / page);
    const bool asked = ::mincore(map, st.st_size, pages.data()) == 0;
    ::munmap(map, st.st_size);
    // Only the lowest bit of each entry says whether the page is in memory; the others have no
    // defined meaning.
    return asked && std::all_of(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; });
}

// Listing a read-only mount puts the bytes of its small members into the kernel's cache, so that
// reading them costs no request each; large ones are read as asked for. QUILLMERE_MOUNT_STORE=0
// leaves the cache to fill as files are read.
TEST_F(MountTest, ListingPutsSmallMembersIntoThePageCacheBeforeTheyAreRead) {
    ArchiveBuilder builder;
    Files small;
    for (int i = 0; i < 120; ++i) {
        const std::string stem = "S" + std::to_string(i);
        // S0 has exactly 65536 bytes, the largest size that must be stored ahead. The others run
        // from 38 bytes to 1 + 119 × 37 = 4404, so some take more than one page.
        const std::string bytes = pattern(i == 0 ? 65536 : 1 + i * 37, static_cast<char>(i));
        builder.member(stem, "DAT", bytes);
        small[stem + ".DAT"] = bytes;
    }
    // One byte over the limit, so this member has to be left for reading on demand.
    builder.member("LARGE", "DAT", pattern(65537, 'L')).member("EMPTY", "DAT", "");
    // The offset of 1 MiB lies beyond the end of this archive, whose members come to about 0.4 MB.
    // Storing ahead must not turn that into readable bytes.
    builder.member("OUT", "DAT", "", 1 << 20, 100);
    builder.write(archive());
    for (const bool store : {true, false}) {
        // Set before the mount process starts, which inherits it, and removed right after so that
        // it reaches nothing else.
        if (!store) ::setenv("QUILLMERE_MOUNT_STORE", "0", 1);
        Mounted mount({}, archive(), mountPoint());
        ::unsetenv("QUILLMERE_MOUNT_STORE");
        ASSERT_TRUE(mount.ready()) << mount.err();
        // This listing is what sets off the storing. The three extra names are LARGE, EMPTY and
        // OUT.
        EXPECT_EQ(namesIn(mountPoint()).size(), small.size() + 3);
        const auto cached = [&] {
            return std::all_of(small.begin(), small.end(),
                               [&](const auto& file) { return inPageCache(in(file.first)); });
        };
        // The last part of the listing is stored once the kernel lets go of it.
        EXPECT_EQ(waitUntil(cached, std::chrono::milliseconds(store ? 5000 : 200)), store);
        // Has to come before LARGE.DAT is read below, since reading would bring its pages into the
        // cache.
        EXPECT_FALSE(inPageCache(in("LARGE.DAT")));
        // The bytes must be right either way, from the pages stored ahead in the first round or
        // from reads in the second.
        for (const auto& [name, bytes] : small) EXPECT_EQ(readThrough(in(name)), bytes) << name;
        EXPECT_EQ(readThrough(in("LARGE.DAT")), pattern(65537, 'L'));
        EXPECT_EQ(readThrough(in("OUT.DAT")), std::nullopt);
        EXPECT_EQ(mount.unmount().status, 0);
    }
}

}  // namespace
}  // namespace vct::testing
