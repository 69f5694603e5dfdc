// Comparing archives and patching them: every kind of edit made, applied and reverted gives back
// both archives byte for byte, and a patch that does not fit is refused before anything is
// written.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

#include "patch_codec.h"
#include "patch_format.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/compare.h"
#include "vct/patch.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

// The mt19937 sequence is fixed by the C++ standard, so the same n and seed give the same bytes on
// every call. The tests rely on this: releaseMembers() is called again wherever a fresh copy is
// wanted, and the copies must be equal.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() % 64);  // compressible, as pictures are
    return s;
}

// Makes 200 lines ending in CR LF, each with its own number: i = 1 gives 1000 to 1199, i = 2 gives
// 2000 to 2199. Two scripts with the same i and another `line` thus differ on every line but keep
// the numbers.
std::string script(int i, std::string_view line) {
    std::string s;
    for (int k = 0; k < 200; ++k)
        s += std::string(line) + " " + std::to_string(i * 1000 + k) + "\r\n";
    return s;
}

struct Member {
    std::string stem, ext, data;
};

// The tests pick members by position: 0 and 1 are the scripts, 2 is the picture, 3 is the sound.
// Changing the order here changes what each edit does.
std::vector<Member> releaseMembers() {
    // The space before "first" also ends the hex escape: f is a hex digit, and directly after \xa2
    // it would be read as part of the escape.
    return {{"SCRIPT01", "TXT", script(1, "\x82\xa0\x82\xa2 first")},
            {"SCRIPT02", "TXT", script(2, "\x82\xa4 second")},
            {"BG01", "BMP", randomBytes(200000, 1)},
            {"SE1", "WAV", randomBytes(5000, 2)}};
}

// Gives back the builder rather than the bytes, so that a caller can still add a member or a raw
// record, or ask for the header length, before calling bytes().
ArchiveBuilder builderOf(const std::vector<Member>& members, std::string_view header = "HEAD") {
    ArchiveBuilder b;
    b.headerBytes(header);
    for (const Member& m : members) b.member(m.stem, m.ext, m.data);
    return b;
}

ArchiveBuilder release(std::string_view header = "HEAD") {
    return builderOf(releaseMembers(), header);
}

// The release with `edit` made to its members.
template <typename F>
std::string edited(F edit) {
    // Each call edits its own copy, so no edit is seen by another case.
    std::vector<Member> members = releaseMembers();
    edit(members);
    return builderOf(members).bytes();
}

// An empty result means that compare() found no difference. The reads are checked with EXPECT,
// since the ASSERT macros return without a value and cannot be used in a function that returns
// one.
std::vector<std::string> kindsOf(const fs::path& older, const fs::path& newer) {
    ArchiveImage a, b;
    EXPECT_EQ(readImage(older, a).problem, Problem::None);
    EXPECT_EQ(readImage(newer, b).problem, Problem::None);
    std::vector<std::string> kinds;
    for (const Difference& d : compare(a, b)) kinds.emplace_back(identifierOf(d.kind));
    return kinds;
}

// One case of the round trip: two whole archives and the difference kinds expected between them.
struct Edit {
    const char* what;
    std::string older, newer;
    std::vector<std::string> kinds;  // what diff says, in its order
};
// GoogleTest finds this by the namespace of its argument, so it must stay beside Edit. Without it
// a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const Edit& e, std::ostream* os) {
    *os << e.what;
}

// Overwrites one byte of a directory record, counted from zero: record 1, byte 23 is the last byte
// of the second record's 24-byte name field. The place is worked out from release()'s header
// length, so the archive must have a header of that same length.
std::string withField(std::string archive, std::size_t record, std::size_t byte, char value) {
    archive[release().headerLength() + record * DirEntrySize + byte] = value;
    return archive;
}

