/*
 * Turns patch scripts into the bytes of a patch and reads them back with checks. The put functions
 * and the take functions mirror each other field by field, so a change to one side needs the same
 * change on the other. Reading starts in parsePatch and goes from head and trail through the
 * digest to the compressed tables, which a Cursor then walks for one or two scripts. Within a
 * script the archives come first, then the old members, the new members and the outside bytes,
 * since later checks use what was read before. PatchHasher and patchDigest compute the same
 * digest, one as bytes are written and the other over a finished patch on several threads.
 */
#include "patch_format.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "patch_codec.h"
#include "vct/compare.h"
#include "vct/directory.h"

namespace vct::patchformat {

namespace {

// The shortest records: a digest is only held where it is needed or cannot be known otherwise.
constexpr std::size_t BaseRecord = NameFieldLength + 4 + 4 + 1;
// Name, offset, size and source byte. These minimum sizes let the reader hold a stated count
// against the bytes left before it allocates anything.
constexpr std::size_t MadeRecord = NameFieldLength + 4 + 4 + 1;

void putEntry(std::string& out, const DirEntry& e) {
    out.append(reinterpret_cast<const char*>(e.name.data()), e.name.size());
    putLe32(out, static_cast<std::uint32_t>(e.offset));
    putLe32(out, static_cast<std::uint32_t>(e.size));
}

void putDigest(std::string& out, const Digest& d) {
    out.append(reinterpret_cast<const char*>(d.data()), d.size());
}

bool carriesBytes(Source s) {
    return s == Source::Whole || s == Source::Delta;
}

// The length of the header goes into a single byte, so a header may be at most 255 bytes long.
void putArchive(std::string& out, const PatchArchive& a) {
    putLe64(out, a.size);
    out.append(reinterpret_cast<const char*>(a.whole.data()), a.whole.size());
    out += static_cast<char>(a.header.size());
    out += a.header;
}

// Reads little-endian fields; past the end, every read fails and leaves zeros.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool take(void* out, std::size_t n) {
        // `at_` moves only after this test has passed, so the subtraction cannot wrap. One failure
        // sticks, which lets callers read several fields and ask ok() once afterwards.
        if (!ok_ || bytes_.size() - at_ < n) {
            ok_ = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return true;
    }
    // Takes at most 8 bytes, the size of the buffer. The last byte is shifted in first, so 01 02
    // 00 00 gives 0x0201, which is 513.
    std::uint64_t le(std::size_t n) {
        std::uint8_t b[8]{};
        take(b, n);
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = v << 8 | b[i];
        return v;
    }
    // Zero after a failed read, so that a count checked against it is refused unless it is zero as
    // well.
    std::size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }
    bool ok() const { return ok_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Offset and size keep their bit patterns as signed values: FF FF FF FF becomes -1. Whether an
// entry makes sense is left to the callers, who ask hasBytes.
DirEntry takeEntry(Cursor& c) {
    DirEntry e;
    c.take(e.name.data(), e.name.size());
    e.offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.le(4)));
    e.size = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.le(4)));
    return e;
}

std::string takeArchive(Cursor& c, PatchArchive& a) {
    a.size = c.le(8);
    c.take(a.whole.data(), a.whole.size());
    const auto length = static_cast<std::size_t>(c.le(1));
    // Checked before the resize, so the string grows no further than there are bytes to fill it.
    if (length > c.left()) return "cut short";
    a.header.resize(length);
    c.take(a.header.data(), length);
    if (a.size > MaxPatchedArchive) return "an archive larger than 4 GiB";
    const auto kind = recognise(
        std::span(reinterpret_cast<const std::uint8_t*>(a.header.data()), a.header.size()));
    if (!kind) return "an archive header of no known kind";
    // The header must have the length for its kind, unless the archive consists of nothing else.
    if (length != HeaderSizes[*kind] && length != a.size)
        return "an archive header of the wrong length";
    if (length > a.size) return "an archive header longer than its archive";
    return {};
}

// Where a blob lies must be inside the blob area, and its frame must state what it holds.
std::string checkBlob(const Blob& b, std::span<const std::uint8_t> bytes, std::uint64_t areaEnd,
                      std::uint64_t expected) {
    // The offset is compared with the end before the subtraction, which therefore cannot wrap.
    // With an area end of 1000, an offset of 900 leaves room for a length of 100, and 101 is
    // refused.
    if (b.offset < HeadLength || b.offset > areaEnd || b.length > areaEnd - b.offset)
        return "compressed bytes outside the patch";
    return codec::checkFrame(bytes.subspan(b.offset, b.length), expected);
}

