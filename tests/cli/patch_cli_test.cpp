// diff and patch as a translator uses them: extract, edit the scripts, pack like the original,
// make a patch, and on another copy apply it, compare, and take it back.
#include <filesystem>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/compare.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

// Builds a small archive in memory and drives `diff` and `patch` on copies of it through the real
// command line. The builder takes no varying input, so each call gives the same bytes and a test
// can compare a file with a fresh call instead of keeping a copy. The tests cover a full round
// trip, the exit statuses, the refusals, and the manual page's agreement with the kinds of change
// in the code.
std::string game() {
    ArchiveBuilder b(3);
    b.headerBytes("release 1");
    // All five scripts hold the same hundred lines, numbered 0 to 99, so they differ in name only.
    for (int i = 1; i <= 5; ++i) {
        std::string text;
        for (int k = 0; k < 100; ++k)
            text += "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd " + std::to_string(k) + "\r\n";
        b.member("SCRIPT0" + std::to_string(i), "TXT", text);
    }
    b.member("BG01", "BMP", std::string(40000, '\x33'));
    b.member("\x95\x5C", "TXT", "a name whose trail byte is a backslash");
    return b.bytes();
}

TEST(PatchCli, TranslationRoundTrip) {
    TempDir tmp;
    writeFile(tmp / "GAME.VCT", game());
    ASSERT_EQ(runCli({"extract", "-q", "GAME.VCT", "-o", "tree"}, tmp.path()).status, 0);
    // Scripts 2, 4 and 5 stay as extracted, which lets the patch listing be checked for what it
    // must leave out.
    for (int i : {1, 3})
        writeFile(tmp / "tree" / ("SCRIPT0" + std::to_string(i) + ".TXT"),
                  "Hello, this is the translation of script " + std::to_string(i) + "\r\n");
    // Packing like the original keeps member order and name fields, so the edited texts are what
    // differs.
    ASSERT_EQ(runCli({"create", "--like", "GAME.VCT", "GAME-EN.VCT", "tree"}, tmp.path()).status,
              0);
    const CliResult made =
        runCli({"patch", "create", "GAME.VCT", "GAME-EN.VCT", "-o", "EN.QMP"}, tmp.path());
    ASSERT_EQ(made.status, 0) << made.err;

    const CliResult info = runCli({"patch", "info", "EN.QMP"}, tmp.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("changes SCRIPT01.TXT"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("needs SCRIPT03.TXT"), std::string::npos) << info.out;
    // An untouched member is neither changed nor needed, so its name must not appear at all.
    EXPECT_EQ(info.out.find("SCRIPT02"), std::string::npos) << info.out;

    fs::create_directory(tmp / "other");
    writeFile(tmp / "other" / "GAME.VCT", game());
    const CliResult applied =
        runCli({"patch", "apply", "EN.QMP", "other/GAME.VCT", "--in-place"}, tmp.path());
    ASSERT_EQ(applied.status, 0) << applied.err;
    const CliResult same = runCli({"diff", "GAME-EN.VCT", "other/GAME.VCT"}, tmp.path());
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");
    // Applying in place keeps the previous archive under .orig. Comparing inside EXPECT_TRUE keeps
    // a failure from printing both archives.
    EXPECT_TRUE(readFile(tmp / "other" / "GAME.VCT.orig") == game());

    // Reversed, the same patch file leads from the translation back to the original, byte for
    // byte.
    const CliResult reverted =
        runCli({"patch", "apply", "-R", "EN.QMP", "other/GAME.VCT", "--in-place", "--no-backup"},
               tmp.path());
    ASSERT_EQ(reverted.status, 0) << reverted.err;
    EXPECT_TRUE(readFile(tmp / "other" / "GAME.VCT") == game());
}

TEST(PatchCli, DiffExitsAsDiffDoes) {
    TempDir tmp;
    writeFile(tmp / "A.VCT", game());
    // "trailing" is 8 bytes after the last member, hence "0 -> 8 bytes" below with no member
    // reported.
    writeFile(tmp / "B.VCT", game() + "trailing");
    const CliResult differ = runCli({"diff", "A.VCT", "B.VCT"}, tmp.path());
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.out, "bytes outside members changed (0 -> 8 bytes)\n");
    const CliResult quiet = runCli({"diff", "-q", "A.VCT", "B.VCT"}, tmp.path());
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "archives A.VCT and B.VCT differ\n");
    const CliResult json = runCli({"diff", "--json", "A.VCT", "B.VCT"}, tmp.path());
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"kind\": \"outside\""), std::string::npos) << json.out;
    EXPECT_EQ(runCli({"diff", "-q", "A.VCT", "A.VCT"}, tmp.path()).status, 0);
    // Status 2 keeps trouble apart from 1, which means only that the archives differ.
    const CliResult trouble = runCli({"diff", "A.VCT", "MISSING.VCT"}, tmp.path());
    EXPECT_EQ(trouble.status, 2);
    EXPECT_EQ(trouble.err, "quillmere-cli: MISSING.VCT: No such file or directory\n");
}