std::vector<Edit> edits() {
    using Ms = std::vector<Member>;
    const std::string old = release().bytes();
    // A record whose bytes lie past the end of the file, in both.
    const std::string gone("GONE                TXT\0", 24);
    ArchiveBuilder outsideOld = release();
    // 1 << 30 is 1 GiB, while the whole archive is only some hundred thousand bytes, so the record
    // points far past the end. The length 24 given for the name keeps its closing zero byte, which
    // would otherwise be dropped as the literal's end.
    outsideOld.rawRecord(gone, 1 << 30, 100);
    std::vector<Member> translated = releaseMembers();
    translated[0].data = script(1, "translated");
    ArchiveBuilder outsideNew = builderOf(translated);
    // The same stray record as in the older archive, so that the script is the only difference and
    // the patch has to carry along a record whose bytes cannot be read.
    outsideNew.rawRecord(gone, 1 << 30, 100);
    return {
        {"change",
         old,
         edited([](Ms& m) { m[0].data = script(1, "translated, and longer"); }),
         {"changed"}},
        {"add",
         old,
         edited([](Ms& m) {
             m.push_back({"NEW", "TXT", "a new script"});
         }),
         {"added"}},
        {"remove", old, edited([](Ms& m) { m.pop_back(); }), {"removed"}},
        {"rename", old, edited([](Ms& m) { m[3].stem = "SE2"; }), {"renamed"}},
        {"reorder", old, edited([](Ms& m) { std::swap(m[1], m[2]); }), {"moved"}},
        {"header", old, release("HEAX").bytes(), {"header"}},
        {"a name used twice",
         old,
         edited([](Ms& m) {
             // Put last under a name that the first member already has, with other text, so that
             // the comparison and the patch both have to tell two members of one name apart.
             m.push_back({"SCRIPT01", "TXT", script(1, "translated")});
         }),
         {"added", "changed", "moved"}},  // the later one is what extraction leaves
        {"bytes outside members", old, old + "trailing bytes of no member", {"outside"}},
        {"the name field's uninterpreted byte", old, withField(old, 1, 23, 'x'), {"name-field"}},
        {"a member outside the archive in OLD",
         outsideOld.bytes(),
         outsideNew.bytes(),
         {"changed"}},
    };
}

class PatchRoundTrip : public ::testing::TestWithParam<Edit> {};

// Checks first that the pair differs in just the way the case says, then makes the patch twice,
// once reversible and once forward-only, and takes the older archive to the newer one and back.
TEST_P(PatchRoundTrip, ApplyThenRevertGivesBothArchivesBackByteForByte) {
    const Edit& e = GetParam();
    TempDir tmp;
    writeFile(tmp / "OLD.VCT", e.older);
    writeFile(tmp / "NEW.VCT", e.newer);
    EXPECT_EQ(kindsOf(tmp / "OLD.VCT", tmp / "NEW.VCT"), e.kinds);
    // An archive compared with itself shows no difference, even with a repeated name, trailing
    // bytes or a record that points outside it.
    EXPECT_TRUE(kindsOf(tmp / "NEW.VCT", tmp / "NEW.VCT").empty());
    for (const bool reversible : {true, false}) {
        // FIX.QMP is not removed between the passes, so the second pass writes over the first
        // one's patch.
        ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", reversible), "");
        ApplyOptions forward;
        forward.output = tmp / "OUT.VCT";
        const ApplyResult applied = applyPatch(tmp / "FIX.QMP", tmp / "OLD.VCT", forward);
        // The streamed part is evaluated only when the assertion fails, so front() is not called
        // on the empty list of a success.
        ASSERT_TRUE(applied.ok()) << applied.problems.front();
        EXPECT_TRUE(applied.exact);
        // Compared inside EXPECT_TRUE, here and below, so that a failure does not print two
        // archives of some hundred thousand bytes.
        EXPECT_TRUE(readFile(tmp / "OUT.VCT") == e.newer);
        ApplyOptions back;
        back.reverse = true;
        back.output = tmp / "BACK.VCT";
        // Starts from OUT.VCT, the file just made, and not from NEW.VCT, so the way back depends
        // on the way there.
        const ApplyResult reverted = applyPatch(tmp / "FIX.QMP", tmp / "OUT.VCT", back);
        if (reversible) {
            ASSERT_TRUE(reverted.ok()) << reverted.problems.front();
            EXPECT_TRUE(readFile(tmp / "BACK.VCT") == e.older);
        } else {
            EXPECT_EQ(
                reverted.problems,
                std::vector<std::string>{"patch: made with --forward-only, it cannot be reverted"});
        }
        fs::remove(tmp / "OUT.VCT");
        // In the forward-only pass there is no BACK.VCT; fs::remove then returns false and does
        // not throw.
        fs::remove(tmp / "BACK.VCT");
    }
    // The full listing also catches any working file left behind by creating, applying, reverting
    // or refusing.
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"FIX.QMP", "NEW.VCT", "OLD.VCT"}));
}

