// Names, code page 932 and the proposed output directory: the byte rules behind every path.
#include <errno.h>

#include <gtest/gtest.h>

#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/messages.h"
#include "vct/names.h"
#include "vct/output_dir.h"
#include "vct/problem.h"
#include "vct/vct_format.h"

namespace vct {
namespace {

TEST(Cp932, MapsAsWindowsDoes) {
    EXPECT_EQ(cp932::toUtf8("\x81\x60"), "\uFF5E");  // wave dash as Windows maps it
    EXPECT_EQ(cp932::toUtf8("\x87\x40"), "\u2460");  // NEC special row, missing from Shift_JIS
    EXPECT_EQ(cp932::toUtf8("\x95\x5C"), "表");
    EXPECT_EQ(cp932::toUtf8("\xB1\xDD"), "ｱﾝ");  // half-width katakana
    EXPECT_EQ(cp932::toUtf8("A\\~"), "A\\~");
    EXPECT_EQ(cp932::toUtf8(""), "");
}

// glibc lacks these five; Windows maps them, so names holding them extract and pack again.
TEST(Cp932, MapsTheSingleBytesOnlyWindowsHasBothWays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x80", "\u0080"}, {"\xA0", "\uF8F0"}, {"\xFD", "\uF8F1"},
        {"\xFE", "\uF8F2"}, {"\xFF", "\uF8F3"}, {"A\xFF\x95\x5C\x80Z", "A\uF8F3表\u0080Z"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(cp932::toUtf8(bytes), text) << bytes;
        EXPECT_EQ(cp932::toUtf8Lossy(bytes), text) << bytes;
        EXPECT_EQ(cp932::fromUtf8(text), bytes) << bytes;
    }
    EXPECT_FALSE(cp932::fromUtf8("\uF8F4").has_value());  // the private-use area goes no further
    EXPECT_FALSE(cp932::fromUtf8("\u0081").has_value());
}

TEST(Cp932, RejectsWhatIsNotCodePage932) {
    for (const std::string bad : {"\x81", "AB\x81", "\x81\x20", "\x81\x7F", "\xFC\xFD"})
        EXPECT_FALSE(cp932::toUtf8(bad).has_value()) << bad;
    EXPECT_FALSE(cp932::fromUtf8("😀").has_value());
    EXPECT_FALSE(cp932::fromUtf8("\xC3").has_value());  // not UTF-8
    EXPECT_FALSE(cp932::fromUtf8("¥").has_value());     // iconv would give 0x5C, a backslash
}

TEST(Cp932, LossyShowsEveryValidCharacter) {
    EXPECT_EQ(cp932::toUtf8Lossy("A\x81 B\x95\x5C\x81"), "A\uFFFD B表\uFFFD");
    EXPECT_EQ(cp932::toUtf8Lossy(std::string(300, 'x') + "\x81"), std::string(300, 'x') + "\uFFFD");
}

TEST(Cp932, EveryAsciiByteIsItself) {
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
    EXPECT_EQ(cp932::toUtf8(ascii), ascii);
    EXPECT_EQ(cp932::toUtf8(ascii + "\x95\x5C"), ascii + "表");  // the same through iconv
    EXPECT_EQ(cp932::fromUtf8(ascii), ascii);
}

TEST(Cp932, RoundTripsKanaAndKanji) {
    const std::string text = "胸チュンのVCTファイルｶﾅ①～";
    const auto bytes = cp932::fromUtf8(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(cp932::toUtf8(*bytes), text);
}

TEST(CheckName, RefusesWhatCannotBeAFileOfItsOwn) {
    const std::vector<std::pair<std::string, NameProblem>> cases = {
        {"BG01.BMP", NameProblem::None},
        {"\x95\x5C.BMP", NameProblem::None},  // 0x5C as a trail byte is part of 表
        {"A\\B.BMP", NameProblem::HasSeparator},
        {"A/B.BMP", NameProblem::HasSeparator},
        {"C:.BMP", NameProblem::HasSeparator},
        {"\x5C.BMP", NameProblem::HasSeparator},
        {"\x80\xA0\xFD.BMP", NameProblem::None},  // single bytes glibc lacks
        {"\x81\x7F.BMP", NameProblem::NotCp932},  // a lead byte with a trail byte it cannot have
        {"AB\x81", NameProblem::NotCp932},        // a lead byte with no trail byte
        {"", NameProblem::NotAFileName},
        {".", NameProblem::NotAFileName},
        {"..", NameProblem::NotAFileName},
        {"...", NameProblem::None},
    };
    for (const auto& [name, problem] : cases) {
        const CheckedName checked = checkName(name);
        EXPECT_EQ(checked.problem, problem) << name;
        if (problem == NameProblem::None) {
            EXPECT_EQ(checked.fileName, cp932::toUtf8(name).value());
        }
    }
}

TEST(ProposedOutputDir, PosixPaths) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/games/data/BG.VCT", "/games/data/BG"},
        {"/vct/VOICE.PACK.VCT", "/vct/VOICE.PACK"},
        {"/vct/.VCT", "/vct/"},
        {"/vct/NOEXT", "/vct/NOEXT"},
        {"BG.VCT", "BG"},
        {"a.dir/BG", "a.dir/BG"},
        {"/data/表/BG.VCT", "/data/表/BG"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(proposedOutputDir(in, PathSyntax::Posix), out) << in;
}

TEST(ProposedOutputDir, WindowsPaths) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"D:\\GAME\\DATA\\BG.VCT", "D:\\GAME\\DATA\\BG"},
        {"C:\\VCT\\VOICE.PACK.VCT", "C:\\VCT\\VOICE.PACK"},
        {"D:\\DATA\\\x95\x5C\\BG.VCT", "D:\\DATA\\\x95\x5C\\BG"},
        {"\\\\server\\share\\BG.VCT", "\\\\server\\share\\BG"},
        {"D:\\GAME\\.VCT", "D:\\GAME\\"},
        {"D:\\GAME\\NOEXT", "D:\\GAME\\NOEXT"},
        {"D:/GAME/BG.VCT", "D:/GAME/BG"},
        {"D:BG.VCT", "D:BG"},
        {"D:\\A.B\\C", "D:\\A.B\\C"},          // a dot in a directory is no extension
        {"D:\\\x95\x5C.VCT", "D:\\\x95\x5C"},  // 表 then the extension
        {"D:\\X\x81\x2E"
         "B.VCT",
         "D:\\X\x81\x2E"
         "B"},                 // a lead byte swallows the dot after it
        {"BG:X.VCT", "BG:X"},  // a colon past byte 2 is a character
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(proposedOutputDir(in, PathSyntax::Windows), out) << in;
}

// Each of the five boxes, from where the run was and why; a member's bytes that cannot be read
// say "cannot read" as the archive does, anything else of a member "cannot write".
TEST(MessageText, TheBoxFollowsTheStageAndTheProblem) {
    constexpr std::string_view Read = "ファイルが読めません", Write = "ファイルが書けないよ",
                               NotVct = "胸チュンのVCTファイルじゃなさそうよ。",
                               Create = "ディレクトリをつくっちゃうよ";
    using enum Problem;
    const struct {
        Stage stage;
        Problem problem;
        std::string_view box;
        bool readsFailed;
    } cases[] = {
        {Stage::Open, ReadFailed, Read, true},
        {Stage::Open, NotRegularArchive, Read, true},
        {Stage::Read, ReadFailed, Read, true},
        {Stage::Read, NotAnArchive, NotVct, false},
        {Stage::CreateDirectory, None, Create, false},
        {Stage::CreateDirectory, WriteFailed,
         "ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?", false},
        {Stage::CreateDirectory, DanglingLink,
         "ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?", false},
        {Stage::WriteMember, ReadFailed, Read, true},
        {Stage::WriteMember, ShortRead, Read, true},
        {Stage::WriteMember, OutsideArchive, Read, true},
        {Stage::WriteMember, WriteFailed, Write, false},
        {Stage::WriteMember, RefusedName, Write, false},
    };
    for (const auto& c : cases) {
        const Message m{c.stage, c.problem};
        EXPECT_EQ(messageText(m).text, c.box) << int(c.stage) << " " << identifierOf(c.problem);
        EXPECT_EQ(readsFailed(m), c.readsFailed) << int(c.stage) << " " << identifierOf(c.problem);
    }
}

// A front end may word the system's reason itself; the core's other reasons stay the core's.
TEST(ReasonOf, TakesTheSystemsReasonFromTheFrontEnd) {
    const auto shout = [](int error) { return "errno " + std::to_string(error); };
    EXPECT_EQ(reasonOf({Stage::WriteMember, Problem::WriteFailed, ENOSPC}, nullptr, shout),
              "errno " + std::to_string(ENOSPC));
    EXPECT_EQ(reasonOf({Stage::WriteMember, Problem::WriteFailed, ENOSPC}), errorText(ENOSPC));
    EXPECT_EQ(reasonOf({Stage::Read, Problem::NotAnArchive}, nullptr, shout),
              textOf(Problem::NotAnArchive));
}

// Each way a message can go has its wording, which names what it needs of the parts; one left
// empty tells the reason alone.
TEST(SentenceOf, PicksTheWordingAndFillsItsBlanks) {
    const MessageWording wording{
        .notAnArchive = "not an archive: %2 (%3)",
        .cannotReadArchive = "archive %4 unread: %3",
        .cannotReadMember = "member %1 of %4 unread: %3",
        .memberBytesLost = "member %1 lost: %3",
        .creatingDirectory = "creating %5",
        .cannotCreateDirectory = "cannot create %2: %3",
        .directoryIsALinkToNothing = "%2 leads nowhere",
        .refusedName = "%1 refused: %3",
    };
    const MessageParts parts{.member = "M.DAT", .reason = "why", .archive = "A.VCT", .outDir = "A"};
    using enum Problem;
    const struct {
        Stage stage;
        Problem problem;
        const char* member;
        const char* said;
    } cases[] = {
        {Stage::Read, NotAnArchive, "", "not an archive: p (why)"},
        {Stage::Open, ReadFailed, "", "archive A.VCT unread: why"},
        {Stage::Read, ReadFailed, "", "archive A.VCT unread: why"},
        {Stage::WriteMember, ReadFailed, "M.DAT", "member M.DAT of A.VCT unread: why"},
        {Stage::WriteMember, ReadFailed, "", "archive A.VCT unread: why"},
        {Stage::WriteMember, OutsideArchive, "M.DAT", "member M.DAT lost: why"},
        {Stage::WriteMember, ShortRead, "M.DAT", "member M.DAT lost: why"},
        {Stage::CreateDirectory, None, "", "creating A"},
        {Stage::CreateDirectory, WriteFailed, "", "cannot create p: why"},
        {Stage::CreateDirectory, DanglingLink, "", "p leads nowhere"},
        {Stage::WriteMember, RefusedName, "M.DAT", "M.DAT refused: why"},
        {Stage::WriteMember, WriteFailed, "M.DAT", "why"},
    };
    for (const auto& c : cases) {
        Message m{c.stage, c.problem, 0, "p", c.member};
        EXPECT_EQ(sentenceOf(m, wording, parts), c.said)
            << int(c.stage) << " " << identifierOf(c.problem);
    }
}

TEST(ProgressText, PadsToThreeDigitsButNeverCuts) {
    EXPECT_EQ(progressText(1, 120), " 001 / 120");
    EXPECT_EQ(progressText(7, 120), " 007 / 120");
    EXPECT_EQ(progressText(0, 0), " 000 / 000");
    EXPECT_EQ(progressText(1000, 8191), " 1000 / 8191");
}

// Translations may put the arguments in another order; a % that names no argument stays.
TEST(Fill, PutsArgumentsWhereTheirNumbersStand) {
    EXPECT_EQ(fill("%2 at %1", {"a", "b"}), "b at a");
    EXPECT_EQ(fill("%3 of 100% %1%", {"x"}), "%3 of 100% x%");
    EXPECT_EQ(fill("more than %1 members", {std::to_string(MaxMembers)}), "more than 8191 members");
}

}  // namespace
}  // namespace vct
