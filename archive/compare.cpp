/*
 * Reads an archive into a set of digests and lists how two such images differ. Opening fills in
 * the directory and cuts the file into consecutive pieces; digesting then hashes the pieces in
 * parallel, and from those results come the member digests, the digest of the whole and that of
 * the bytes outside members. Comparing works on the digests and directories alone, so both images
 * must have been digested first. Members are paired by name, then the unpaired ones by equal
 * digest.
 */
#include "vct/compare.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "vct/archive_creator.h"
#include "vct/cp932.h"

namespace vct {

namespace {

// Largest single read, and the size of the buffer each hashing thread allocates for itself.
constexpr std::size_t ReadBuffer = 1 << 20;
// Below this many bytes a thread costs more than it saves.
constexpr std::uint64_t ThreadedFrom = 8 << 20;
// Counts the calling thread, which hashes too, so at most seven more are started.
constexpr unsigned MaxThreads = 8;

struct Range {
    std::uint64_t offset = 0, length = 0;
};

// Hashes [offset, offset + length) of `fd`. 0, the errno value, or -1 when the file ended first.
int hashRange(Io& io, int fd, const Range& r, std::uint8_t* buffer, Digest& out) {
    Hasher h;
    // A range of length 0 skips the loop and yields the digest of no bytes.
    for (std::uint64_t done = 0; done < r.length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(ReadBuffer, r.length - done));
        std::size_t got = 0;
        if (const int e = readFully(io, fd, buffer, want, static_cast<off_t>(r.offset + done), got))
            return e;
        // The -1 cannot be mistaken for an errno value, which is positive; it covers a file that
        // became shorter after its size was taken.
        if (got < want) return -1;
        h.update(buffer, got);
        done += got;
    }
    out = h.finish();
    return 0;
}

// Hashes every range, the longest first, on up to MaxThreads threads. 0, errno, or -1.
int hashRanges(Io& io, int fd, const std::vector<Range>& ranges, std::vector<Digest>& digests) {
    // Sized before any thread starts: each worker writes only the elements whose index it drew, so
    // the vector needs no lock but must not be resized meanwhile.
    digests.assign(ranges.size(), Digest{});
    std::vector<std::size_t> order(ranges.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i, total += ranges[i].length;
    // Starting with the longest keeps a big range from being picked up last, when the other
    // threads would have nothing left to do.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return ranges[a].length > ranges[b].length; });
    std::atomic<std::size_t> next = 0;
    std::atomic<int> failed = 0;
    const auto work = [&] {
        const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(ReadBuffer);
        // The atomic increment hands each position to one thread only. After a failure the others
        // finish their current range and then stop, so digests not yet reached stay at their
        // default value.
        for (std::size_t k; failed == 0 && (k = next++) < order.size();)
            if (const int e = hashRange(io, fd, ranges[order[k]], buffer.get(), digests[order[k]]))
                failed = e;
    };
    // hardware_concurrency() may return 0 when the count is unknown, and the clamp turns that into
    // 1. With 16 hardware threads and 100 MiB to hash the result is 8; with 5 MiB it is 1.
    const unsigned threads =
        total < ThreadedFrom ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // The workers refer to locals of this function, so all must be joined before it returns.
    for (std::thread& t : pool) t.join();
    return failed;
}

// Turns a failure to open or recognise into a result; a directory given as the path is reported as
// not being a regular archive instead of as a system error.
ImageResult fileProblem(const FileError& e, const std::string& path) {
    if (e.error == EISDIR) return {Problem::NotRegularArchive, 0, path};
    return {e.problem, e.error, path};
}

// Hashes all pieces and, in the same batch, the members that no single piece represents, then
// hands the digests out to pieces, members and the whole.
ImageResult hashImage(Io& io, ArchiveImage& image) {
    const std::vector<DirEntry>& entries = image.directory.entries;
    std::vector<Range> ranges;
    // Pieces go in first, so range k is piece k, and the members in `own` follow from index
    // pieces.size() on. The copying below relies on this order.
    for (const Piece& p : image.pieces) ranges.push_back({p.offset, p.length});
    // A member over more than one piece (members that overlap) is hashed on its own.
    std::vector<std::size_t> single(entries.size(), Piece::NoMember), own;
    // A member that is exactly one piece can borrow that piece's digest, which saves reading its
    // bytes twice.
    for (std::size_t k = 0; k < image.pieces.size(); ++k) {
        const Piece& p = image.pieces[k];
        if (p.member != Piece::NoMember && p.offset == std::uint64_t(entries[p.member].offset) &&
            p.length == std::uint64_t(entries[p.member].size))
            single[p.member] = k;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (single[i] == Piece::NoMember && hasBytes(entries[i], image.size)) {
            own.push_back(i);
            ranges.push_back({std::uint64_t(entries[i].offset), std::uint64_t(entries[i].size)});
        }
    std::vector<Digest> digests;
    const int e = hashRanges(io, image.file->fd(), ranges, digests);
    // A negative result means the file ended early; the error is then stored as 0 because no errno
    // value belongs to it.
    if (e) return {e < 0 ? Problem::ShortRead : Problem::ReadFailed, std::max(e, 0), image.path};
    image.pieceDigests.assign(digests.begin(), digests.begin() + image.pieces.size());
    const Digest nothing = digestOf({});
    // Members without readable bytes, being empty or reaching past the end of the file, keep this
    // digest of nothing.
    image.digests.assign(entries.size(), nothing);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (single[i] != Piece::NoMember) image.digests[i] = image.pieceDigests[single[i]];
    for (std::size_t k = 0; k < own.size(); ++k)
        image.digests[own[k]] = digests[image.pieces.size() + k];
    image.whole = wholeDigest(image.size, image.pieces, image.pieceDigests);
    return {};
}

// The bytes after the directory that belong to no member: usually none, so read apart.
ImageResult hashOutside(Io& io, ArchiveImage& image) {
    // Offset just past the signature and the directory bytes that were read.
    const std::uint64_t end = SignatureLength + image.directory.bytesRead;
    Hasher h;
    std::vector<std::uint8_t> buffer;
    image.outsideSize = 0;
    for (const Piece& p : image.pieces) {
        // Skips pieces owned by a member and those that end within the header or directory.
        if (p.member != Piece::NoMember || p.offset + p.length <= end) continue;
        // A piece may begin before the directory ends: for one covering 0 to 500 with `end` at
        // 300, only the 200 bytes from 300 on are hashed.
        const std::uint64_t from = std::max(p.offset, end), length = p.offset + p.length - from;
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, ReadBuffer)));
        for (std::uint64_t done = 0; done < length;) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(length - done, ReadBuffer));
            std::size_t got = 0;
            if (const int e = readFully(io, image.file->fd(), buffer.data(), want,
                                        static_cast<off_t>(from + done), got))
                return {Problem::ReadFailed, e, image.path};
            if (got < want) return {Problem::ShortRead, 0, image.path};
            h.update(buffer.data(), got);
            done += got;
        }
        image.outsideSize += length;
    }
    // All gaps feed one hasher in file order, so the digest covers their joined bytes and not
    // where one gap stops and the next begins.
    image.outside = h.finish();
    return {};
}

}  // namespace

