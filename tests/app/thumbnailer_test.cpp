// The thumbnailer as a file manager or a thumbnail service runs it: what it does to whatever stands
// at OUTPUT, and what one run may cost whatever the archive holds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <functional>

#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/temp_dir.h"
#include "thumbnail.h"
#include "vct/vct_format.h"

// POSIX leaves this declaration to the program; the spawn below passes it on, so the thumbnailer
// runs with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using vct::testing::ArchiveBuilder;
using vct::testing::readFile;
using vct::testing::TempDir;
using vct::testing::writeFile;

// The format is the caller's choice and may be other than PNG. A failed save is recorded as a test
// failure and whatever bytes the buffer holds are still returned, as ASSERT cannot be used in a
// function that returns a value.
std::string png(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

std::string picture(int side, Qt::GlobalColor colour, const char* format = "PNG") {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return png(image, format);
}

// What is left of one run once the process has ended. A status of -1 means it did not exit by
// itself, a signal for instance, so it equals neither the 0 nor the 1 the tests expect. The peak
// is in KiB, the unit Linux gives it in.
struct Finished {
    int status = -1;
    std::string error;
    long peakKiB = 0;
};

// Runs the program at THUMBNAILER to its end and returns its exit status, error text and peak
// memory. The error text goes through a file in `dir`, so a test that lists the directory
// afterwards would find "stderr" there too.
Finished thumbnailer(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{THUMBNAILER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `words`, so that vector must be complete before this
    // loop and stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string errors = (dir / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC starts the file afresh, so a second run in the same directory does not report the
    // first one's errors.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    Finished run;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. RUSAGE_CHILDREN would give the largest peak of all
    // children waited for so far, which would make two runs in one test impossible to compare.
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.error = readFile(errors);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// Both halves are needed: QImage recognises a format by its content and would accept a JPEG too,
// while the eight signature bytes alone would pass a picture cut short after them.
bool isPng(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 &&
           !QImage::fromData(QByteArray::fromStdString(bytes)).isNull();
}

// What stands at OUTPUT before the run, and what must stand there after it.
struct Target {
    const char* name;
    std::function<void(const TempDir&)> make;   // OUTPUT is dir/"OUT.png", the archive dir/"A.VCT"
    const char* problem;                        // empty: the thumbnail is written
    std::function<void(const TempDir&)> check;  // what is left
};
void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

// The content of the file a link at OUTPUT leads to. Writing through the link would change it.
const std::string Keep = "another program's file\n";

std::vector<Target> targets() {
    // The lambdas below take this helper by copy, because they are called long after this function
    // has returned; a capture by reference would dangle.
    const auto out = [](const TempDir& d) { return d / "OUT.png"; };
    // Looks at both ends of the link: the file behind it has its old bytes, and the link has not
    // been replaced by a picture.
    const auto kept = [out](const TempDir& d) {
        EXPECT_EQ(readFile(d / "kept"), Keep);
        EXPECT_TRUE(fs::is_symlink(out(d)));
    };
    return {
        {"absentIsCreated", [](const TempDir&) {}, "",
         [out](const TempDir& d) { EXPECT_TRUE(isPng(readFile(out(d)))); }},
        {"regularFileWrittenInPlace",
         [out](const TempDir& d) { writeFile(out(d), std::string(100000, 'x')); }, "",
         [out](const TempDir& d) { EXPECT_TRUE(isPng(readFile(out(d)))); }},
        {"fifoRefused", [out](const TempDir& d) { ASSERT_EQ(mkfifo(out(d).c_str(), 0600), 0); },
         "not a regular file", [out](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(out(d))); }},
        {"directoryRefused", [out](const TempDir& d) { fs::create_directory(out(d)); },
         "not a regular file", [out](const TempDir& d) { EXPECT_TRUE(fs::is_directory(out(d))); }},
        {"linkToAFileRefused",
         [out](const TempDir& d) {
             // The file must lie beside the link, since the link's text is the bare name "kept"
             // and is resolved from the link's own directory.
             writeFile(d / "kept", Keep);
             fs::create_symlink("kept", out(d));
         },
         "not a regular file", kept},
        {"danglingLinkCreatesNothing",
         [out](const TempDir& d) { fs::create_symlink("made", out(d)); }, "not a regular file",
         [out](const TempDir& d) {
             // Opening a dangling link with O_CREAT creates the file it names, so a thumbnailer
             // that followed the link would leave "made" behind.
             EXPECT_FALSE(fs::exists(d / "made"));
             EXPECT_TRUE(fs::is_symlink(out(d)));
         }},
        {"linkToTheArchiveRefused",
         [out](const TempDir& d) { fs::create_symlink("A.VCT", out(d)); }, "not a regular file",
         [](const TempDir&) {}},
        {"theArchiveItselfRefused",
         [out](const TempDir& d) { fs::create_hard_link(d / "A.VCT", out(d)); },
         "is the archive itself", [](const TempDir&) {}},
    };
}

class ThumbnailerOutput : public ::testing::TestWithParam<Target> {};

// Each case prepares OUTPUT, runs the program once and compares exit status, message and files.
// The archive's bytes are compared in every case, which is the whole check for the two cases where
// OUTPUT is the archive under another name.
TEST_P(ThumbnailerOutput, WritesOnlyIntoARegularFileThatIsNotTheArchive) {
    const Target& t = GetParam();
    const TempDir dir;
    ArchiveBuilder().member("RED", "PNG", picture(64, Qt::red)).write(dir / "A.VCT");
    const std::string archive = readFile(dir / "A.VCT");
    // Comes after the archive is written and read: the hard link needs an existing file, and
    // `archive` must hold the bytes from before the run.
    t.make(dir);
    const Finished run =
        thumbnailer(dir, {"-s", "32", (dir / "A.VCT").string(), (dir / "OUT.png").string()});
    if (*t.problem) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.error.find(t.problem), std::string::npos) << run.error;
    } else {
        EXPECT_EQ(run.status, 0) << run.error;
    }
    EXPECT_EQ(readFile(dir / "A.VCT"), archive);
    t.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Targets, ThumbnailerOutput, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return std::string(info.param.name); });

