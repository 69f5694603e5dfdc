/*
 * Tests the parsing of an archive held in memory, from its leading bytes to the names of its
 * members. recognise() picks the kind, the kind picks the header length, and parseDirectory()
 * reads 32-byte records from there until a terminator, the end of the file or the limit of the
 * table. The tests pin each of these steps, then how memberName() turns the fixed-width name field
 * into a file name.
 */
#include "vct/directory.h"

#include <gtest/gtest.h>

#include "support/archive_builder.h"

namespace vct {
namespace {

using testing::ArchiveBuilder;

// The span only refers to the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Parses an archive the way the reader does: recognise, then the directory after byte 4.
Directory parse(const std::string& archive) {
    const auto kind = recognise(bytesOf(archive));
    EXPECT_TRUE(kind.has_value());
    // EXPECT_TRUE does not stop the function, so value_or(0) keeps the index valid when no kind
    // was found. The archive must hold at least SignatureLength bytes, as subspan() requires.
    return parseDirectory(bytesOf(archive).subspan(SignatureLength), HeaderSizes[kind.value_or(0)]);
}

TEST(Recognise, EachKindGivesItsHeaderLength) {
    const std::size_t expected[] = {20, 8, 8, 41, 50};
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        const std::string archive = ArchiveBuilder(kind).member("A", "BIN", "xyz").bytes();
        ASSERT_EQ(recognise(bytesOf(archive)), kind);
        const Directory dir = parse(archive);
        // ASSERT, because entries[0] is read below.
        ASSERT_EQ(dir.entries.size(), 1u) << "kind " << kind;
        EXPECT_EQ(dir.directoryOffset, expected[kind]);
        // The data follows the directory's two records, so its offset proves the header length.
        EXPECT_EQ(dir.entries[0].offset, static_cast<std::int32_t>(expected[kind] + 64));
        EXPECT_EQ(dir.entries[0].size, 3);
    }
}

TEST(Recognise, RejectsOtherBytes) {
    // The explicit lengths matter: without them a string would stop at its first NUL, and the
    // first entry would be empty.
    const std::vector<std::string> rejected = {
        {"\x00\x6F\x43\x05", 4},  // row 0 read the other way round
        {"\x42\x01\x00\x00", 4},  // row 1 with its first two bytes swapped
        {"\x05\x43\x6F", 3},      // too short
        {},
        {"PK\x03\x04", 4},
    };
    for (const auto& bytes : rejected) EXPECT_FALSE(recognise(bytesOf(bytes)).has_value());
}

struct EndCase {
    const char* what;
    std::string archive;
    std::size_t members;
    DirectoryEnd end;
};

// The file starts with a 20-byte header and three records, so the terminator record ends at 20 + 3
// * 32 = 116; cutShort() relies on this layout.
std::string withTerminator(std::uint8_t mark) {
    return ArchiveBuilder()
        .member("A", "TXT", "a")
        .member("B", "TXT", "b")
        .terminator(mark)
        .bytes();
}

std::string fullBaseNameFirst() {
    // A 20-byte base name has no space at byte 19, so it ends the directory itself.
    return ArchiveBuilder()
        .member("A", "TXT", "a")
        .member("ABCDEFGHIJKLMNOPQRST", "TXT", "t")
        .member("C", "TXT", "c")
        .bytes();
}

// No data follows the records, so the file ends exactly where the last one does. With 8192 records
// the end of the file and the limit of the table coincide, and the limit must win: NoTerminator
// and no entries. One record fewer gives EndOfFile and keeps all 8191.
std::string noTerminatorAt(std::size_t records) {
    ArchiveBuilder b(1);
    for (std::size_t i = 0; i < records; ++i)
        b.rawRecord(std::string(20, ' ') + "BIN" + '\0', 0, 0);
    return b.terminator(std::nullopt).bytes();
}

// `keep` counts from the start of the file, header included: 20 + 32 + 31 = 83 leaves one whole
// record and 31 bytes of the second, which must not become an entry.
std::string cutShort(std::size_t keep) {
    return withTerminator('Z').substr(0, keep);
}

TEST(Directory, EndsWhereItShould) {
    const std::vector<EndCase> cases = {
        {"letter terminator", withTerminator('Z'), 2, DirectoryEnd::Terminator},
        {"NUL terminator", withTerminator(0), 2, DirectoryEnd::Terminator},
        {"first record terminates", ArchiveBuilder().bytes(), 0, DirectoryEnd::Terminator},
        {"20-byte base name", fullBaseNameFirst(), 1, DirectoryEnd::Terminator},
        {"8192 records, none terminates", noTerminatorAt(MaxEntries), 0,
         DirectoryEnd::NoTerminator},
        {"8191 members, then the end", noTerminatorAt(MaxMembers), MaxMembers,
         DirectoryEnd::EndOfFile},
        {"file ends inside the second record", cutShort(20 + 32 + 31), 1, DirectoryEnd::EndOfFile},
        {"file ends inside the header", cutShort(10), 0, DirectoryEnd::EndOfFile},
        {"file is only the leading bytes", cutShort(4), 0, DirectoryEnd::EndOfFile},
    };
    for (const auto& c : cases) {
        const Directory dir = parse(c.archive);
        EXPECT_EQ(dir.entries.size(), c.members) << c.what;
        EXPECT_EQ(dir.end, c.end) << c.what;
    }
}

// The parser hands both fields on as stored. For BIG.BIN, offset plus size is 4294967279, beyond a
// signed 32-bit integer, so code that adds them needs a wider type.
TEST(Directory, OffsetAndSizeAreSignedAndUnexamined) {
    const std::string archive = ArchiveBuilder()
                                    .member("NEG", "BIN", "", -5, -1)
                                    .member("BIG", "BIN", "", 0x7FFFFFF0, 0x7FFFFFFF)
                                    .bytes();
    const Directory dir = parse(archive);
    ASSERT_EQ(dir.entries.size(), 2u);
    EXPECT_EQ(dir.entries[0].offset, -5);
    EXPECT_EQ(dir.entries[0].size, -1);
    EXPECT_EQ(dir.entries[1].offset, 0x7FFFFFF0);
    EXPECT_EQ(dir.entries[1].size, 0x7FFFFFFF);
}

struct NameCase {
    std::string base;  // 20 bytes
    std::string ext;   // 3 bytes
    std::string name;
};

// The copies take their lengths from the strings, so `base` must be exactly BaseNameLength bytes:
// a shorter one leaves a gap before the extension, and the end of a longer one is overwritten by
// it.
DirEntry entryOf(const std::string& base, const std::string& ext) {
    DirEntry e;
    std::copy(base.begin(), base.end(), e.name.begin());
    std::copy(ext.begin(), ext.end(), e.name.begin() + BaseNameLength);
    return e;
}

// resize() would also cut a longer name down to 20 bytes.
std::string padded(std::string s) {
    s.resize(BaseNameLength, ' ');
    return s;
}

// Only the spaces that end the base name are dropped; leading and inner ones stay, as do those of
// the extension. A NUL cuts the joined name, not just its own part: "ABC\0" and "TXT" give "ABC"
// with no dot or extension, while "T\0T" gives "ABC.T". Nineteen characters are the longest base
// name here, since byte 19 must stay a space.
TEST(MemberName, FollowsTheNamingRule) {
    const std::vector<NameCase> cases = {
        {padded("BG01"), "BMP", "BG01.BMP"},
        {padded("AB CD"), "TXT", "AB CD.TXT"},
        {padded(""), "WAV", ".WAV"},
        {padded("SE1"), "TX ", "SE1.TX "},
        {padded(std::string("ABC\0", 4)), "TXT", "ABC"},
        {padded("ABC"), std::string("T\0T", 3), "ABC.T"},
        {padded("\x95\x5C"), "BMP", "\x95\x5C.BMP"},  // 表: its second byte is 0x5C
        {padded(" LEAD"), "BIN", " LEAD.BIN"},
        {padded("ABCDEFGHIJKLMNOPQRS"), "BIN", "ABCDEFGHIJKLMNOPQRS.BIN"},
    };
    for (const auto& c : cases) EXPECT_EQ(memberName(entryOf(c.base, c.ext)), c.name) << c.name;
}

}  // namespace
}  // namespace vct