// Callers test this before converting an entry's signed offset and size to unsigned values.
bool hasBytes(const DirEntry& e, std::uint64_t fileSize) {
    return e.size > 0 && fits(fileSize, e.offset, e.size);
}

// Splits the file at each start and end of a member, so the pieces are in order, leave no gap and
// never overlap. In a file of 100 bytes with A at 10 to 40 and B at 30 to 60, the cuts are 0, 10,
// 30, 40, 60 and 100; the pieces belong to nobody, A, A, B and nobody. Neither A nor B is then a
// single piece.
std::vector<Piece> piecesOf(const std::vector<DirEntry>& entries, std::uint64_t fileSize) {
    std::vector<std::uint64_t> cuts{0, fileSize};
    for (const DirEntry& e : entries)
        if (hasBytes(e, fileSize)) {
            cuts.push_back(std::uint64_t(e.offset));
            cuts.push_back(std::uint64_t(e.offset) + std::uint64_t(e.size));
        }
    std::sort(cuts.begin(), cuts.end());
    // Equal cuts would give pieces of length 0. An empty file is left with the one cut 0 and so
    // has no pieces.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Members by start, so that a sweep finds the one starting first that covers each piece.
    std::vector<std::size_t> byStart;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (hasBytes(entries[i], fileSize)) byStart.push_back(i);
    // Stable, so that of members with the same start the one earlier in the directory owns the
    // piece.
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].offset < entries[b].offset;
    });
    std::vector<Piece> pieces;
    std::multimap<std::uint64_t, std::size_t> open;  // by start: members covering the sweep
    std::size_t next = 0;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const std::uint64_t at = cuts[c];
        while (next < byStart.size() && std::uint64_t(entries[byStart[next]].offset) <= at) {
            open.emplace(std::uint64_t(entries[byStart[next]].offset), byStart[next]);
            ++next;
        }
        // Drops members that ended at or before this cut. As every end is itself a cut, those that
        // remain cover the whole piece.
        for (auto it = open.begin(); it != open.end();) {
            const DirEntry& e = entries[it->second];
            it = std::uint64_t(e.offset) + std::uint64_t(e.size) <= at ? open.erase(it) : ++it;
        }
        pieces.push_back(
            {at, cuts[c + 1] - at, open.empty() ? Piece::NoMember : open.begin()->second});
    }
    return pieces;
}