INSTANTIATE_TEST_SUITE_P(Edits, PatchRoundTrip, ::testing::ValuesIn(edits()));

// The same translation made on release 1 applies to release 2, which has another picture and a
// member release 1 lacks: those are kept where they were.
TEST(Patch, AppliesToAnotherReleaseWhoseNeededMembersMatch) {
    TempDir tmp;
    std::vector<Member> one = releaseMembers(), two = releaseMembers();
    // Must come before the insertion below, which moves the picture from index 2 to index 3.
    two[2].data = randomBytes(180000, 9);
    // Release two is now SCRIPT01, EXTRA, SCRIPT02, BG01, SE1.
    two.insert(two.begin() + 1, {"EXTRA", "DAT", "only in release two"});
    // Built from release one alone, so the patch knows nothing of EXTRA or of the other picture.
    // Its members end up as SCRIPT01, SCRIPT2B, BG01, SE1, NEW.
    std::vector<Member> translated = one;
    translated[0].data = script(1, "translated");
    translated[1].stem = "SCRIPT2B";  // renamed
    translated.push_back({"NEW", "TXT", "added"});
    writeFile(tmp / "ONE.VCT", builderOf(one).bytes());
    writeFile(tmp / "ONE-JA.VCT", builderOf(translated).bytes());
    writeFile(tmp / "TWO.VCT", builderOf(two).bytes());
    ASSERT_EQ(createPatch(tmp / "ONE.VCT", tmp / "ONE-JA.VCT", tmp / "FIX.QMP", true), "");
    ApplyOptions o;
    o.output = tmp / "TWO-JA.VCT";
    const ApplyResult r = applyPatch(tmp / "FIX.QMP", tmp / "TWO.VCT", o);
    ASSERT_TRUE(r.ok()) << r.problems.front();
    // Release two is not the archive the patch was made from, so the result cannot be the one the
    // patch states, and `exact` says so.
    EXPECT_FALSE(r.exact);
    // Release two's extra member after the one before it, and its own picture, kept.
    const std::vector<Member> expected{translated[0], two[1],
                                       translated[1], {"BG01", "BMP", two[3].data},
                                       translated[3], translated[4]};
    // Laid out afresh (its own terminating record): the same header, members and order.
    writeFile(tmp / "EXPECTED.VCT", builderOf(expected).bytes());
    // The order expected is SCRIPT01, EXTRA, SCRIPT2B, BG01, SE1, NEW. The archives are compared
    // by their differences and not byte by byte, because the layout may differ.
    EXPECT_TRUE(kindsOf(tmp / "EXPECTED.VCT", tmp / "TWO-JA.VCT").empty());
    // And back: release two as it was, in the layout the writer gives.
    o.reverse = true;
    // The options are used again, so the output has to be renamed as well; otherwise it would
    // still name TWO-JA.VCT, which is the input of this step.
    o.output = tmp / "TWO-BACK.VCT";
    const ApplyResult back = applyPatch(tmp / "FIX.QMP", tmp / "TWO-JA.VCT", o);
    ASSERT_TRUE(back.ok()) << back.problems.front();
    EXPECT_TRUE(kindsOf(tmp / "TWO.VCT", tmp / "TWO-BACK.VCT").empty());
}

