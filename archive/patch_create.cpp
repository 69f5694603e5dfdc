// Making a patch: NEW's layout, and for each member a copy of an OLD member, a delta against the
// OLD member of its name, or its bytes compressed; the same again from NEW to OLD for the way back.
#include <errno.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "patch_codec.h"
#include "patch_format.h"
#include "vct/archive_creator.h"
#include "vct/compare.h"
#include "vct/patch.h"

namespace vct {

namespace {

// Small members are few bytes to compress: a slower, tighter level costs little there.
constexpr std::uint64_t SmallMember = 1 << 20;
constexpr int SmallLevel = 9, LargeLevel = 3;
// Small members compressed at once, bounding the memory their frames take.
constexpr std::uint64_t BatchBytes = 64 << 20;

// The level depends on the size of the new member alone, so both attempts at a small member in
// flush use the same one.
int levelFor(std::uint64_t size) {
    return size < SmallMember ? SmallLevel : LargeLevel;
}

// The patch file as it is written: where the next byte goes, and the digest of all so far.
class PatchWriter {
public:
    // Both arguments are kept by reference and must outlive the writer.
    PatchWriter(const AppendBytes& append, const std::string& path)
        : append_(append), path_(path) {}
    // The error sticks: after one failed write this goes on returning it, even if a later append
    // succeeds. Digest and position advance before the write, so they are meaningful only while
    // error() is 0.
    [[nodiscard]] int put(const std::uint8_t* p, std::size_t n) {
        hasher_.update(p, n);
        at_ += n;
        if (const int e = append_(p, n)) error_ = e;
        return error_;
    }
    // What a failed write said, with the patch's name.
    std::string failure() const { return path_ + ": " + errorText(error_); }
    int error() const { return error_; }
    [[nodiscard]] int put(const std::string& s) {
        return put(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    // The function returned holds `this`, so it must not be used after the writer is gone. Going
    // through put keeps digest and position in step with frames that are streamed out.
    AppendBytes sink() {
        return [this](const std::uint8_t* p, std::size_t n) { return put(p, n); };
    }
    std::uint64_t at() const { return at_; }
    Digest finish() { return hasher_.finish(); }

private:
    const AppendBytes& append_;
    const std::string& path_;
    int error_ = 0;
    patchformat::PatchHasher hasher_;
    std::uint64_t at_ = 0;
};

// Carries a finished message from deep inside ScriptMaker up to createPatch, which catches it
// there and returns the line.
struct Failure {
    std::string line;
};

PatchArchive summaryOf(const ArchiveImage& a) {
    return {a.size, a.whole, a.header};
}

// The stretches of the archive that belong to no member, in the order of its pieces.
std::vector<codec::Range> outsideRanges(const ArchiveImage& a) {
    std::vector<codec::Range> ranges;
    for (const Piece& p : a.pieces)
        if (p.member == Piece::NoMember) ranges.push_back({p.offset, p.length});
    return ranges;
}

std::uint64_t totalOf(const std::vector<codec::Range>& ranges) {
    std::uint64_t total = 0;
    for (const codec::Range& r : ranges) total += r.length;
    return total;
}

// Joins the ranges into one block in memory, without gaps. A file that ends early is a failure
// like a read error, so the result has the full length whenever it is returned.
std::vector<std::uint8_t> readRanges(Io& io, const ArchiveImage& a,
                                     const std::vector<codec::Range>& ranges) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(totalOf(ranges)));
    std::size_t at = 0;
    for (const codec::Range& r : ranges) {
        std::size_t got = 0;
        const int e =
            readFully(io, a.file->fd(), bytes.data() + at, static_cast<std::size_t>(r.length),
                      static_cast<off_t>(r.offset), got);
        if (e || got != r.length)
            throw Failure{a.path + ": " + (e ? errorText(e) : "cut short while read")};
        at += got;
    }
    return bytes;
}

// Builds the script for one direction and writes its frames on the way. Sources are settled for
// all members first, then writeBlobs fills in the frames, then outside deals with the remaining
// bytes; flush may still turn a Delta into a Whole.
class ScriptMaker {
public:
    ScriptMaker(Io& io, const ArchiveImage& from, const ArchiveImage& to, PatchWriter& w,
                PatchStats& stats)
        : io_(io), from_(from), to_(to), w_(w), stats_(stats) {}

