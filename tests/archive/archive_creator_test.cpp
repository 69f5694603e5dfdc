#include "vct/archive_creator.h"

#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/failing_io.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/extraction.h"

namespace vct {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::FailingIo;
using testing::FakeWindow;
using testing::Fault;
using testing::FaultKind;
using testing::Files;
using testing::filesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

CreateResult createArchive(const std::string& target, const std::vector<std::string>& files,
                           const ArchiveHeader& header = {}, Io& io = Io::system()) {
    return writeArchive(target, header, fileSources(files), io);
}

Directory directoryOf(const std::string& archive) {
    const auto bytes = reinterpret_cast<const std::uint8_t*>(archive.data());
    const auto kind = recognise(std::span(bytes, archive.size()));
    EXPECT_TRUE(kind);
    return parseDirectory(std::span(bytes + 4, archive.size() - 4), HeaderSizes.at(kind.value()));
}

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
        {".TXT", None},  // 20 spaces, then the extension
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
        if (expected != None) continue;
        DirEntry entry;
        entry.name = field;
        EXPECT_EQ(field[19], ' ') << name;
        EXPECT_EQ(cp932::toUtf8(memberName(entry)), name);
    }
}

TEST(CreateArchive, LaysOutHeaderRecordsTerminatorAndData) {
    TempDir tmp;
    writeFile(tmp / "A.TXT", "ay");
    writeFile(tmp / "E.DAT", "");
    writeFile(tmp / "表.BMP", "omote");
    const ArchiveHeader header{4, "header bytes"};
    ASSERT_EQ(createArchive(tmp / "OUT.VCT", {tmp / "A.TXT", tmp / "E.DAT", tmp / "表.BMP"}, header)
                  .problem,
              CreateProblem::None);
    const std::string bytes = readFile(tmp / "OUT.VCT");
    const std::size_t dataStart = 50 + 4 * 32;
    ASSERT_EQ(bytes.size(), dataStart + 7);
    EXPECT_EQ(bytes.substr(4, 13), std::string("header bytes\0", 13));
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
        EXPECT_EQ(bytes.substr(e.offset, e.size), expected[i].second);
    }
    EXPECT_EQ(d.entries[0].offset, static_cast<std::int32_t>(dataStart));
}

// Runs one refusal: `prepare` fills `files` in `tmp`; nothing but the old archive may be left.
struct Refusal {
    const char* what;
    CreateProblem problem;
    std::function<void(const TempDir&, std::vector<std::string>&)> prepare;
};

TEST(CreateArchive, RefusesBeforeWritingAnything) {
    using enum CreateProblem;
    const auto good = [](const TempDir& t, std::vector<std::string>& f) {
        writeFile(t / "GOOD.TXT", "x");
        f.push_back(t / "GOOD.TXT");
    };
    const std::vector<Refusal> cases = {
        {"bad name", RefusedName,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             writeFile(t / "A_NAME_OF_TWENTY_BYT.TXT", "y");
             f.push_back(t / "A_NAME_OF_TWENTY_BYT.TXT");
         }},
        {"missing file", ReadFailed,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             f.push_back(t / "NONE.TXT");
         }},
        {"a directory", NotRegularFile,
         [](const TempDir& t, auto& f) {
             fs::create_directory(t / "DIR.DAT");
             f.push_back(t / "DIR.DAT");
         }},
        {"too many members", TooManyMembers,
         [](const TempDir& t, auto& f) {
             for (std::size_t i = 0; i <= MaxMembers; ++i) f.push_back(t / "GOOD.TXT");
             writeFile(t / "GOOD.TXT", "");
         }},
        {"past a 32-bit offset", TooLarge,
         [&](const TempDir& t, auto& f) {
             good(t, f);
             writeFile(t / "HUGE.DAT", "");
             fs::resize_file(t / "HUGE.DAT", std::uintmax_t{INT32_MAX} - 50);  // sparse
             f.push_back(t / "HUGE.DAT");
         }},
    };
    for (const Refusal& c : cases) {
        TempDir tmp;
        std::vector<std::string> files;
        c.prepare(tmp, files);
        writeFile(tmp / "OLD.VCT", "old");
        const auto entries = [&] { return std::distance(fs::directory_iterator(tmp.path()), {}); };
        const auto before = entries();
        EXPECT_EQ(createArchive(tmp / "OLD.VCT", files).problem, c.problem) << c.what;
        EXPECT_EQ(readFile(tmp / "OLD.VCT"), "old") << c.what;
        EXPECT_EQ(entries(), before) << c.what;
    }
}

