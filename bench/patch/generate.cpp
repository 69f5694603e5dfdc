// Writes the archives the patch benchmark compares: OLD.VCT of about SIZE bytes (300 scripts in
// code page 932, pictures and sounds, one 100 MiB film), NEW.VCT with the 300 scripts translated,
// and FILM.VCT, NEW.VCT with the film replaced too. Usage: vct_bench_patch_generate DIR SIZE SEED
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// write() pads `stem` to 20 bytes and adds `ext` as it is, so `ext` must have exactly three
// characters to keep an entry at 32 bytes.
struct Member {
    std::string stem, ext, data;
};

// Lowest byte first, whatever the host's own order: 9672, which is 0x25C8, goes out as C8 25 00
// 00.
void putLe32(std::string& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out += static_cast<char>(v >> s & 0xFF);
}

// Lays out a header, a 32-byte entry per member, one zeroed entry, then the data in the same
// order. Offsets and sizes are 32-bit, so the whole archive must stay below 4 GiB.
void write(const std::string& path, const std::vector<Member>& members) {
    // The length is given because the bytes include zeros, at which a plain literal would end.
    std::string head("\x01\x42\x00\x00", 4);
    head += "BENCH\0\0\0";
    head.resize(8);
    // Data begins after the 8-byte header and members + 1 entries: for 301 members at 8 + 302 * 32
    // = 9672.
    std::uint32_t offset = static_cast<std::uint32_t>(8 + (members.size() + 1) * 32);
    for (const Member& m : members) {
        std::string field = m.stem;
        field.resize(20, ' ');
        field += m.ext;
        field += '\0';
        head += field;
        putLe32(head, offset);
        putLe32(head, static_cast<std::uint32_t>(m.data.size()));
        offset += static_cast<std::uint32_t>(m.data.size());
    }
    head.append(32, '\0');
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(head.data(), static_cast<std::streamsize>(head.size()));
    for (const Member& m : members)
        f.write(m.data.data(), static_cast<std::streamsize>(m.data.size()));
    // A stream's failure sticks, so this one check also covers a failed open and the earlier
    // writes.
    if (!f) throw std::runtime_error("cannot write " + path);
}

// Numbered lines of twelve words drawn from `words`, in a script's CRLF lines.
std::string lines(std::mt19937& r, std::size_t bytes, const char* const (&words)[8]) {
    std::string s;
    // Lines are added whole, so the result has at least `bytes` bytes and may run over by part of
    // a line.
    while (s.size() < bytes) {
        s += "#" + std::to_string(r() % 900) + " ";
        for (int k = 0; k < 12; ++k) s += words[r() % 8];
        s += "\r\n";
    }
    return s;
}

// Lines of kana and kanji in code page 932, as a game's script holds.
std::string japanese(std::mt19937& r, std::size_t bytes) {
    static const char* words[] = {"\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",
                                  "\x90\xe6\x94\x79",
                                  "\x8d\xa1\x93\xfa\x82\xcd",
                                  "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4",
                                  "\x81\x75",
                                  "\x81\x76",
                                  "\x81\x42",
                                  "\x96\xbe\x93\xfa"};
    return lines(r, bytes, words);
}

std::string english(std::mt19937& r, std::size_t bytes) {
    static const char* words[] = {"hello ", "senpai ", "today ", "thank you ",
                                  "\"",     "\" ",     ". ",     "tomorrow "};
    return lines(r, bytes, words);
}

// Bytes that compress about as well as pictures and sounds do.
std::string media(std::mt19937& r, std::size_t bytes) {
    std::string s(bytes, '\0');
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint32_t v = r();
        // Two full bytes, then two with just their low four bits: v = 0x12345678 gives 78 56 04
        // 02. The test on i + k covers a size that is no multiple of 4.
        for (std::size_t k = 0; k < 4 && i + k < bytes; ++k)
            s[i + k] = static_cast<char>((v >> (8 * k)) & (k < 2 ? 0xFF : 0x0F));
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIR SIZE SEED\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::uint64_t size = std::stoull(argv[2]);
    // The standard fixes this generator's sequence, and the draws use plain % on it, so the same
    // SIZE and SEED repeat the same data. Reordering the draws changes it.
    std::mt19937 r(static_cast<unsigned>(std::stoul(argv[3])));
    std::vector<Member> old;
    std::uint64_t total = 0;
    const std::size_t scripts = 300;
    // For 1 GiB this is 42949, and each script asks for 21474 to 64422 bytes, about 1.2% of SIZE
    // together.
    const std::size_t scriptBytes = std::max<std::uint64_t>(size / 25000, 200);
    for (std::size_t i = 0; i < scripts; ++i) {
        old.push_back({"SC" + std::to_string(1000 + i), "TXT",
                       japanese(r, scriptBytes / 2 + r() % scriptBytes)});
        total += old.back().data.size();
    }
    const std::size_t film = static_cast<std::size_t>(size / 1024 * 100);  // 100 MiB of 1 GiB
    old.push_back({"OPENING", "MPG", media(r, film)});
    total += film;
    for (int i = 0; total < size && old.size() < 8000; ++i) {
        // The minimum cuts the last member so that the data ends at SIZE, unless the limit of 8000
        // members comes first.
        const std::size_t n = std::min<std::uint64_t>(
            size - total, 64 + r() % std::max<std::uint64_t>(size / 500, 1024));
        old.push_back({(i % 2 ? "BG" : "SE") + std::to_string(10000 + i), i % 2 ? "BMP" : "WAV",
                       media(r, n)});
        total += n;
    }
    write(dir + "/OLD.VCT", old);
    std::vector<Member> translated = old;
    for (std::size_t i = 0; i < scripts; ++i)
        translated[i].data = english(r, translated[i].data.size());
    write(dir + "/NEW.VCT", translated);
    // The film was pushed right after the scripts, so its index is `scripts`. Its length stays the
    // same, so later members keep their offsets from NEW.VCT.
    translated[scripts].data = media(r, film);
    write(dir + "/FILM.VCT", translated);
    return 0;
}