// Numbers equal names from the back: for a, b, a the counts are 1, 0, 0. The last copy has 0 in
// any archive, however many copies precede it.
std::vector<MemberKey> keysOf(const std::vector<DirEntry>& entries) {
    std::vector<MemberKey> keys(entries.size());
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = entries.size(); i-- > 0;) {
        keys[i].name = memberName(entries[i]);
        keys[i].fromLast = seen[keys[i].name]++;
    }
    return keys;
}

// Combines the size with each piece's length and digest, so the file is not read again. The result
// depends on how the pieces were cut as well as on the bytes.
Digest wholeDigest(std::uint64_t fileSize, const std::vector<Piece>& pieces,
                   const std::vector<Digest>& pieceDigests) {
    Hasher h;
    // The 26 is the length of the text without its terminator. Changing the text, or the order of
    // the updates below, changes every digest.
    h.update("quillmere archive digest 1", 26);
    h.updateLe64(fileSize);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        h.updateLe64(pieces[k].length);
        h.update(pieceDigests[k]);
    }
    return h.finish();
}

std::string describe(const ImageResult& r) {
    if (r.problem == Problem::ReadFailed) return r.path + ": " + errorText(r.error);
    return r.path + ": " + std::string(textOf(r.problem));
}

// Leaves the file open in the image for digestImage. That file keeps a reference to `io`, which
// must therefore outlive the image.
ImageResult openImage(const std::string& path, ArchiveImage& image, Io& io) {
    image = ArchiveImage{};
    image.path = path;
    image.file = std::make_unique<ArchiveFile>(io);
    bool recognised = false;
    FileError e = image.file->open(path);
    if (!e) e = FileError::system(image.file->recognise(recognised));
    if (e) return fileProblem(e, path);
    if (!recognised) return {Problem::NotAnArchive, 0, path};
    if (const int r = image.file->readDirectory(image.directory))
        return {Problem::ReadFailed, r, path};
    struct stat st {};
    // Asks the open descriptor and not the path, so the identity is that of the file being read
    // even if the path is replaced meanwhile.
    if (io.fstat(image.file->fd(), &st) != 0) return {Problem::ReadFailed, errno, path};
    image.identity = identityOf(st);
    image.size = image.file->size();
    image.kind = image.file->kind();
    image.header.resize(HeaderSizes[image.kind]);
    std::size_t got = 0;
    if (const int r =
            readFully(io, image.file->fd(), image.header.data(), image.header.size(), 0, got))
        return {Problem::ReadFailed, r, path};
    // A file shorter than its kind's header is no failure here; only the bytes present are kept.
    image.header.resize(got);
    image.pieces = piecesOf(image.directory.entries, image.size);
    return {};
}