// The patch changes both scripts, so it needs both in their old form. The other archive has a
// different SCRIPT01 and no SCRIPT02, and both must be reported in one go instead of stopping at
// the first.
TEST(Patch, NamesEveryNeededMemberThatDoesNotMatchAndWritesNothing) {
    TempDir tmp;
    std::vector<Member> other = releaseMembers(), translated = releaseMembers();
    translated[0].data = script(1, "translated");
    translated[1].data = script(2, "translated");
    other[0].data = script(1, "another version");
    other.erase(other.begin() + 1);
    writeFile(tmp / "OLD.VCT", release().bytes());
    writeFile(tmp / "NEW.VCT", builderOf(translated).bytes());
    writeFile(tmp / "OTHER.VCT", builderOf(other).bytes());
    ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
    const std::string before = readFile(tmp / "OTHER.VCT");
    ApplyOptions o;
    // In place, the input is also the file that would be written, so a refusal that came too late
    // would show in its bytes or as a backup in the listing.
    o.inPlace = true;
    const ApplyResult r = applyPatch(tmp / "FIX.QMP", tmp / "OTHER.VCT", o);
    EXPECT_EQ(r.problems,
              (std::vector<std::string>{"SCRIPT01.TXT: not the version this patch was made from",
                                        "SCRIPT02.TXT: not in " + (tmp / "OTHER.VCT").string()}));
    EXPECT_TRUE(readFile(tmp / "OTHER.VCT") == before);
    EXPECT_EQ(namesIn(tmp.path()),
              (std::vector<std::string>{"FIX.QMP", "NEW.VCT", "OLD.VCT", "OTHER.VCT"}));
}

// An archive with the directory of the one the patch was made from, byte for byte, but other
// bytes in a member: written at first as if it were that archive, it is then patched as what it
// is, or refused by name, and nothing of the first writing is left.
TEST(Patch, ASameLookingArchiveIsPatchedOrRefusedAsWhatItIs) {
    struct Case {
        const char* what;
        std::size_t member;  // whose bytes differ, at the same length
        bool applies;
    };
    for (const Case& c : {Case{"a member the patch keeps", 2, true},
                          Case{"a member the patch changes", 0, false}}) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::vector<Member> translated = releaseMembers(), other = releaseMembers();
        // The new line text has 29 bytes where the old has 10, so over 200 lines the script grows
        // by 3800 bytes and the members after it move.
        translated[0].data = script(1, "translated, at another length");
        // Flips one bit and keeps the length, so sizes and offsets in the directory stay those of
        // OLD.VCT and only the member's bytes tell the two apart.
        other[c.member].data[10] ^= 1;
        writeFile(tmp / "OLD.VCT", release().bytes());
        writeFile(tmp / "NEW.VCT", builderOf(translated).bytes());
        writeFile(tmp / "OTHER.VCT", builderOf(other).bytes());
        ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
        ApplyOptions o;
        o.output = tmp / "OUT.VCT";
        const ApplyResult r = applyPatch(tmp / "FIX.QMP", tmp / "OTHER.VCT", o);
        if (c.applies) {
            ASSERT_TRUE(r.ok()) << r.problems.front();
            EXPECT_FALSE(r.exact);
            std::vector<Member> expected = translated;
            // A member that the patch only keeps must come from the archive being patched, with
            // its flipped bit, and not be what OLD.VCT held.
            expected[c.member] = other[c.member];
            writeFile(tmp / "EXPECTED.VCT", builderOf(expected).bytes());
            EXPECT_TRUE(kindsOf(tmp / "EXPECTED.VCT", tmp / "OUT.VCT").empty());
        } else {
            EXPECT_EQ(r.problems, (std::vector<std::string>{
                                      "SCRIPT01.TXT: not the version this patch was made from"}));
            // Neither OUT.VCT nor a working file of the first attempt may remain.
            EXPECT_EQ(namesIn(tmp.path()),
                      (std::vector<std::string>{"FIX.QMP", "NEW.VCT", "OLD.VCT", "OTHER.VCT"}));
        }
    }
}