TEST(PatchCli, ApplyNeedsOneWayToWriteAndRefusesAForeignArchive) {
    TempDir tmp;
    writeFile(tmp / "A.VCT", game());
    // Shares one member name with game() but has other text, and its header is not set to "release
    // 1".
    ArchiveBuilder b(3);
    b.member("SCRIPT01", "TXT", "another game");
    writeFile(tmp / "B.VCT", b.bytes());
    writeFile(tmp / "C.VCT", game() + "x");
    // Leaving out -o is a usage error, status 2.
    EXPECT_EQ(runCli({"patch", "create", "A.VCT", "C.VCT"}, tmp.path()).status, 2);
    ASSERT_EQ(runCli({"patch", "create", "B.VCT", "A.VCT", "-o", "FIX.QMP"}, tmp.path()).status, 0);
    // Neither -o nor --in-place says where the result should go.
    EXPECT_EQ(runCli({"patch", "apply", "FIX.QMP", "C.VCT"}, tmp.path()).status, 2);
    // --no-backup is refused together with -o.
    EXPECT_EQ(
        runCli({"patch", "apply", "FIX.QMP", "C.VCT", "-o", "D.VCT", "--no-backup"}, tmp.path())
            .status,
        2);
    // The patch leads from B to A, but C is game() with one byte more, so its header and SCRIPT01
    // are not those of B.
    const CliResult foreign =
        runCli({"patch", "apply", "FIX.QMP", "C.VCT", "-o", "D.VCT"}, tmp.path());
    EXPECT_EQ(foreign.status, 1);
    // Every needed part that differs is named, each on its line.
    EXPECT_EQ(foreign.err,
              "quillmere-cli: header: not the version this patch was made from\n"
              "quillmere-cli: SCRIPT01.TXT: not the version this patch was made from\n");
    // The refusal must come before the output exists under its name.
    EXPECT_FALSE(fs::exists(tmp / "D.VCT"));
    const CliResult notPatch = runCli({"patch", "info", "A.VCT"}, tmp.path());
    EXPECT_EQ(notPatch.status, 1);
    EXPECT_EQ(notPatch.err, "quillmere-cli: A.VCT: not a Quillmere patch\n");
}

TEST(PatchCli, ManPageNamesEveryKindDiffJsonPrints) {
    const std::string page = readFile(QUILLMERE_MANPAGE);
    // The second search starts one character on, or it would find the diff heading again. If no
    // section follows, `to` is npos and substr runs to the end of the page.
    const std::size_t from = page.find("\n.SS diff\n"), to = page.find("\n.SS ", from + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string section = page.substr(from, to - from);
    // Relies on Header being the first enumerator and Outside the last, with no gaps between; a
    // new kind belongs between them to be checked here.
    for (int c = static_cast<int>(Change::Header); c <= static_cast<int>(Change::Outside); ++c) {
        std::string kind;  // as roff spells it: every "-" escaped
        for (const char ch : identifierOf(static_cast<Change>(c)))
            kind += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(section.find(kind), std::string::npos) << kind;
    }
}

}  // namespace
}  // namespace vct::testing
