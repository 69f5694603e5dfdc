/*
 * Checks what checkArchive reports for sound, odd and damaged archives. Bytes from ArchiveBuilder
 * go into a temporary file, because checkArchive takes a path, and show() flattens the report into
 * short strings, so one comparison covers the findings, their members and their order. A table
 * takes the problems mostly one kind at a time; the tests after it cover paths that cannot be read
 * and the order of mixed findings.
 */
#include "vct/check.h"

#include <climits>

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace vct {
namespace {

using testing::ArchiveBuilder;
using testing::TempDir;
using testing::writeFile;
using Shown = std::vector<std::string>;

// "kind #member ~other [from,to)", with only the parts that are set.
Shown show(const CheckReport& report) {
    Shown shown;
    for (const Finding& f : report.findings) {
        std::string s(identifierOf(f));
        if (f.member != NoMember) s += " #" + std::to_string(f.member);
        if (f.other != NoMember) s += " ~" + std::to_string(f.other);
        // The range is printed for this kind alone, so the expectations below pin no range for the
        // others.
        if (f.kind == Problem::Uncovered)
            s += " [" + std::to_string(f.from) + "," + std::to_string(f.to) + ")";
        shown.push_back(s);
    }
    return shown;
}

// A finding does not imply failure, so `fails` stands apart from `expected`: three members named
// A.TXT give two findings and still pass, while bytes outside the archive fail.
struct Case {
    const char* what;
    std::string bytes;
    Shown expected;
    bool fails;
};

ArchiveBuilder withoutTerminator() {
    ArchiveBuilder b;
    // Twenty spaces leave a space at byte 19 of each record, so none of them ends the directory.
    for (std::size_t i = 0; i < MaxEntries; ++i)
        b.rawRecord(std::string(20, ' ') + "TXT" + '\0', 0, 0);
    return b.terminator(std::nullopt);
}

std::vector<Case> cases() {
    const std::int32_t dataAt = 20 + 4 * 32;  // header and three records and the terminator
    // In the sharing case A.TXT takes [148,154), B.TXT [150,152) and C.TXT [153,154): both touch
    // A.TXT but not each other, hence ~0 twice. In the uncovered case the directory ends at 20 + 2
    // * 32 = 84 and the member takes [89,99); its 20 data bytes and "junk" end the file at 108,
    // which leaves a gap on either side.
    return {
        {"clean",
         ArchiveBuilder().member("A", "TXT", "a").member("\x95\x5C", "BMP", "").bytes(),
         {},
         false},
        {"bytes outside",
         ArchiveBuilder()
             .member("PAST", "END", "", 1000, 1)
             .member("BEFORE", "BEG", "", -1, 2)
             .member("WRAPS", "DAT", "", INT32_MAX, INT32_MAX)
             .bytes(),
         {"outside-archive #0", "outside-archive #1", "outside-archive #2"},
         true},
        {"refused names",
         ArchiveBuilder()
             .member("..\\UP", "TXT", "")
             .member("BAD\x81", "TXT", "")
             .rawRecord(std::string("\0", 1) + std::string(19, ' ') + "TXT" + '\0', 0, 0)
             .bytes(),
         {"name-has-separator #0", "name-not-cp932 #1", "name-not-a-file-name #2"},
         true},
        {"same names, the later wins",
         ArchiveBuilder()
             .member("A", "TXT", "1")
             .member("A", "TXT", "2")
             .member("A", "TXT", "3")
             .bytes(),
         {"same-name #1 ~0", "same-name #2 ~1"},
         false},
        {"members sharing bytes",
         ArchiveBuilder()
             .member("A", "TXT", "abcdef")
             .member("B", "TXT", "", dataAt + 2, 2)
             .member("C", "TXT", "", dataAt + 5, 1)
             .bytes(),
         {"overlap #1 ~0", "overlap #2 ~0"},
         false},
        {"a member over the directory",
         ArchiveBuilder().member("DIR", "BIN", "", 0, 40).bytes(),
         {"overlaps-directory #0"},
         false},
        {"directory running to the end of the file",
         ArchiveBuilder().member("A", "TXT", "").terminator(std::nullopt).bytes(),
         {"directory-at-end-of-file"},
         false},
        {"no terminator in the whole table", withoutTerminator().bytes(), {"no-terminator"}, false},
        {"bytes no member covers",
         ArchiveBuilder().member("A", "TXT", "0123456789ABCDEFGHIJ", 84 + 5, 10).bytes() + "junk",
         {"uncovered [84,89)", "uncovered [99,108)"},
         false},
        // Extraction writes an empty file for each: no failure, but not what the size says.
        {"negative sizes",
         ArchiveBuilder()
             .member("NEG", "DAT", "", 10, -7)
             .member("ZERO", "DAT", "", -3, 0)
             .member("MIN", "DAT", "", -1, INT32_MIN)
             .bytes(),
         {"negative-size #0", "negative-size #2"},
         false},
        {"not an archive", "PK\x03\x04", {"not-an-archive"}, true},
    };
}

TEST(Check, ReportsEachProblemOfTheDirectory) {
    for (const Case& c : cases()) {
        TempDir tmp;
        writeFile(tmp / "A.VCT", c.bytes);
        const CheckReport report = checkArchive(tmp / "A.VCT");
        EXPECT_EQ(show(report), c.expected) << c.what;
        EXPECT_EQ(report.fails(), c.fails) << c.what;
        // Here a text need only exist for each finding; the last test pins the wording of one.
        for (const Finding& f : report.findings) EXPECT_NE(describe(f, report), "") << c.what;
    }
}

TEST(Check, AnArchiveThatCannotBeReadFails) {
    TempDir tmp;
    // One path does not exist and the other is a directory; both must come back as a finding in
    // the report.
    for (const auto& path : {(tmp / "NONE.VCT").string(), tmp.path().string()}) {
        const CheckReport report = checkArchive(path);
        EXPECT_EQ(show(report), Shown{"unreadable"}) << path;
        EXPECT_TRUE(report.fails());
    }
}

TEST(Check, FindingsFollowTheDirectoryOrderThenTheArchivesOwn) {
    TempDir tmp;
    const std::string bytes = ArchiveBuilder()
                                  .member("A", "TXT", "", 1000, 1)
                                  .member("A", "TXT", "x", 0, 1)
                                  .terminator(std::nullopt)
                                  .bytes();
    // With the data byte "x" these 14 make 15 bytes after the two records, too few for a third
    // record of 32, so the directory still ends with the file.
    writeFile(tmp / "A.VCT", bytes + "trailing bytes");
    const CheckReport report = checkArchive(tmp / "A.VCT");
    // The outer parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(show(report), (Shown{"outside-archive #0", "same-name #1 ~0", "overlaps-directory #1",
                                   "directory-at-end-of-file", "uncovered [84,99)"}));
    // The text counts members from 1, while Finding::member counts from 0.
    EXPECT_EQ(describe(report.findings[0], report),
              "member 1 A.TXT: its 1 byte at offset 1000 lie outside the archive of " +
                  std::to_string(bytes.size() + 14) + " bytes");
}

}  // namespace
}  // namespace vct