// The steps build on each other: GAME.VCT and the backup made by the first apply are carried
// through to the end.
TEST(Patch, InPlaceKeepsTheOriginalUnlessNoBackup) {
    TempDir tmp;
    const std::string old = release().bytes(),
                      translated = release().member("NEW", "TXT", "x").bytes();
    writeFile(tmp / "OLD.VCT", old);
    writeFile(tmp / "NEW.VCT", translated);
    ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
    writeFile(tmp / "GAME.VCT", old);
    ApplyOptions o;
    o.inPlace = true;
    ASSERT_TRUE(applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o).ok());
    EXPECT_TRUE(readFile(tmp / "GAME.VCT") == translated);
    EXPECT_TRUE(readFile(tmp / "GAME.VCT.orig") == old);
    // Applied again: it says so, and the backup stays the original.
    EXPECT_EQ(applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o).problems,
              std::vector<std::string>{(tmp / "GAME.VCT").string() +
                                       ": already the version this patch makes"});
    o.reverse = true;
    // GAME.VCT.orig is still there from the first apply, so the revert has to go without a backup;
    // with one it would be refused, as the last step shows.
    o.backup = false;
    ASSERT_TRUE(applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o).ok());
    EXPECT_TRUE(readFile(tmp / "GAME.VCT") == old);
    EXPECT_TRUE(readFile(tmp / "GAME.VCT.orig") == old);
    // A backup in the way is not replaced.
    o.reverse = false;
    o.backup = true;
    // GAME.VCT is the old version again and the patch would fit, so the existing backup is the
    // only reason left to refuse.
    const ApplyResult r = applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("GAME.VCT.orig: already there"), std::string::npos);
    EXPECT_TRUE(readFile(tmp / "GAME.VCT") == old);
}

// A patch around the given tables and blob area, sealed with the right digest, so that what is
// refused is what the tables say, not the seal.
std::string sealed(std::string_view blobs, const PatchScript& script, std::uint32_t version = 1) {
    // The layout is head, blobs, compressed tables, trail. The blobs follow the head directly, as
    // in a real patch, so offsets counted from the patch's start still point at the same bytes.
    std::string out = patchformat::head(false);
    // Byte 8 holds the format version. It is set before the digest is taken, so the seal covers
    // it.
    out[8] = static_cast<char>(version);
    out += blobs;
    std::string plain;
    patchformat::putScript(plain, script);
    const std::string tables = patchformat::compressTables(plain);
    // Taken before the tables are appended: this is where they start, and it becomes the trail's
    // first field.
    const std::uint64_t at = out.size();
    out += tables;
    return out +
           patchformat::trail(at, tables.size(),
                              patchformat::patchDigest(
                                  {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()}));
}

// A zstd frame of `bytes` as one raw block that states a window of 2^windowLog bytes.
std::string frameWithWindow(std::string_view bytes, int windowLog) {
    std::string f("\x28\xb5\x2f\xfd", 4);
    f += '\x80';                                    // four bytes of content size, a window
    // The exponent sits in the upper five bits and counts from 2^10: a windowLog of 31 gives 21 <<
    // 3 = 168. A windowLog below 10 cannot be stated.
    f += static_cast<char>((windowLog - 10) << 3);  // the window's exponent
    // The content size, lowest byte first, takes bytes 6 to 9 of the frame, after four bytes of
    // magic number, the descriptor and the window byte.
    for (int s = 0; s < 32; s += 8) f += static_cast<char>(bytes.size() >> s & 0xFF);
    // Bit 0 marks the last block, bits 1 and 2 are zero for a raw one, and the size starts at bit
    // 3: 11 bytes give 11 << 3 | 1 = 89. The header is written as three bytes, lowest first.
    const std::uint32_t block = static_cast<std::uint32_t>(bytes.size()) << 3 | 1;  // raw, last
    for (int s = 0; s < 24; s += 8) f += static_cast<char>(block >> s & 0xFF);
    return f + std::string(bytes);
}

struct Hostile {
    const char* what;
    // Changes the script and the blobs of a good patch before they are sealed again, so the digest
    // matches the spoiled content.
    std::function<void(PatchScript&, std::string& blobs)> spoil;
    std::string says;  // what the one line says, after the patch's name when it is the reader's
};
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.what;
}

