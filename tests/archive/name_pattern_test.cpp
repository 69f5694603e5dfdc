// Shell wildcards over converted member names.
#include <gtest/gtest.h>

#include "vct/name_pattern.h"

namespace vct {
namespace {

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class Pattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Pattern, MatchesAsTheShellDoesInAnyLetterCase) {
    const PatternCase& c = GetParam();
    // A row fails both when a match is missed and when one is found that the shell would refuse;
    // the message quotes pattern and name because the generated case names hold just an index.
    EXPECT_EQ(NamePattern(c.pattern).matches(c.name), c.matches)
        << "'" << c.pattern << "' against '" << c.name << "'";
}

// Edge cases of the syntax: a star may stand for nothing, so *.BMP takes .BMP, while ? needs one
// character. A ] placed first in brackets belongs to the set, as does a dash placed last; a
// bracket left open, as in [ab, and a backslash at the end stand for themselves. The row of many
// As has no B to find, which makes a matcher that retries its stars go through many splits before
// it can say no.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, Pattern,
    ::testing::Values(
        PatternCase{"BG01.BMP", "BG01.BMP", true}, PatternCase{"BG01.BMP", "BG01.BM", false},
        PatternCase{"BG01.BM", "BG01.BMP", false}, PatternCase{"*.BMP", "BG01.BMP", true},
        PatternCase{"*.BMP", ".BMP", true}, PatternCase{"*.BMP", "BG01.BMPX", false},
        PatternCase{"*", "", true}, PatternCase{"", "", true}, PatternCase{"?", "", false},
        PatternCase{"B*0*1*.*", "BG001.BMP", true},
        PatternCase{"*A*A*A*B", "AAAAAAAAAAAAAAAAAAAA", false},
        PatternCase{"BG0?.BMP", "BG07.BMP", true}, PatternCase{"BG0?.BMP", "BG0.BMP", false},
        PatternCase{"SE[12].WAV", "SE2.WAV", true}, PatternCase{"SE[12].WAV", "SE3.WAV", false},
        PatternCase{"SE[0-9].WAV", "SE7.WAV", true}, PatternCase{"SE[!0-9].WAV", "SE7.WAV", false},
        PatternCase{"SE[^0-9].WAV", "SEx.WAV", true}, PatternCase{"[]x]", "]", true},
        PatternCase{"[a-]", "-", true}, PatternCase{"[ab", "[ab", true},
        PatternCase{"\\*.TXT", "*.TXT", true}, PatternCase{"\\*.TXT", "A.TXT", false},
        PatternCase{"A\\", "A\\", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Case folding only where code page 932 holds both cases; a Japanese character is one `?`.
INSTANTIATE_TEST_SUITE_P(
    LetterCaseAndJapanese, Pattern,
    ::testing::Values(
        PatternCase{"*.bmp", "BG01.BMP", true}, PatternCase{"bg01.BMP", "Bg01.bmp", true},
        PatternCase{"[a-c]*", "BG01.BMP", true}, PatternCase{"[A-C]*", "bg01.bmp", true},
        PatternCase{"[!a-c]*", "BG01.BMP", false}, PatternCase{"ＡＢ.TXT", "ａｂ.txt", true},
        PatternCase{"Ω*", "ω.TXT", true}, PatternCase{"ЁЖ.*", "ёж.DAT", true},
        PatternCase{"Ⅳ.*", "ⅳ.DAT", true}, PatternCase{"?.TXT", "表.TXT", true},
        PatternCase{"??.TXT", "表.TXT", false}, PatternCase{"[表紙]*", "紙.BMP", true},
        PatternCase{"ｱ*", "ｧ.TXT", false},  // kana: no case
        PatternCase{"あ*", "ア.TXT", false},
        PatternCase{"A?B",
                    "A\xFF"
                    "B",
                    true},
        PatternCase{"A\xFF"
                    "B",
                    "A\xFE"
                    "B",
                    false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NameFilter, PicksWhatAnyPatternMatchesAndNamesThePatternsThatMatchedNothing) {
    // The doubled *.BMP must count as matched in both places, or it would turn up in unmatched()
    // although BG01.BMP fits it.
    NameFilter filter({"*.BMP", "se?.wav", "*.BMP", "NONE*"});
    EXPECT_TRUE(filter.picks("BG01.BMP"));
    EXPECT_FALSE(filter.picks("表.TXT"));
    EXPECT_TRUE(filter.picks("SE1.WAV"));
    // Depends on the picks() calls above: BG01.BMP and SE1.WAV took the other patterns off the
    // list, and none of the three names fits NONE*.
    EXPECT_EQ(filter.unmatched(), (std::vector<std::string>{"NONE*"}));
    EXPECT_TRUE(NameFilter({}).empty());
}

}  // namespace
}  // namespace vct