    PatchScript make() {
        PatchScript s;
        s.from = summaryOf(from_);
        s.to = summaryOf(to_);
        const auto& olds = from_.directory.entries;
        // `base` keeps the order of the old directory, so an index into one is an index into the
        // other; MadeMember::from relies on that.
        for (std::size_t i = 0; i < olds.size(); ++i)
            s.base.push_back({olds[i], from_.digests[i], false});
        // Going backwards lets the lowest index win where several old members hold the same bytes:
        // with equal digests at 2 and 5, entry 5 is stored first and then replaced by 2.
        std::map<Digest, std::size_t> byDigest;
        for (std::size_t i = olds.size(); i-- > 0;)
            if (hasBytes(olds[i], from_.size)) byDigest[from_.digests[i]] = i;
        const std::vector<std::size_t> match = matchByKey(olds, to_.directory.entries);
        for (std::size_t j = 0; j < to_.directory.entries.size(); ++j)
            s.made.push_back(member(j, match[j], byDigest, s.base));
        writeBlobs(s);
        outside(s);
        return s;
    }

private:
    // Where the member's bytes come from; Whole and Delta get their frame in writeBlobs.
    MadeMember member(std::size_t j, std::size_t m, const std::map<Digest, std::size_t>& byDigest,
                      std::vector<BaseMember>& base) {
        // A member without bytes keeps its default source and gets no frame.
        MadeMember made{to_.directory.entries[j], to_.digests[j]};
        if (!hasBytes(made.entry, to_.size)) return made;
        const bool named = m != Piece::NoMember && hasBytes(base[m].entry, from_.size);
        // An unchanged member of the same name does not mark the old one as needed, so this branch
        // causes no digest to be stored for it.
        if (named && base[m].digest == made.digest) return copy(made, m);
        if (const auto it = byDigest.find(made.digest); it != byDigest.end()) {
            base[it->second].needed = true;  // its bytes under another name
            return copy(made, it->second);
        }
        // The mark is set even if the member ends up Whole, for instance because the old one has
        // no bytes or the two are too large together.
        if (m != Piece::NoMember) base[m].needed = true;  // changed: only from that version
        const std::uint64_t size = std::uint64_t(made.entry.size);
        // Old and new bytes must fit into one window together: 100 MiB against 30 MiB would exceed
        // 128 MiB and goes in Whole. takeMade refuses a Delta over the same limit.
        made.source = named && std::uint64_t(base[m].entry.size) + size <= MaxWindow
                          ? Source::Delta
                          : Source::Whole;
        // For a Whole member this may be NoMember cut to 32 bits; putScript writes the field only
        // for Copy and Delta.
        made.from = static_cast<std::uint32_t>(m);
        return made;
    }

    // The frames of the members that carry bytes, in the script's order. Small members are
    // compressed on several threads a batch at a time, both against their old bytes and on their
    // own, keeping the smaller; a large one is streamed into the patch with zstd's own workers.
    void writeBlobs(PatchScript& s) {
        std::vector<std::size_t> batch;
        std::uint64_t batchBytes = 0;
        for (std::size_t j = 0; j < s.made.size(); ++j) {
            MadeMember& m = s.made[j];
            if (m.source != Source::Whole && m.source != Source::Delta) continue;
            const std::uint64_t size = std::uint64_t(m.entry.size);
            if (size < SmallMember) {
                batch.push_back(j);
                batchBytes += size;
                // Each member here is under 1 MiB, so a batch stops growing before it reaches 65
                // MiB of input.
                if (batchBytes >= BatchBytes) flush(s, batch), batchBytes = 0;
                continue;
            }
            // The waiting small members go out first, which keeps the frames in the script's
            // order.
            flush(s, batch);
            batchBytes = 0;
            // Must stay alive until frame returns, since zstd only refers to it.
            const std::vector<std::uint8_t> prefix =
                m.source == Source::Delta ? baseBytes(s, m) : std::vector<std::uint8_t>{};
            // Braces evaluate from left to right, so the position is taken before frame moves it.
            // With the order turned round, the offset would point at the end of the frame.
            m.blob = {w_.at(), frame(rangeOf(m), prefix, size, w_.sink())};
            count(m);
        }
        flush(s, batch);
    }