// Needs an image that openImage filled successfully, with its file still open.
ImageResult digestImage(ArchiveImage& image, Io& io) {
    if (ImageResult r = hashImage(io, image); r.problem != Problem::None) return r;
    return hashOutside(io, image);
}

ImageResult readImage(const std::string& path, ArchiveImage& image, Io& io) {
    if (ImageResult r = openImage(path, image, io); r.problem != Problem::None) return r;
    return digestImage(image, io);
}

// Gives for each newer member the index of its older counterpart, or NoMember. With two older
// copies of a name and one newer, the newer is paired with the last older copy, since both count 0
// from the end.
std::vector<std::size_t> matchByKey(const std::vector<DirEntry>& older,
                                    const std::vector<DirEntry>& newer) {
    std::map<MemberKey, std::size_t> index;
    const std::vector<MemberKey> oldKeys = keysOf(older), newKeys = keysOf(newer);
    for (std::size_t i = 0; i < oldKeys.size(); ++i) index.emplace(oldKeys[i], i);
    std::vector<std::size_t> match(newer.size(), Piece::NoMember);
    for (std::size_t j = 0; j < newKeys.size(); ++j)
        if (const auto it = index.find(newKeys[j]); it != index.end()) match[j] = it->second;
    return match;
}

namespace {

// Members of `newer` matched by key whose place among the matched ones changed: those outside a
// longest run that keeps the older order.
std::vector<bool> movedOf(const std::vector<std::size_t>& match) {
    // tails[k] is the smallest older index that can end a rising run of k + 1 members,
    // tailIndex[k] the newer member holding it, and parent links each member to the one before it
    // in its run.
    std::vector<std::size_t> js, tails, tailIndex, parent(match.size(), Piece::NoMember);
    for (std::size_t j = 0; j < match.size(); ++j)
        if (match[j] != Piece::NoMember) js.push_back(j);
    for (const std::size_t j : js) {
        // For match 2, 0, 1 tails goes from 2 to 0 and then to 0, 1. The kept run is newer members
        // 1 and 2, so only member 0 counts as moved.
        const auto at = std::lower_bound(tails.begin(), tails.end(), match[j]) - tails.begin();
        if (at > 0) parent[j] = tailIndex[std::size_t(at) - 1];
        if (std::size_t(at) == tails.size()) {
            tails.push_back(match[j]);
            tailIndex.push_back(j);
        } else {
            tails[std::size_t(at)] = match[j];
            tailIndex[std::size_t(at)] = j;
        }
    }
    std::vector<bool> moved(match.size(), false);
    for (const std::size_t j : js) moved[j] = true;
    // Walks the longest run back from its end, clearing the mark on each member in it.
    for (std::size_t j = tailIndex.empty() ? Piece::NoMember : tailIndex.back();
         j != Piece::NoMember; j = parent[j])
        moved[j] = false;
    return moved;
}

// For display only, as the conversion can lose characters; comparisons use the keys and raw name
// fields.
std::string shown(const DirEntry& e) {
    return cp932::toUtf8Lossy(memberName(e));
}

// Negative sizes count as 0.
std::int64_t sizeOf(const DirEntry& e) {
    return std::max<std::int32_t>(e.size, 0);
}

}  // namespace