// Relies on the archives and `base` of the script being filled already: entries are checked
// against archive sizes, and `from` is an index into `base`.
std::string takeMade(Cursor& c, PatchScript& s, std::span<const std::uint8_t> bytes,
                     std::uint64_t areaEnd) {
    const std::uint64_t count = c.le(4);
    // The count is bounded by the bytes left before the resize, so a damaged count cannot cause a
    // large allocation.
    if (count > MaxMembers || count * MadeRecord > c.left()) return "too many members";
    s.made.resize(static_cast<std::size_t>(count));
    for (MadeMember& m : s.made) {
        m.entry = takeEntry(c);
        const auto source = c.le(1);
        if (source > static_cast<std::uint8_t>(Source::Delta)) return "a member of no known source";
        m.source = static_cast<Source>(source);
        if (m.source == Source::Copy || m.source == Source::Delta)
            m.from = static_cast<std::uint32_t>(c.le(4));
        if (carriesBytes(m.source)) {
            // Braces evaluate from left to right, so the offset is read before the length, as
            // putScript wrote them.
            m.blob = {c.le(8), c.le(8)};
            c.take(m.digest.data(), m.digest.size());
        }
        // One test covers the whole record, since failed reads above left zeros. It stands before
        // the checks that give those values a meaning.
        if (!c.ok()) return "cut short";
        // Source None and having bytes exclude each other: the two sides are equal exactly when a
        // None member has bytes or another one has none.
        if ((m.source == Source::None) == hasBytes(m.entry, s.to.size))
            return "a member whose bytes do not fit its archive";
        if (m.source == Source::None) m.digest = digestOf({});
        if (m.source == Source::Copy || m.source == Source::Delta) {
            // The index is tested before it is used; `b` and the limits below depend on that.
            if (m.from >= s.base.size() || !hasBytes(s.base[m.from].entry, s.from.size))
                return "a member made from one that is not there";
            const BaseMember& b = s.base[m.from];
            if (m.source == Source::Copy && b.entry.size != m.entry.size)
                return "a member copied from one of another size";
            // A Copy record stores no digest of its own and takes the old member's, which is read
            // from the tables only when `needed` is set.
            if (m.source == Source::Copy) m.digest = b.digest;
            if (m.source == Source::Delta &&
                std::uint64_t(b.entry.size) + std::uint64_t(m.entry.size) > MaxWindow)
                return "a delta over more than 128 MiB";
        }
        if (m.source == Source::Whole || m.source == Source::Delta)
            if (std::string e = checkBlob(m.blob, bytes, areaEnd, std::uint64_t(m.entry.size));
                !e.empty())
                return e;
    }
    return {};
}

std::string takeOutside(Cursor& c, PatchScript& s, std::span<const std::uint8_t> bytes,
                        std::uint64_t areaEnd) {
    const auto source = c.le(1);
    // The blob fields are present for each source, even None and Copy, unlike in member records.
    s.outsideBlob = {c.le(8), c.le(8)};
    s.outsideSize = c.le(8);
    if (!c.ok()) return "cut short";
    if (source > static_cast<std::uint8_t>(Source::Delta))
        return "outside bytes of no known source";
    s.outsideSource = static_cast<Source>(source);
    // The size is worked out again from both directories and must agree with the stated one.
    std::vector<DirEntry> made, base;
    for (const MadeMember& m : s.made) made.push_back(m.entry);
    for (const BaseMember& b : s.base) base.push_back(b.entry);
    if (s.outsideSize != outsideSizeOf(made, s.to.size)) return "outside bytes of the wrong size";
    const std::uint64_t before = outsideSizeOf(base, s.from.size);
    switch (s.outsideSource) {
        case Source::None:
            return s.outsideSize == 0 ? "" : "outside bytes missing";
        case Source::Copy:
            // The limit is on the sum: 70 MiB on each side makes 140 MiB and is refused, although
            // the sizes match.
            if (before + s.outsideSize > MaxWindow) return "outside bytes over 128 MiB to copy";
            return before == s.outsideSize ? "" : "outside bytes copied of the wrong size";
        case Source::Delta:
            if (before + s.outsideSize > MaxWindow) return "a delta over more than 128 MiB";
            [[fallthrough]];
        case Source::Whole:
            return checkBlob(s.outsideBlob, bytes, areaEnd, s.outsideSize);
    }
    return {};
}