    std::vector<codec::Range> rangeOf(const MadeMember& m) const {
        return {{std::uint64_t(m.entry.offset), std::uint64_t(m.entry.size)}};
    }

    std::vector<std::uint8_t> baseBytes(const PatchScript& s, const MadeMember& m) const {
        const DirEntry& e = s.base[m.from].entry;
        return readRanges(io_, from_, {{std::uint64_t(e.offset), std::uint64_t(e.size)}});
    }

    void count(const MadeMember& m) {
        ++(m.source == Source::Delta ? stats_.deltas : stats_.whole);
    }

    // Compresses the batch in memory on several threads, then writes the frames from this thread
    // alone. Workers draw indices from `next`, and each touches only its own slot in `frames` and
    // its own member, so these need no lock.
    void flush(PatchScript& s, std::vector<std::size_t>& batch) {
        std::vector<std::string> frames(batch.size());
        std::atomic<std::size_t> next = 0;
        std::optional<Failure> failed;
        std::mutex failing;
        const auto work = [&] {
            try {
                for (std::size_t k; (k = next++) < batch.size();) {
                    MadeMember& m = s.made[batch[k]];
                    const std::uint64_t size = std::uint64_t(m.entry.size);
                    std::string whole;
                    frame(rangeOf(m), {}, size, appender(whole));
                    if (m.source == Source::Delta) {
                        std::string delta;
                        frame(rangeOf(m), baseBytes(s, m), size, appender(delta));
                        // The delta must be strictly smaller; at equal size the frame that needs
                        // no old bytes wins.
                        if (delta.size() < whole.size()) {
                            frames[k] = std::move(delta);
                            continue;
                        }
                        // The source has to follow the frame that is kept, because count,
                        // putScript and the decoding side go by it.
                        m.source = Source::Whole;
                    }
                    frames[k] = std::move(whole);
                }
            } catch (const Failure& f) {
                // Moving `next` to the end keeps the other workers from starting another member;
                // those under way are finished. If several fail, the last one stored is reported.
                const std::lock_guard lock(failing);
                failed = f;
                next = batch.size();
            }
        };
        // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of
        // 1. The calling thread works too, so 8 threads means 7 in the pool.
        const unsigned threads =
            batch.size() < 2 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        // The join has to come before the throw: the workers use locals of this function, and
        // destroying a thread that is still joinable ends the program.
        for (std::thread& t : pool) t.join();
        if (failed) throw *failed;
        // Frames are written in the order of the batch, whichever thread finished first.
        for (std::size_t k = 0; k < batch.size(); ++k) {
            s.made[batch[k]].blob = put(frames[k]);
            count(s.made[batch[k]]);
        }
        batch.clear();
    }

    MadeMember copy(MadeMember made, std::size_t from) {
        made.source = Source::Copy;
        made.from = static_cast<std::uint32_t>(from);
        ++stats_.copied;
        return made;
    }

    // Holds the string by reference, so the string must live as long as the function returned.
    static AppendBytes appender(std::string& s) {
        return [&s](const std::uint8_t* p, std::size_t n) {
            s.append(reinterpret_cast<const char*>(p), n);
            return 0;
        };
    }

    // The offset is taken before writing, while it still names the first byte of the frame.
    Blob put(const std::string& s) {
        const Blob b{w_.at(), s.size()};
        if (w_.put(s) != 0) throw Failure{w_.failure()};
        return b;
    }

    std::uint64_t frame(const std::vector<codec::Range>& ranges,
                        std::span<const std::uint8_t> prefix, std::uint64_t size,
                        const AppendBytes& sink) {
        std::uint64_t written = 0;
        const int e =
            codec::compress(io_, to_.file->fd(), ranges, prefix, levelFor(size), sink, written);
        // The writer is asked first because compress returns an errno value both for a failed read
        // and for a failed write. Only error() tells them apart, so that the message names the
        // right file.
        if (w_.error()) throw Failure{w_.failure()};
        if (e > 0) throw Failure{to_.path + ": " + errorText(e)};
        if (e < 0) throw Failure{to_.path + ": changed while read, or could not be compressed"};
        return written;
    }

