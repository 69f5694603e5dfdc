// The reference copy: every member through stdio one byte at a time (fopen, fseek, fgetc/fputc,
// fclose), nothing checked. Only the directory is read with the core's parser.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vct/directory.h"
#include "vct/vct_format.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTDIR\n", argv[0]);
        return 2;
    }
    std::FILE* archive = std::fopen(argv[1], "rb");
    if (!archive) return 1;
    std::array<std::uint8_t, vct::SignatureLength> leading{};
    const std::size_t got = std::fread(leading.data(), 1, leading.size(), archive);
    // Only the bytes actually read are passed on, so a file shorter than the signature is judged
    // by what it has.
    const auto kind = vct::recognise(std::span(leading.data(), got));
    if (!kind) return 1;
    // Room for the rest of the header and the largest directory allowed; the signature's bytes are
    // subtracted because the read above already consumed them.
    std::vector<std::uint8_t> rest(vct::HeaderSizes[*kind] - vct::SignatureLength +
                                   vct::MaxEntries * vct::DirEntrySize);
    // Cut to the count read, so that in a small archive the parser doesn't take the buffer's zero
    // fill for entries.
    rest.resize(std::fread(rest.data(), 1, rest.size(), archive));
    const vct::Directory directory = vct::parseDirectory(rest, vct::HeaderSizes[*kind]);
    ::mkdir(argv[2], 0777);
    for (const vct::DirEntry& entry : directory.entries) {
        const std::string path = std::string(argv[2]) + "/" + vct::memberName(entry);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        // Offsets count from the start of the archive, and the directory read has left the
        // position elsewhere.
        std::fseek(archive, entry.offset, SEEK_SET);
        for (std::int32_t i = 0; i < entry.size; ++i) std::fputc(std::fgetc(archive), out);
        std::fclose(out);
    }
    std::fclose(archive);
    return 0;
}
