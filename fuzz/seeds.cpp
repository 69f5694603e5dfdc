// Writes the seed corpora: archives of every kind from our own builder, every way a directory
// can end, odd names and records; paths and texts for the smaller targets.
// Usage: fuzz_seeds CORPUS_ROOT (writes CORPUS_ROOT/<target>/<seed>).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "patch_codec.h"
#include "patch_format.h"
#include "patch_pair.h"
#include "support/archive_builder.h"
#include "support/media_bytes.h"
#include "vct/cp932.h"
#include "vct/patch.h"
#include "vct/vct_format.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using vct::testing::ArchiveBuilder;

namespace {

struct Seed {
    std::string name, bytes;
};

std::string record(std::string_view nameField, std::int32_t offset, std::int32_t size) {
    std::string r(nameField);
    vct::testing::putLe32(r, offset);
    vct::testing::putLe32(r, size);
    return r;
}

std::vector<Seed> archives() {
    std::vector<Seed> s;
    for (std::size_t kind = 0; kind < vct::KindCount; ++kind)
        s.push_back(
            {"kind" + std::to_string(kind),
             ArchiveBuilder(kind).member("BG01", "BMP", "pixels").member("SE", "WAV", "").bytes()});
    const auto one = [] { return ArchiveBuilder().member("A", "TXT", "data"); };
    s.push_back({"end-nul", one().terminator(0).bytes()});
    s.push_back({"end-none-data-ends-it", one().terminator(std::nullopt).bytes()});
    s.push_back({"end-full-stem", one().member("ABCDEFGHIJKLMNOPQRST", "TXT", "x").bytes()});
    s.push_back({"end-first-record", ArchiveBuilder().bytes()});
    const std::string full = one().terminator(std::nullopt).bytes();
    s.push_back({"end-inside-header", full.substr(0, 10)});
    s.push_back({"end-record-cut", full.substr(0, 20 + 32 + 17)});
    s.push_back({"short-signature", full.substr(0, 3)});
    s.push_back({"not-vct", "\x05\x43\x6F\x01 and more bytes"});
    s.push_back({"names-odd", ArchiveBuilder(4)
                                  .member("AB CD", "TX ", "spaces")
                                  .member("", "WAV", "no stem")
                                  .member("\x83\x5C\x83\x67", "TXT", "trail 5C")
                                  .member("\xB1\xB2", "\x82\xA0", "kana")
                                  .member("SAME", "BIN", "first")
                                  .member("SAME", "BIN", "second")
                                  .bytes()});
    // An odd byte 4 makes the run's target find links and old files at the members' names.
    s.push_back({"existing-entries", ArchiveBuilder(3)
                                         .headerBytes("\x01")
                                         .member("LINK", "TXT", "over a link")
                                         .member("OLD", "TXT", "over a file")
                                         .member("DIRLINK", "TXT", "over a link to a directory")
                                         .member("OUT", "BIG", "", {}, 99999)
                                         .bytes()});
    s.push_back({"name-nul", ArchiveBuilder().member(std::string("abc\0", 4), "TXT", "x").bytes()});
    for (const char* bad : {"a/b", "a\\b", "c:", "\x81", "\xFF\xFE"})
        s.push_back({std::string("refused-") + std::to_string(s.size()),
                     ArchiveBuilder().member("OK", "TXT", "ok").member(bad, "TXT", "no").bytes()});
    // "." then an empty extension cut by a NUL: the name ".."
    const std::string dotdot = "." + std::string(19, ' ') + std::string(4, '\0');
    s.push_back({"name-dotdot", ArchiveBuilder().rawRecord(dotdot, 0, 0).bytes()});
    s.push_back({"sizes", ArchiveBuilder()
                              .member("NEG", "DAT", "", 10, -5)
                              .member("ZERO", "DAT", "", -7, 0)
                              .member("OVERLAP", "DAT", "", 0, 40)
                              .bytes()});
    s.push_back({"outside-end", ArchiveBuilder().member("BIG", "DAT", "abc", {}, 1000).bytes()});
    s.push_back({"outside-negative", ArchiveBuilder().member("NEG", "DAT", "", -1, 4).bytes()});
    s.push_back(
        {"outside-wrap", ArchiveBuilder().member("W", "DAT", "", 0x7FFFFFF0, 0x7FFFFFF0).bytes()});
    std::string raw = ArchiveBuilder(1).terminator(std::nullopt).bytes();
    raw += record(std::string("X") + std::string(19, ' ') + "BIN" + '\x7F', 0, 8) + "tail";
    s.push_back({"raw-record", raw});
    return s;
}

std::vector<Seed> paths() {
    std::vector<Seed> s;
    int i = 0;
    for (const char* p :
         {"/tmp/BG.VCT", "BG.VCT", "/a.b/c", "dir/.hidden", "a.b.c", "/", "", ".", "x/y."})
        s.push_back({"posix" + std::to_string(i++), std::string(1, '\0') + p});
    for (const char* p : {"D:\\GAME\\BG.VCT", "C:BG.VCT", "C:.x", "\\\\srv\\share\\a.vct",
                          "D:/GAME/BG.VCT", "\x83\x5C.VCT", "a\x81.b", ".:x", "\x81:x.y"})
        s.push_back({"windows" + std::to_string(i++), std::string(1, '\1') + p});
    return s;
}

std::vector<Seed> texts() {
    return {{"ascii", "BG01.BMP"},   {"kana", "\xB1\xB2\xB3"},    {"kanji", "\x8A\xBF\x8E\x9A"},
            {"trail5c", "\x83\x5C"}, {"nec", "\x87\x40\x87\x90"}, {"ibm", "\xFA\x40\xED\x40"},
            {"utf8", "どきどき～①"}, {"invalid", "\x81\x20\xFF"}};
}

// The round-trip target's input: kind, header bytes, then name and data of each file.
std::string fileSet(char kind, std::vector<std::pair<std::string, std::string>> files) {
    std::string s{kind, 3, 'h', 'd', 'r'};
    for (const auto& [name, data] : files) {
        s += static_cast<char>(name.size());
        s += name;
        s += static_cast<char>(data.size());
        s += data;
    }
    return s;
}

// The round-trip target's input: sets of files, then archives after a byte of 0x80 or more.
std::vector<Seed> roundTrips() {
    std::vector<Seed> s = {
        {"plain", fileSet(0, {{"BG01.BMP", "pixels"}, {"SE1.WAV", ""}})},
        {"kind4-kana", fileSet(4, {{"ｶﾅ.TXT", "kana"}, {"表示.DAT", "5C trail"}})},
        {"odd-names", fileSet(1, {{"AB CD.TX ", "spaces"}, {".WAV", "no stem"}})},
        {"refused", fileSet(2, {{"OK.TXT", "ok"}, {"¥.TXT", "yen"}})},
        {"too-long", fileSet(3, {{"ABCDEFGHIJKLMNOPQRST.TXT", "20"}})},
        {"windows-only-bytes", fileSet(0, {{"\u0080\uF8F0\uF8F3.TXT", "x"}})}};
    for (Seed& archive : archives())
        s.push_back({"archive-" + archive.name, "\x80" + archive.bytes});
    // A NUL cuts the name short and byte 23 is set: both must survive a repack.
    const std::string field = std::string("NUL\0CUT", 7) + std::string(13, ' ') + "BIN\x7F";
    s.push_back({"archive-raw-fields",
                 "\x80" + ArchiveBuilder(2)
                              .rawRecord(field, 0, 8)
                              .member("\xFA\x4A", "TXT", "IBM's I")  // the same file as NEC's below
                              .member("\x87\x54", "TXT", "NEC's I")
                              .member("\xFF\xA0", "\x80  ", "bytes glibc lacks")
                              .bytes()});
    return s;
}

// The first bytes of each picture kind: all that telling the type reads.
std::vector<Seed> pictureStarts() {
    std::string bmp = "BM";
    bmp.append(12, '\0');
    vct::testing::putLe32(bmp, 40);  // the size of the info header that follows
    bmp.append(36, '\0');
    std::string png = "\x89PNG\r\n\x1A\n";
    vct::testing::putLe32(png, 0x0D000000);  // 13, big-endian
    png += "IHDR";
    png.append(13, '\0');
    return {{"bmp", bmp}, {"png", png}, {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s}};
}

std::vector<Seed> sounds() {
    using namespace vct::testing;
    return {{"wav", wavBytes(22050, 2, 16, 100)},
            {"wav-list", wavBytes(8000, 1, 8, 33, "INFOISFT\4\0\0\0ours"s)},
            {"vorbis", oggVorbisBytes(44100, 2, 441000)},
            {"opus", oggOpusBytes(48000, 2, 312, 96312)}};
}

// Texts of either encoding, one of them longer than what telling the type reads, its cut in a
// character; bytes of no text.
std::vector<Seed> memberStarts() {
    std::vector<Seed> s = pictureStarts();
    for (Seed& sound : sounds()) s.push_back(std::move(sound));
    const std::string sjis = *vct::cp932::fromUtf8("表示テスト～①\r\n");
    std::string longSjis = "xyz";  // puts a lead byte last of what is read
    while (longSjis.size() < 600) longSjis += sjis;
    std::string binary(64, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
    for (Seed seed : std::vector<Seed>{{"utf8", "Hello, 世界\n"},
                                       {"utf8-bom",
                                        "\xEF\xBB\xBF"
                                        "BOM\n"},
                                       {"utf8-long", "x" + std::string(510, ' ') + "世界世界"},
                                       {"cp932", sjis},
                                       {"cp932-long", longSjis},
                                       {"binary", binary}})
        s.push_back(std::move(seed));
    return s;
}

// The media target's own sounds after a byte of 0x80 or more: the builder's parameters.
std::vector<Seed> mediaInputs() {
    std::vector<Seed> s = sounds();
    for (const char* built : {"\x80"
                              "wav\x10\x20\x30\x40",
                              "\x80\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x81vorbis\x01\x02\x03\x04",
                              "\x82opus\x05\x06\x07\x08"})
        s.push_back({"built-" + std::to_string(s.size()), built});
    return s;
}

// A patch whose tables are in plain bytes, as the patch target's mode 2 takes it.
std::string plainTables(const std::string& patch) {
    namespace f = vct::patchformat;
    const std::size_t trailAt = patch.size() - f::TrailLength;
    std::uint64_t tablesAt = 0;
    for (std::size_t k = 8; k-- > 0;) tablesAt = tablesAt << 8 | std::uint8_t(patch[trailAt + k]);
    const auto frame = std::span(reinterpret_cast<const std::uint8_t*>(patch.data()) + tablesAt,
                                 trailAt - tablesAt);
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    std::string tables(size, '\0');
    vct::codec::Decoder d(frame, {}, size);
    if (!d.read(reinterpret_cast<std::uint8_t*>(tables.data()), tables.size()).empty())
        return patch;
    // The trail is sealed again by the target; its first field still says where the tables are.
    std::string trail = f::trail(tablesAt, tables.size(), {});
    return patch.substr(0, tablesAt) + tables + trail;
}

// Patches our own writer made from the base archive to each of its edits, with and without the
// way back; and the pairs themselves for the target that makes patches.
std::vector<Seed> patches() {
    const fs::path dir =
        fs::temp_directory_path() / ("quillmere-seeds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    vct::fuzz::patchBase().write(dir / "OLD.VCT");
    std::vector<Seed> seeds;
    int n = 0;
    for (const std::string& edit : vct::fuzz::patchEdits()) {
        std::ofstream(dir / "NEW.VCT", std::ios::binary | std::ios::trunc) << edit;
        for (const bool reversible : {true, false}) {
            if (!vct::createPatch(dir / "OLD.VCT", dir / "NEW.VCT", dir / "FIX.QMP", reversible)
                     .empty())
                continue;
            std::ifstream f(dir / "FIX.QMP", std::ios::binary);
            const std::string patch{std::istreambuf_iterator<char>(f), {}};
            seeds.push_back({"patch-" + std::to_string(n), "\0"s + patch});
            seeds.push_back({"plain-" + std::to_string(n++), "\2"s + plainTables(patch)});
        }
    }
    fs::remove_all(dir);
    return seeds;
}

std::vector<Seed> patchPairs() {
    const auto le16 = [](std::size_t n) {
        return std::string{char(n & 0xFF), char(n >> 8 & 0xFF)};
    };
    const std::string base = vct::fuzz::patchBase().bytes();
    std::vector<Seed> seeds;
    int n = 0;
    for (const std::string& edit : vct::fuzz::patchEdits()) {
        const std::string pair = le16(base.size()) + base + le16(edit.size()) + edit;
        seeds.push_back({"pair-" + std::to_string(n), pair});
        // The third archive: the first script's version changed, a byte of the picture too.
        seeds.push_back({"third-" + std::to_string(n++), pair + le16(base.size() - 10) + "\x01" +
                                                             le16(base.size() - 2100) + "\x02"});
    }
    return seeds;
}

void write(const fs::path& dir, const std::vector<Seed>& seeds) {
    fs::create_directories(dir);
    for (const Seed& seed : seeds)
        std::ofstream(dir / seed.name, std::ios::binary | std::ios::trunc) << seed.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds CORPUS_ROOT\n";
        return 2;
    }
    const fs::path root = argv[1];
    write(root / "directory", archives());
    write(root / "extract", archives());
    write(root / "output_dir", paths());
    write(root / "cp932", texts());
    write(root / "roundtrip", roundTrips());
    write(root / "member_type", memberStarts());
    write(root / "media_info", mediaInputs());
    write(root / "patch", patches());
    write(root / "patch_apply", patchPairs());
    return 0;
}