    void outside(PatchScript& s) {
        const std::vector<codec::Range> mine = outsideRanges(to_), theirs = outsideRanges(from_);
        s.outsideSize = totalOf(mine);
        // Nothing lies outside the members, so the source and blob stay at their defaults.
        if (s.outsideSize == 0) return;
        const std::uint64_t before = totalOf(theirs);
        // The limit comes before the comparison because both sides are then read into memory. It
        // also covers bytes that turn out equal: takeOutside refuses a Copy over it just as it
        // does a Delta.
        if (before + s.outsideSize > MaxWindow) {
            s.outsideSource = Source::Whole;
            s.outsideBlob = {w_.at(), frame(mine, {}, s.outsideSize, w_.sink())};
            return;
        }
        const std::vector<std::uint8_t> old = readRanges(io_, from_, theirs);
        if (old == readRanges(io_, to_, mine)) {
            s.outsideSource = Source::Copy;
            return;
        }
        s.outsideSource = Source::Delta;
        s.outsideBlob = {w_.at(), frame(mine, old, s.outsideSize, w_.sink())};
    }

    Io& io_;
    const ArchiveImage& from_;
    const ArchiveImage& to_;
    PatchWriter& w_;
    PatchStats& stats_;
};

// Compares device and inode, so the same file is recognised under another path or through a link.
// An output that does not exist yet fails stat and counts as different.
bool sameFile(const std::string& a, const FileIdentity& b) {
    struct stat st {};
    return ::stat(a.c_str(), &st) == 0 && st.st_dev == b.device && st.st_ino == b.inode;
}

}  // namespace

// Lays the patch out as head, forward frames, backward frames if wanted, tables, trail. The tables
// follow the frames because they hold frame offsets that are known only once the frames are
// written.
std::string createPatch(const std::string& older, const std::string& newer,
                        const std::string& output, bool reversible, Io& io, PatchStats* stats) {
    ArchiveImage x, y;
    // Declared after `y`, the future is destroyed before it, and its destructor waits for the
    // thread; `y` is therefore still there if readImage below throws.
    auto readingNewer = std::async(std::launch::async, [&] { return readImage(newer, y, io); });
    const ImageResult rx = readImage(older, x, io);
    const ImageResult ry = readingNewer.get();
    if (rx.problem != Problem::None) return describe(rx);
    if (ry.problem != Problem::None) return describe(ry);
    for (const ArchiveImage* a : {&x, &y})
        if (a->size > MaxPatchedArchive) return a->path + ": larger than a patch can hold (4 GiB)";
    if (sameFile(output, x.identity) || sameFile(output, y.identity))
        return output + ": is one of the archives compared";
    PatchStats local;
    PatchStats& s = stats ? *stats : local;
    // A CreateResult cannot carry the text of a Failure, so the text passes round writeFile in
    // this variable and takes precedence over the result.
    std::string failed;
    const CreateResult r = writeFile(
        output,
        [&](const AppendBytes& append) -> CreateResult {
            PatchWriter w(append, output);
            try {
                if (const int e = w.put(patchformat::head(reversible)))
                    return {Problem::WriteFailed, e, output};
                const PatchScript forward = ScriptMaker(io, x, y, w, s).make();
                std::optional<PatchScript> backward;
                // The same maker with the archives swapped. Its frames follow the forward ones in
                // the same file, and its counts add to the same stats.
                if (reversible) backward = ScriptMaker(io, y, x, w, s).make();
                std::string plain;
                patchformat::putScript(plain, forward);
                if (backward) patchformat::putScript(plain, *backward);
                const std::string tables = patchformat::compressTables(plain);
                const std::uint64_t tablesAt = w.at();
                if (const int e = w.put(tables)) return {Problem::WriteFailed, e, output};
                // The digest covers everything up to here. The trail holds that digest, so it goes
                // straight to `append` and past the writer; parse likewise digests only the bytes
                // before the trail.
                const std::string trail = patchformat::trail(tablesAt, tables.size(), w.finish());
                if (const int e =
                        append(reinterpret_cast<const std::uint8_t*>(trail.data()), trail.size()))
                    return {Problem::WriteFailed, e, output};
                // at() does not include the trail, which bypassed the writer.
                s.patchBytes = w.at() + trail.size();
            } catch (const Failure& f) {
                failed = f.line;
                return {Problem::Stopped, 0, output};
            }
            return {};
        },
        io);
    if (!failed.empty()) return failed;
    if (r.problem != Problem::None) return describe(r);
    return {};
}

}  // namespace vct