// The order of the calls is the order of the fields in putScript, and takeMade and takeOutside
// need what the earlier steps stored.
std::string takeScript(Cursor& c, PatchScript& s, std::span<const std::uint8_t> bytes,
                       std::uint64_t areaEnd) {
    if (std::string e = takeArchive(c, s.from); !e.empty()) return e;
    if (std::string e = takeArchive(c, s.to); !e.empty()) return e;
    const std::uint64_t count = c.le(4);
    if (count > MaxMembers || count * BaseRecord > c.left()) return "too many members";
    s.base.resize(static_cast<std::size_t>(count));
    for (BaseMember& b : s.base) {
        b.entry = takeEntry(c);
        const auto flags = c.le(1);
        // Values above 1 are refused because an unknown flag could change what follows in the
        // record.
        if (flags > 1) return "a member of flags this version does not know";
        b.needed = flags == 1;
        if (b.needed) c.take(b.digest.data(), b.digest.size());
    }
    if (std::string e = takeMade(c, s, bytes, areaEnd); !e.empty()) return e;
    return takeOutside(c, s, bytes, areaEnd);
}

// The tables are one zstd frame of at most MaxTables bytes.
std::string decompressTables(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) {
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return "damaged: its tables are not a zstd frame of known size";
    // The stated size is tested before it is used to allocate.
    if (size > MaxTables) return "tables larger than 8191 members need";
    out.resize(static_cast<std::size_t>(size));
    codec::Decoder d(frame, {}, size);
    if (std::string e = d.read(out.data(), out.size()); !e.empty())
        return "damaged: its tables: " + e;
    return {};
}

// Magic and version come first, so that another format is named as such before the rest of the
// layout is assumed. Nothing in the tables is decoded until the digest over the patch has matched.
std::string parse(std::span<const std::uint8_t> bytes, Patch& patch) {
    if (bytes.size() < HeadLength || std::memcmp(bytes.data(), Magic.data(), Magic.size()) != 0)
        return "not a Quillmere patch";
    Cursor head(bytes.subspan(Magic.size(), 8));
    const std::uint64_t version = head.le(4), flags = head.le(4);
    if (version != PatchVersion)
        return "a patch of format " + std::to_string(version) + "; this version reads format " +
               std::to_string(PatchVersion);
    if (flags & ~std::uint64_t(Reversible)) return "a patch with flags this version does not know";
    if (bytes.size() < HeadLength + TrailLength) return "cut short";
    const std::size_t trailAt = bytes.size() - TrailLength;
    Cursor t(bytes.subspan(trailAt));
    const std::uint64_t tablesAt = t.le(8), tablesLength = t.le(8);
    Digest stated{};
    t.take(stated.data(), stated.size());
    // The end mark stands in the last bytes of the trail; its absence shows a cut patch without
    // the cost of the digest.
    if (std::memcmp(bytes.data() + trailAt + 8 + 8 + DigestLength, EndMagic.data(), 8) != 0)
        return "cut short";
    if (patchDigest(bytes.first(trailAt)) != stated)
        return "damaged or cut short: its digest does not match";
    // The tables must reach exactly to the trail, leaving no bytes between. Their start then
    // serves as the end of the area in which blobs may lie.
    if (tablesAt < HeadLength || tablesAt > trailAt || tablesLength != trailAt - tablesAt)
        return "damaged: its tables are not where it says";
    patch.reversible = flags & Reversible;
    std::vector<std::uint8_t> tables;
    if (std::string e = decompressTables(bytes.subspan(tablesAt, tablesLength), tables); !e.empty())
        return e;
    Cursor c(tables);
    if (std::string e = takeScript(c, patch.forward, bytes, tablesAt); !e.empty()) return e;
    if (patch.reversible) {
        if (std::string e = takeScript(c, patch.backward, bytes, tablesAt); !e.empty()) return e;
        const auto same = [](const PatchArchive& a, const PatchArchive& b) {
            return a.size == b.size && a.whole == b.whole;
        };
        // The way back must start from what the way forward makes and end at what it began with,
        // by size and whole digest.
        if (!same(patch.backward.from, patch.forward.to) ||
            !same(patch.backward.to, patch.forward.from))
            return "a way back that does not lead back";
    }
    // With the digest matched, bytes left over or missing mean that the tables do not have the
    // layout read here.
    if (!c.ok() || c.left() != 0) return "damaged: its tables do not end where they should";
    return {};
}

}  // namespace

// Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void putLe32(std::string& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out += static_cast<char>(v >> s & 0xFF);
}

void putLe64(std::string& out, std::uint64_t v) {
    for (int s = 0; s < 64; s += 8) out += static_cast<char>(v >> s & 0xFF);
}

std::string head(bool reversible) {
    std::string out(Magic);
    putLe32(out, PatchVersion);
    putLe32(out, reversible ? Reversible : 0);
    return out;
}