std::vector<Hostile> hostilePatches() {
    // The stated return type matters: without it the lambda would return a copy of the member, and
    // the changes made through it would be lost. The cases capture it by value because they
    // outlive this function.
    const auto changed = [](PatchScript& s) -> MadeMember& { return s.made[0]; };
    return {
        {"a member of 2 GiB in a frame of a few bytes",
         [=](PatchScript& s, std::string&) {
             // Exactly 4 GiB, which is not over the limit tested in the next case, so the large
             // member below is not refused for the archive's size.
             s.to.size = std::uint64_t(1) << 32;
             changed(s).source = Source::Whole;
             // 2^31 - 1 = 2147483647 bytes, the largest size the signed field can hold, while the
             // frame in the blob stays as small as it was.
             changed(s).entry.size = std::numeric_limits<std::int32_t>::max();
         },
         "compressed bytes of another size than stated"},
        {"an archive of 2^40 bytes",
         [](PatchScript& s, std::string&) { s.to.size = std::uint64_t(1) << 40; },
         "an archive larger than 4 GiB"},
        {"a copy of a member that is not there",
         [=](PatchScript& s, std::string&) {
             changed(s).source = Source::Copy;
             // Far beyond the four members of the old archive.
             changed(s).from = 4000;
         },
         "a member made from one that is not there"},
        {"compressed bytes past the patch's end",
         [=](PatchScript& s, std::string&) { changed(s).blob.offset = std::uint64_t(1) << 62; },
         "compressed bytes outside the patch"},
        {"a frame that does not decode",
         [=](PatchScript& s, std::string& blobs) {
             const Blob b = changed(s).blob;
             // The frame's first 12 bytes are left as they are, so it still begins like a good one
             // and goes wrong further in. Blob offsets count from the patch's start but `blobs`
             // begins after the head, hence the subtraction.
             for (std::uint64_t k = b.offset + 12; k < b.offset + b.length; ++k)
                 blobs[k - patchformat::HeadLength] ^= 0x5A;
         },
         "patch: compressed bytes"},
        {"a result other than the one stated",
         [](PatchScript& s, std::string&) { s.to.whole[0] ^= 1; },
         "not the archive this patch makes; nothing written"},
    };
}

// However large a member, its frame gets no window over 128 MiB: one that asks for more is refused
// before the window is allocated. (A window larger than the frame's content is never allocated.)
TEST(Patch, InPlaceThroughALinkKeepsTheFileItNames) {
    TempDir tmp;
    const std::string old = release().bytes(), made = release().member("NEW", "TXT", "x").bytes();
    writeFile(tmp / "OLD.VCT", old);
    writeFile(tmp / "NEW.VCT", made);
    ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
    writeFile(tmp / "REAL.VCT", old);
    // The target is relative and is resolved from the link's own directory, so it does not depend
    // on where the test runs.
    fs::create_symlink("REAL.VCT", tmp / "GAME.VCT");
    ApplyOptions o;
    o.inPlace = true;
    ASSERT_TRUE(applyPatch(tmp / "FIX.QMP", tmp / "GAME.VCT", o).ok());
    // Renaming a finished file over GAME.VCT would replace the link itself; the link must stay and
    // the file it names must get the new bytes.
    EXPECT_TRUE(fs::is_symlink(tmp / "GAME.VCT"));
    EXPECT_TRUE(readFile(tmp / "REAL.VCT") == made);
    // The backup stands beside the link's name but must be a file of its own: a copy of the link
    // would lead to the patched REAL.VCT.
    EXPECT_FALSE(fs::is_symlink(tmp / "GAME.VCT.orig"));
    EXPECT_TRUE(readFile(tmp / "GAME.VCT.orig") == old);
}

TEST(Patch, DecoderRefusesAWindowOver128MiB) {
    // States a window of 2^31 bytes, 2 GiB, around 11 bytes of content.
    const std::string f = frameWithWindow("a few bytes", 31);
    std::string claimed = f;
    const std::uint32_t size = 256 << 20;  // the content the frame says it holds
    // Overwrites the content size at bytes 6 to 9 with 256 MiB, so that the large window would
    // really be needed. The frame `f` states the same window and still decodes, as its content is
    // tiny.
    for (int k = 0; k < 4; ++k) claimed[6 + k] = static_cast<char>(size >> (8 * k) & 0xFF);
    // Only a view: the string must live as long as the decoder that reads from it.
    const auto span = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    std::uint8_t out[16];
    codec::Decoder huge(span(claimed), {}, size);
    EXPECT_NE(huge.read(out, sizeof out).find("Frame requires too much memory"), std::string::npos);
    codec::Decoder small(span(f), {}, 11);
    EXPECT_EQ(small.read(out, 11), "");
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(out), 11), "a few bytes");
}