TEST(CreateArchive, AFailedWriteLeavesTheOldArchiveAndNoTemporary) {
    // The archive is the only file written: output 0. It fails in the directory or in the data.
    for (const std::size_t byte : {std::size_t{0}, std::size_t{100}, std::size_t{2000}}) {
        TempDir tmp;
        writeFile(tmp / "BIG.DAT", std::string(5000, 'b'));
        writeFile(tmp / "OLD.VCT", "old");
        const Fault full{"DiskFull", FaultKind::Write, 0, byte, ENOSPC, false};
        FailingIo io(full);
        const CreateResult r = createArchive(tmp / "OLD.VCT", {tmp / "BIG.DAT"}, {}, io);
        EXPECT_EQ(r.problem, CreateProblem::WriteFailed) << byte;
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(describe(r),
                  (tmp / "OLD.VCT").string() + ": cannot write: No space left on device");
        EXPECT_EQ(filesIn(tmp.path()),
                  (Files{{"BIG.DAT", std::string(5000, 'b')}, {"OLD.VCT", "old"}}));
    }
    TempDir tmp;
    writeFile(tmp / "A.TXT", "a");
    const Fault crossDevice{"RenameFails", FaultKind::Replace, 0, 0, EXDEV, false};
    FailingIo io(crossDevice);
    EXPECT_EQ(createArchive(tmp / "NEW.VCT", {tmp / "A.TXT"}, {}, io).error, EXDEV);
    EXPECT_EQ(filesIn(tmp.path()), (Files{{"A.TXT", "a"}}));
}

TEST(CreateArchive, AnArchiveEndingAtTheLargestOffsetIsAllowed) {
    TempDir tmp;
    writeFile(tmp / "A.TXT", "x");
    writeFile(tmp / "HUGE.DAT", "");
    fs::resize_file(tmp / "HUGE.DAT", std::uintmax_t{INT32_MAX} - 20 - 2 * 32);  // sparse
    EXPECT_EQ(createArchive(tmp / "A.VCT", {tmp / "HUGE.DAT", tmp / "A.TXT"}).problem,
              CreateProblem::TooLarge);
    // Past the checks, the first write fails: no need to write 2 GiB to show it is accepted.
    const Fault full{"DiskFull", FaultKind::Write, 0, 0, ENOSPC, false};
    FailingIo io(full);
    EXPECT_EQ(createArchive(tmp / "A.VCT", {tmp / "HUGE.DAT"}, {}, io).problem,
              CreateProblem::WriteFailed);
}

TEST(GatherFiles, DirectoriesGiveTheirRegularFilesSortedWithoutRecursing) {
    TempDir tmp;
    fs::create_directories(tmp / "d" / "sub");
    for (const char* name : {"c.txt", "B.TXT", "a.txt"}) writeFile(tmp / "d" / name, "");
    writeFile(tmp / "d" / "sub" / "deep.txt", "");
    writeFile(tmp / "z.txt", "");
    std::vector<std::string> files;
    std::vector<SkippedEntry> skipped;
    ASSERT_EQ(gatherFiles({tmp / "z.txt", tmp / "d"}, files, skipped).problem, CreateProblem::None);
    const std::string d = tmp / "d" / "";
    EXPECT_EQ(files,
              (std::vector<std::string>{tmp / "z.txt", d + "B.TXT", d + "a.txt", d + "c.txt"}));
}