// Reports the header first, then newer members in their directory order, removed members in the
// older order, and the bytes outside last. One paired member can give up to three differences:
// content, name field and place.
std::vector<Difference> compare(const ArchiveImage& a, const ArchiveImage& b) {
    const std::vector<DirEntry>& olds = a.directory.entries;
    const std::vector<DirEntry>& news = b.directory.entries;
    std::vector<Difference> out;
    if (a.header != b.header) out.push_back({Change::Header, {}, {}, 0, 0});
    const std::vector<std::size_t> match = matchByKey(olds, news);
    std::vector<bool> used(olds.size(), false);
    for (const std::size_t m : match)
        if (m != Piece::NoMember) used[m] = true;
    // Same bytes under a name the older archive had and the newer lacks: a rename.
    std::multimap<Digest, std::size_t> gone;
    for (std::size_t i = 0; i < olds.size(); ++i)
        if (!used[i]) gone.emplace(a.digests[i], i);
    const std::vector<bool> moved = movedOf(match);
    for (std::size_t j = 0; j < news.size(); ++j) {
        const DirEntry& n = news[j];
        if (const std::size_t m = match[j]; m != Piece::NoMember) {
            // The size is compared too because members reaching past the end of the file all carry
            // the digest of nothing.
            if (a.digests[m] != b.digests[j] || sizeOf(olds[m]) != sizeOf(n))
                out.push_back({Change::Changed, shown(n), {}, sizeOf(olds[m]), sizeOf(n)});
            // Paired members have equal names as memberName reads them, yet the stored fields can
            // still differ.
            if (olds[m].name != n.name) out.push_back({Change::NameField, shown(n), {}, 0, 0});
            if (moved[j]) out.push_back({Change::Moved, shown(n), {}, 0, 0});
        } else if (const auto it = gone.find(b.digests[j]); it != gone.end()) {
            out.push_back(
                {Change::Renamed, shown(n), shown(olds[it->second]), sizeOf(n), sizeOf(n)});
            // Marking it used keeps it from being reported as removed, and erasing it lets it
            // explain one rename only: if two new members hold its bytes, the first is renamed and
            // the second added.
            used[it->second] = true;
            gone.erase(it);
        } else {
            out.push_back({Change::Added, shown(n), {}, 0, sizeOf(n)});
        }
    }
    for (std::size_t i = 0; i < olds.size(); ++i)
        if (!used[i]) out.push_back({Change::Removed, shown(olds[i]), {}, sizeOf(olds[i]), 0});
    if (a.outside != b.outside || a.outsideSize != b.outsideSize)
        out.push_back(
            {Change::Outside, {}, {}, std::int64_t(a.outsideSize), std::int64_t(b.outsideSize)});
    return out;
}

std::string_view identifierOf(Change c) {
    switch (c) {
        case Change::Header:
            return "header";
        case Change::Added:
            return "added";
        case Change::Removed:
            return "removed";
        case Change::Changed:
            return "changed";
        case Change::Renamed:
            return "renamed";
        case Change::Moved:
            return "moved";
        case Change::NameField:
            return "name-field";
        case Change::Outside:
            return "outside";
    }
    // Reached only for a value that is none of the enumerators above.
    return "changed";
}

std::string describe(const Difference& d) {
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    switch (d.kind) {
        case Change::Header:
            return "header bytes changed";
        case Change::Added:
            return "added " + d.name + " (" + n(d.newSize) + " bytes)";
        case Change::Removed:
            return "removed " + d.name + " (" + n(d.oldSize) + " bytes)";
        case Change::Changed:
            return "changed " + d.name + " (" + n(d.oldSize) + " -> " + n(d.newSize) + " bytes)";
        case Change::Renamed:
            return "renamed " + d.oldName + " -> " + d.name;
        case Change::Moved:
            return "moved " + d.name;
        case Change::NameField:
            return "name field changed " + d.name;
        case Change::Outside:
            return "bytes outside members changed (" + n(d.oldSize) + " -> " + n(d.newSize) +
                   " bytes)";
    }
    return {};
}

}  // namespace vct