class HostilePatch : public ::testing::TestWithParam<Hostile> {};

// Takes a good patch apart into its script and blobs, spoils one thing, seals it again and applies
// it to the very archive it was made for, so that only the spoiled part can be the reason for the
// refusal.
TEST_P(HostilePatch, IsRefusedWithOneLineAndWritesNothing) {
    TempDir tmp;
    writeFile(tmp / "OLD.VCT", release().bytes());
    writeFile(tmp / "NEW.VCT",
              edited([](std::vector<Member>& m) { m[0].data = script(1, "translated"); }));
    ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "GOOD.QMP", false), "");
    const std::string good = readFile(tmp / "GOOD.QMP");
    Patch patch;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
    ASSERT_EQ(parsePatch(bytes, patch), "");
    // Eight bytes, lowest first, so the loop reads from byte 7 down and shifts each one in. The
    // blobs are what lies between the head and this offset.
    std::size_t tablesAt = 0;  // the trail's first field
    for (int k = 7; k >= 0; --k)
        tablesAt = tablesAt << 8 |
                   static_cast<std::uint8_t>(good[good.size() - patchformat::TrailLength + k]);
    std::string blobs = good.substr(patchformat::HeadLength, tablesAt - patchformat::HeadLength);
    PatchScript script = patch.forward;
    GetParam().spoil(script, blobs);
    writeFile(tmp / "BAD.QMP", sealed(blobs, script));
    // Listed after BAD.QMP is written, so any name that appears later comes from applying it.
    const auto before = namesIn(tmp.path());
    ApplyOptions o;
    o.output = tmp / "OUT.VCT";
    const ApplyResult r = applyPatch(tmp / "BAD.QMP", tmp / "OLD.VCT", o);
    // ASSERT, because the next line reads the first problem.
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find(GetParam().says), std::string::npos) << r.problems[0];
    EXPECT_EQ(namesIn(tmp.path()), before);
    EXPECT_TRUE(readFile(tmp / "OLD.VCT") == release().bytes());
}

INSTANTIATE_TEST_SUITE_P(Patches, HostilePatch, ::testing::ValuesIn(hostilePatches()));

// Every patch cut short, and one of every few bytes changed, is refused whole: the digest over
// it says so before anything is read from it.
TEST(Patch, CutShortOrDamagedIsRefusedBeforeItIsRead) {
    TempDir tmp;
    writeFile(tmp / "OLD.VCT", release().bytes());
    writeFile(tmp / "NEW.VCT", release().member("NEW", "TXT", "new").bytes());
    ASSERT_EQ(createPatch(tmp / "OLD.VCT", tmp / "NEW.VCT", tmp / "FIX.QMP", true), "");
    const std::string good = readFile(tmp / "FIX.QMP");
    Patch patch;
    const auto parse = [&](const std::string& b) {
        return parsePatch({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}, patch);
    };
    // The step grows with the length: 0 to 8 one by one, then 10, 12, 14, 16, 19. Every cut within
    // the first few bytes is tried, and a long patch still takes few rounds.
    for (std::size_t n = 0; n < good.size(); n += 1 + n / 8) {
        // Which of the three messages comes depends on how much is left, so any of them will do;
        // an empty string would mean that the cut patch was accepted.
        const std::string e = parse(good.substr(0, n));
        EXPECT_TRUE(e == "not a Quillmere patch" || e == "cut short" || e.starts_with("damaged"))
            << n << ": " << e;
    }
    // The first 16 bytes are left out because a change there can get another answer, as the one to
    // byte 8 does below. The trail is left out too.
    for (std::size_t k = 16; k < good.size() - patchformat::TrailLength; k += 7) {
        std::string bad = good;
        bad[k] ^= 0x01;
        EXPECT_EQ(parse(bad), "damaged or cut short: its digest does not match") << k;
    }
    std::string newer = good;
    // The digest is not made anew and no longer matches, yet the answer names the format: the
    // version has to be looked at before the digest, or a patch of a newer format would be
    // reported as damaged.
    newer[8] = 2;
    EXPECT_EQ(parse(newer), "a patch of format 2; this version reads format 1");
}

}  // namespace
}  // namespace vct::testing