TEST(HeaderLike, TakesKindAndHeaderBytes) {
    TempDir tmp;
    ArchiveBuilder(3).headerBytes("abc").write(tmp / "OLD.VCT");
    ArchiveHeader header;
    ASSERT_EQ(headerLike(tmp / "OLD.VCT", header).problem, CreateProblem::None);
    EXPECT_EQ(header.kind, 3u);
    EXPECT_EQ(header.rest, "abc" + std::string(41 - 4 - 3, '\0'));
    writeFile(tmp / "NOT.VCT", "PK\x03\x04");
    EXPECT_EQ(headerLike(tmp / "NOT.VCT", header).problem, CreateProblem::LikeNotVct);
    EXPECT_EQ(headerLike(tmp / "NONE.VCT", header).error, ENOENT);
}

// Random names of kana, kanji, ASCII and a 0x5C trail byte, within the limits of a record.
class NameMaker {
public:
    explicit NameMaker(unsigned seed) : random_(seed) {}

    std::string name() {
        std::string stem, bytes;
        const std::size_t wanted = pick(1, 19);
        while (true) {
            const auto& [utf8, size] = Pieces[pick(0, Pieces.size() - 1)];
            if (bytes.size() + size > wanted) break;
            stem += utf8;
            bytes.append(size, 'x');
        }
        if (stem.empty()) stem = "Z";
        if (stem.back() == ' ') stem.back() = 'Z';  // a trailing space would be refused
        static const std::vector<std::string> exts = {"TXT", "bmp", "表A", "ｶﾅｶ", "W V"};
        return stem + "." + exts[pick(0, exts.size() - 1)];
    }
    std::size_t pick(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }
    std::string bytes(std::size_t n) {
        std::string out(n, '\0');
        for (char& c : out) c = static_cast<char>(pick(0, 255));
        return out;
    }

private:
    static inline const std::vector<std::pair<std::string, std::size_t>> Pieces = {
        {"A", 1},  {"z", 1},  {"7", 1},  {" ", 1},  {"_", 1}, {".", 1}, {"表", 2}, {"能", 2},
        {"漢", 2}, {"字", 2}, {"あ", 2}, {"ア", 2}, {"ｱ", 1}, {"①", 2}, {"～", 2}};
    std::mt19937 random_;
};

TEST(CreateArchive, ExtractingGivesBackExactlyTheFilesItWasMadeFrom) {
    NameMaker maker(20240611);
    for (int round = 0; round < 40; ++round) {
        TempDir tmp;
        fs::create_directory(tmp / "in");
        Files made;
        made["0123456789ABCDEFGHI.BIG"] = maker.bytes(maker.pick(0, 300000));  // largest stem
        const std::size_t count = maker.pick(0, 30);
        while (made.size() < count + 1) {
            const std::size_t size = maker.pick(0, 3) == 0 ? 0 : maker.pick(1, 5000);
            made.emplace(maker.name(), maker.bytes(size));
        }
        for (const auto& [name, data] : made) writeFile(tmp / "in" / name, data);
        std::vector<std::string> files;
        std::vector<SkippedEntry> skipped;
        ASSERT_EQ(gatherFiles({tmp / "in"}, files, skipped).problem, CreateProblem::None);
        const ArchiveHeader header{maker.pick(0, KindCount - 1), maker.bytes(60)};
        const CreateResult created = createArchive(tmp / "A.VCT", files, header);
        ASSERT_EQ(created.problem, CreateProblem::None) << describe(created);
        FakeWindow window;
        window.input = tmp / "A.VCT";
        window.outDir = tmp / "out";
        const RunResult r = window.click();
        ASSERT_EQ(r.outcome, RunOutcome::Completed) << round;
        EXPECT_EQ(r.members, made.size());
        EXPECT_EQ(filesIn(tmp / "out"), made) << round;
    }
}

}  // namespace
}  // namespace vct