// Optional fields depend on what was written just before them: a digest on the needed flag, and
// `from`, blob and digest on the source. A reader can thus tell the length of a record only by
// walking it.
void putScript(std::string& out, const PatchScript& s) {
    putArchive(out, s.from);
    putArchive(out, s.to);
    putLe32(out, static_cast<std::uint32_t>(s.base.size()));
    for (const BaseMember& b : s.base) {
        putEntry(out, b.entry);
        out += static_cast<char>(b.needed ? 1 : 0);
        if (b.needed) putDigest(out, b.digest);
    }
    putLe32(out, static_cast<std::uint32_t>(s.made.size()));
    for (const MadeMember& m : s.made) {
        putEntry(out, m.entry);
        out += static_cast<char>(m.source);
        if (m.source == Source::Copy || m.source == Source::Delta) putLe32(out, m.from);
        if (carriesBytes(m.source)) {
            putLe64(out, m.blob.offset);
            putLe64(out, m.blob.length);
            putDigest(out, m.digest);
        }
    }
    out += static_cast<char>(s.outsideSource);
    putLe64(out, s.outsideBlob.offset);
    putLe64(out, s.outsideBlob.length);
    putLe64(out, s.outsideSize);
}

namespace {

// Goes into the outer hash ahead of the chunk digests. PatchHasher and patchDigest must both use
// it, and changing it makes existing patches fail their digest check.
constexpr std::string_view DigestLabel = "quillmere patch digest 1";

}  // namespace

// How the bytes are divided among calls does not matter. If 10 bytes are missing from a chunk and
// 30 arrive, 10 complete it, its digest goes to the outer hash, and 20 begin the next. This relies
// on chunk_ being ready for new input after its finish.
void PatchHasher::update(const std::uint8_t* p, std::size_t n) {
    if (!started_) outer_.update(DigestLabel.data(), DigestLabel.size()), started_ = true;
    while (n > 0) {
        const std::size_t part = std::min(n, DigestChunk - inChunk_);
        chunk_.update(p, part);
        p += part, n -= part, inChunk_ += part;
        if (inChunk_ == DigestChunk) outer_.update(chunk_.finish()), inChunk_ = 0;
    }
}

// A last chunk is added only if it holds bytes, so a length that is an exact multiple of
// DigestChunk gets no empty chunk, which matches the rounding in patchDigest. Without input only
// the label is hashed.
Digest PatchHasher::finish() {
    if (!started_) outer_.update(DigestLabel.data(), DigestLabel.size());
    if (inChunk_ > 0) outer_.update(chunk_.finish());
    inChunk_ = 0;
    started_ = false;
    return outer_.finish();
}

Digest patchDigest(std::span<const std::uint8_t> bytes) {
    // Rounded up: two and a half chunks count as three, the last one short, and no bytes give no
    // chunks.
    const std::size_t chunks = (bytes.size() + DigestChunk - 1) / DigestChunk;
    std::vector<Digest> digests(chunks);
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        // Each index goes to one thread, which fills only that slot, so the threads need no lock.
        for (std::size_t k; (k = next++) < chunks;)
            digests[k] = digestOf(bytes.subspan(
                k * DigestChunk, std::min(DigestChunk, bytes.size() - k * DigestChunk)));
    };
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> pool;
    // No more threads than chunks are used, and the calling thread is one of them. For an empty
    // span none is started.
    for (unsigned t = 1; t < std::min<std::size_t>(threads, chunks); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    Hasher outer;
    outer.update(DigestLabel.data(), DigestLabel.size());
    // Hashing the digests by index after the join makes the result independent of which thread
    // finished first.
    for (const Digest& d : digests) outer.update(d);
    return outer.finish();
}

// Compressing in one call puts the content size into the frame, which decompressTables requires.
// The bound is large enough for input that does not shrink, and the string is then cut to the
// length used.
std::string compressTables(const std::string& tables) {
    std::string out(ZSTD_compressBound(tables.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), tables.data(), tables.size(), 19);
    if (ZSTD_isError(n)) throw std::bad_alloc();
    out.resize(n);
    return out;
}

// Offset, length, digest and end mark, in the order in which parse takes them from the end of the
// patch.
std::string trail(std::uint64_t tablesOffset, std::uint64_t tablesLength, const Digest& digest) {
    std::string out;
    putLe64(out, tablesOffset);
    putLe64(out, tablesLength);
    out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    out += EndMagic;
    return out;
}

// Sums the pieces that belong to no member, as outsideRanges and totalOf do when a patch is made;
// the two results have to agree for a patch to be accepted.
std::uint64_t outsideSizeOf(const std::vector<DirEntry>& entries, std::uint64_t size) {
    std::uint64_t total = 0;
    for (const Piece& p : piecesOf(entries, size))
        if (p.member == Piece::NoMember) total += p.length;
    return total;
}

}  // namespace vct::patchformat

namespace vct {

std::string parsePatch(std::span<const std::uint8_t> bytes, Patch& patch) {
    // Clears what an earlier call left behind. After an error `patch` may be partly filled, so it
    // is to be used only when the result is empty.
    patch = Patch{};
    return patchformat::parse(bytes, patch);
}

}  // namespace vct
