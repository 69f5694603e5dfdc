// The byte layout of a patch file: what createPatch writes and parsePatch reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vct/patch.h"

namespace vct::patchformat {

constexpr std::string_view Magic{"QMPATCH\0", 8};
constexpr std::string_view EndMagic{"QMPEND\0\0", 8};
constexpr std::size_t HeadLength = 16;  // magic, version, flags
constexpr std::size_t TrailLength = 8 + 8 + DigestLength + 8;
constexpr std::uint32_t Reversible = 1;
// Two scripts of MaxMembers records each, with every digest, and their archives' headers.
constexpr std::size_t MaxTables =
    2 * (2 * 256 + 2 * MaxMembers * (24 + 4 + 4 + 1 + 4 + 8 + 8 + 32) + 64);

void putLe32(std::string& out, std::uint32_t v);
void putLe64(std::string& out, std::uint64_t v);
std::string head(bool reversible);
// The tables of one script, as parsePatch reads them.
void putScript(std::string& out, const PatchScript& script);
// The patch's digest covers it in chunks of this many bytes, so that it is checked on several
// threads: SHA-256 of a label and each chunk's SHA-256.
constexpr std::size_t DigestChunk = 16 << 20;
Digest patchDigest(std::span<const std::uint8_t> bytes);
// The same, of bytes given in order.
class PatchHasher {
public:
    void update(const std::uint8_t* p, std::size_t n);
    Digest finish();

private:
    Hasher outer_, chunk_;
    std::size_t inChunk_ = 0;
    bool started_ = false;
};

// The tables as the patch holds them: one zstd frame.
std::string compressTables(const std::string& tables);
// The trail, given where the tables start and how long they are, and the digest of all before.
std::string trail(std::uint64_t tablesOffset, std::uint64_t tablesLength, const Digest& digest);

// The bytes outside members of an archive of `size` bytes with these records: their total.
std::uint64_t outsideSizeOf(const std::vector<DirEntry>& entries, std::uint64_t size);

}  // namespace vct::patchformat