// A device node is refused as the FIFO is; making one needs root.
TEST(ThumbnailerOutputNode, DeviceNodeRefused) {
    const TempDir dir;
    ArchiveBuilder().member("RED", "PNG", picture(64, Qt::red)).write(dir / "A.VCT");
    const fs::path node = dir / "OUT.png";
    // Any failure of mknod skips the test, so a filesystem that takes no device nodes does not
    // count as a failure of the thumbnailer.
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    const Finished run = thumbnailer(dir, {"-s", "32", (dir / "A.VCT").string(), node.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find("not a regular file"), std::string::npos) << run.error;
    EXPECT_TRUE(fs::is_character_file(node));
}

// A thumbnail service creates OUTPUT, keeps its descriptor and reads the picture through it.
TEST(ThumbnailerOutputService, ReadsTheThumbnailThroughItsOwnDescriptor) {
    const TempDir dir;
    ArchiveBuilder().member("RED", "PNG", picture(64, Qt::red)).write(dir / "A.VCT");
    const fs::path out = dir / "OUT.png";
    // The descriptor stays bound to this very file. Were the thumbnail written to a temporary and
    // renamed over OUTPUT, the path would show the picture but `held` would still read the empty
    // file.
    const int held = ::open(out.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    const Finished run = thumbnailer(dir, {"-s", "32", (dir / "A.VCT").string(), out.string()});
    EXPECT_EQ(run.status, 0) << run.error;
    // 64 KiB is ample: 32 x 32 pixels of four bytes are 4096 bytes even before compression.
    std::string seen(1 << 16, '\0');
    const ssize_t got = ::pread(held, seen.data(), seen.size(), 0);
    ::close(held);
    ASSERT_GT(got, 0);
    // The unread rest of the buffer is cut off, so that only bytes which came from the file are
    // decoded.
    seen.resize(static_cast<std::size_t>(got));
    EXPECT_TRUE(isPng(seen));
}

// Without a picture nothing is written: neither a file created nor one there touched.
TEST(ThumbnailerOutputService, NoPictureWritesNothing) {
    const TempDir dir;
    ArchiveBuilder().member("README", "TXT", "no picture\n").write(dir / "A.VCT");
    const Finished absent =
        thumbnailer(dir, {"-s", "32", (dir / "A.VCT").string(), (dir / "NEW.png").string()});
    EXPECT_EQ(absent.status, 1);
    EXPECT_FALSE(fs::exists(dir / "NEW.png"));
    // An empty file is what a service that creates OUTPUT beforehand would have there.
    writeFile(dir / "OLD.png", "");
    const Finished there =
        thumbnailer(dir, {"-s", "32", (dir / "A.VCT").string(), (dir / "OLD.png").string()});
    EXPECT_EQ(there.status, 1);
    EXPECT_EQ(readFile(dir / "OLD.png"), "");
}

// A write that fails leaves a file that was there empty, and removes one the run created.
TEST(ThumbnailerOutputFault, AFailedWriteLeavesNothingBehind) {
    // Output is used directly here, since a faulty Io can be handed to an object in this process
    // but not to a spawned program. It does not decode the archive, so any bytes will do for that
    // file.
    for (const bool existed : {false, true}) {
        const TempDir dir;
        writeFile(dir / "A.VCT", "archive");
        if (existed) writeFile(dir / "OUT.png", "old thumbnail");
        // The write breaks off with ENOSPC at byte 10 of the 1000, so part of the picture may
        // already be in the file when the cleaning up starts.
        const vct::testing::Fault fault{"write", vct::testing::FaultKind::Write, 0, 10, ENOSPC,
                                        false};
        vct::testing::FailingIo io(fault);
        thumbnail::Output output((dir / "OUT.png").string(), (dir / "A.VCT").string(), io);
        ASSERT_TRUE(output.problem().isEmpty()) << output.problem().toStdString();
        EXPECT_EQ(output.write(QByteArray(1000, 'p')),
                  QString::fromLocal8Bit(std::strerror(ENOSPC)));
        if (existed)
            EXPECT_EQ(readFile(dir / "OUT.png"), "");
        else
            EXPECT_FALSE(fs::exists(dir / "OUT.png"));
    }
}

// An archive made to cost a full decode per member: many members over one damaged picture, or many
// damaged pictures. The cost is counted in decodes, not in time.
struct Bound {
    const char* name;
    // A function, not a finished archive: the archive with thousands of members is built when its
    // test runs, not when the list of cases is made.
    std::function<ArchiveBuilder()> archive;
    thumbnail::Limits limits;
    int decodes;
    bool shown;
};
void PrintTo(const Bound& b, std::ostream* os) {
    *os << b.name;
}

// A PNG's signature and IHDR chunk take 8 + 25 = 33 bytes. Cut at 60, the file still tells its
// format and size but lacks most of its pixel data, so it looks promising until it is decoded.
std::string damaged() {
    return picture(64, Qt::red).substr(0, 60);
}

// `count` members that all point at the bytes of the first, which are `data`.
ArchiveBuilder overlapping(int count, const std::string& data) {
    ArchiveBuilder b;
    b.member("P0", "PNG", data);
    // The data follow `count` records and one terminator, hence count + 1. For four members that
    // is five records of 32 bytes after the header.
    const auto first =
        static_cast<std::int32_t>(b.headerLength() + (count + 1) * vct::DirEntrySize);
    // Starts at 1, as P0 holds the data itself. The others add no bytes and give the offset and
    // size of P0's range explicitly.
    for (int i = 1; i < count; ++i)
        b.member("P" + std::to_string(i), "PNG", "", first, static_cast<std::int32_t>(data.size()));
    return b;
}

// The expected counts tell the cases apart: one range shared by four good members is decoded once,
// and fifty different damaged ranges end after three attempts.
std::vector<Bound> bounds() {
    return {
        {"membersOverOneDamagedPictureDecodeItOnce",
         [] { return overlapping(8191, damaged()); },
         {},
         1,
         false},
        {"membersOverOneGoodPictureDecodeItOnce",
         [] { return overlapping(4, picture(16, Qt::red)); },
         {},
         1,
         true},
        {"decodingStopsAfterAFewFailures",
         [] {
             ArchiveBuilder b;
             // The padding of i bytes gives D0 a length of 60 and D49 one of 109, so no two ranges
             // are alike and none is passed over as already tried.
             for (int i = 0; i < 50; ++i)
                 b.member("D" + std::to_string(i), "PNG", damaged() + std::string(i, 'x'));
             // Comes fifty-first, after the attempts have run out, so no thumbnail is shown
             // although the archive holds a good picture.
             b.member("GOOD", "PNG", picture(16, Qt::red));
             return b;
         },
         {},
         3,
         false},
        {"aGoodPictureAfterOneFailureIsShown",
         [] {
             // One failed attempt plus one good one make the two decodes expected, below the three
             // at which the case above stops.
             ArchiveBuilder b;
             b.member("D", "PNG", damaged()).member("GOOD", "PNG", picture(16, Qt::red));
             return b;
         },
         {},
         2,
         true},
        {"nothingIsDecodedPastTheDeadline",
         [] {
             // The picture is good and would be shown; only the time limit of zero keeps it from
             // being decoded.
             ArchiveBuilder b;
             b.member("GOOD", "PNG", picture(16, Qt::red));
             return b;
         },
         {3, std::chrono::milliseconds(0)},
         0,
         false},
    };
}

class ThumbnailBound : public ::testing::TestWithParam<Bound> {};

TEST_P(ThumbnailBound, DecodesEachRangeOnceAndFewAtAll) {
    const Bound& b = GetParam();
    const TempDir dir;
    b.archive().write(dir / "A.VCT");
    const thumbnail::Outcome outcome =
        thumbnail::render((dir / "A.VCT").string(), 64, vct::Io::system(), b.limits);
    EXPECT_EQ(outcome.decodes, b.decodes);
    EXPECT_EQ(!outcome.image.isNull(), b.shown) << outcome.problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Archives, ThumbnailBound, ::testing::ValuesIn(bounds()),
                         [](const auto& info) { return std::string(info.param.name); });

// Four large pictures cost hardly more memory than the largest one alone: each is decoded at the
// size it is shown at where the format allows, and only that is kept.
class ThumbnailMemory : public ::testing::TestWithParam<const char*> {};

// The pictures are made in a child of their own: a spawned program's peak counts the memory its
// parent held when it started.
void inAChild(const std::function<void()>& work) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        work();
        // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
        // parent, which would otherwise run or be printed twice.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasurable = false;  // freed memory waits in ASan's quarantine
#else
constexpr bool MemoryIsMeasurable = true;
#endif

// Compares two peaks of the same program instead of setting a fixed size, so what Qt and the
// libraries need themselves is in both. A second full picture held at once would bring the ratio
// near 2, well over the 1.2 allowed.
TEST_P(ThumbnailMemory, FourLargePicturesPeakNearOne) {
    if (!MemoryIsMeasurable) GTEST_SKIP() << "a sanitizer's allocator keeps what is freed";
    const char* format = GetParam();
    const TempDir dir;
    inAChild([&] {
        constexpr int Side = 5700;  // 130 MB decoded, just under the reader's limit
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        ArchiveBuilder four, one;
        for (int i = 0; i < 4; ++i) {
            // The format string serves both as Qt's format name and as the member's extension. The
            // single archive gets the same red picture as the grid's first member, so both runs
            // decode at least that one.
            const std::string data = picture(Side, colours[i], format);
            four.member("P" + std::to_string(i), format, data);
            if (i == 0) one.member("P0", format, data);
        }
        four.write(dir / "FOUR.VCT");
        one.write(dir / "ONE.VCT");
    });
    const Finished single =
        thumbnailer(dir, {"-s", "256", (dir / "ONE.VCT").string(), (dir / "1.png").string()});
    const Finished grid =
        thumbnailer(dir, {"-s", "256", (dir / "FOUR.VCT").string(), (dir / "4.png").string()});
    // The statuses come before the peaks: a run that gave up early would need little memory and
    // could pass the comparison without having decoded anything.
    ASSERT_EQ(single.status, 0) << single.error;
    ASSERT_EQ(grid.status, 0) << grid.error;
    EXPECT_LE(static_cast<double>(grid.peakKiB), 1.2 * static_cast<double>(single.peakKiB))
        << "one picture " << single.peakKiB << " KiB, four " << grid.peakKiB << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Formats, ThumbnailMemory, ::testing::Values("PNG", "JPG"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run, because Qt finds its JPEG plugin through the application's
    // library paths and this process encodes JPEG pictures itself.
    const QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
