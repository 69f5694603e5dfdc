// Applying a patch: every member it needs is checked first, then the new archive is written
// through the archive writer's temporary, and renamed in only once its digests match.
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "patch_codec.h"
#include "patch_format.h"
#include "vct/archive_creator.h"
#include "vct/compare.h"
#include "vct/cp932.h"
#include "vct/patch.h"

namespace vct {

namespace {

// Larger than the writer's buffer, so that most of each goes to the file without a copy.
constexpr std::size_t Chunk = 4 << 20;
// Members that overlap are rebuilt side by side; each decoder may hold a window and an old
// member, so only this many are kept at once.
constexpr std::size_t MaxLiveDecoders = 2;

struct Refusal {
    std::string line;
};
// Written as if the archive were the one the patch was made from, it turned out not to be.
struct NotExact {};

// Members compressed on their own are decoded, and their digests taken, on other threads from
// the start, while the archive is digested and the result written; the writing takes each
// member's bytes as they are decoded. At most this many bytes are held so.
constexpr std::uint64_t PredecodeBudget = 256 << 20;
constexpr std::size_t PredecodeThreads = 4;

class Decoded {
public:
    explicit Decoded(std::size_t size) : size_(size) {}

    // The member's first `upTo` bytes, once decoded; empty when its frame does not decode.
    std::optional<std::span<const std::uint8_t>> wait(std::size_t upTo) {
        std::unique_lock lock(m_);
        moved_.wait(lock, [&] { return ready_ >= upTo || failed_; });
        if (ready_ < upTo) return std::nullopt;
        return std::span<const std::uint8_t>(bytes_.get(), upTo);
    }
    // The digest of the member's bytes, once all are decoded and hashed; none when they do not
    // decode.
    std::optional<Digest> digest() {
        std::unique_lock lock(m_);
        moved_.wait(lock, [&] { return hashed_ || failed_; });
        if (failed_) return std::nullopt;
        return digest_;
    }

    // Decodes `frame` while another thread hashes the bytes done: a large member takes about as
    // long as the slower of the two, not both.
    void decode(std::span<const std::uint8_t> frame) {
        constexpr std::size_t Small = 4 << 20;
        {
            const std::lock_guard lock(m_);
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
        }
        std::optional<std::thread> hashing;
        if (size_ > Small)  // not worth a thread below
            hashing.emplace([&] { hash(); });
        const bool ok = codec::decodeInto(frame, {bytes_.get(), size_}, [&](std::size_t done) {
                            const std::lock_guard lock(m_);
                            ready_ = done;
                            moved_.notify_all();
                        }).empty();
        if (!ok) {
            const std::lock_guard lock(m_);
            failed_ = true;
            moved_.notify_all();
        }
        if (hashing)
            hashing->join();
        else if (ok)
            hash();
    }

private:
    void hash() {
        Hasher h;
        for (std::size_t done = 0; done < size_;) {
            std::unique_lock lock(m_);
            moved_.wait(lock, [&] { return ready_ > done || failed_; });
            if (failed_) return;
            const std::size_t upTo = ready_;
            lock.unlock();
            h.update(bytes_.get() + done, upTo - done);
            done = upTo;
        }
        const Digest d = h.finish();
        const std::lock_guard lock(m_);
        digest_ = d;
        hashed_ = true;
        moved_.notify_all();
    }

    const std::size_t size_;
    std::mutex m_;
    std::condition_variable moved_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // not zeroed first: the decoder fills it
    std::size_t ready_ = 0;                  // guarded by m_, as are the rest
    bool failed_ = false, hashed_ = false;
    Digest digest_{};
};

// The members decoded ahead, the largest first, on a few threads.
class Predecoding {
public:
    Predecoding(const PatchScript& s, std::span<const std::uint8_t> patch) {
        std::uint64_t used = 0;
        for (std::size_t j = 0; j < s.made.size(); ++j) {
            const MadeMember& m = s.made[j];
            const auto size = static_cast<std::uint64_t>(std::max(m.entry.size, 0));
            if (m.source != Source::Whole || size == 0 || used + size > PredecodeBudget) continue;
            chosen_.push_back(j);
            members_.emplace(j, std::make_unique<Decoded>(static_cast<std::size_t>(size)));
            used += size;
        }
        std::sort(chosen_.begin(), chosen_.end(), [&](std::size_t a, std::size_t b) {
            return s.made[a].entry.size > s.made[b].entry.size;
        });
        const auto work = [this, &s, patch] {
            for (std::size_t k; (k = next_++) < chosen_.size();) {
                const MadeMember& m = s.made[chosen_[k]];
                members_.at(chosen_[k])->decode(patch.subspan(m.blob.offset, m.blob.length));
            }
        };
        for (std::size_t t = 0; t < std::min(PredecodeThreads, chosen_.size()); ++t)
            pool_.emplace_back(work);
    }
    ~Predecoding() {
        for (std::thread& t : pool_) t.join();
    }
    Predecoding(const Predecoding&) = delete;
    Predecoding& operator=(const Predecoding&) = delete;

    Decoded* find(std::size_t j) {
        const auto d = members_.find(j);
        return d == members_.end() ? nullptr : d->second.get();
    }

private:
    std::vector<std::size_t> chosen_;
    std::map<std::size_t, std::unique_ptr<Decoded>> members_;  // made before the threads start
    std::atomic<std::size_t> next_ = 0;
    std::vector<std::thread> pool_;
};

// Whether `t` has the directory of the archive the script was made from, entry for entry.
bool sameEntries(const ArchiveImage& t, const std::vector<BaseMember>& base) {
    const std::vector<DirEntry>& entries = t.directory.entries;
    return entries.size() == base.size() && std::equal(entries.begin(), entries.end(), base.begin(),
                                                       [](const DirEntry& a, const BaseMember& b) {
                                                           return a.name == b.entry.name &&
                                                                  a.offset == b.entry.offset &&
                                                                  a.size == b.entry.size;
                                                       });
}

std::string shown(const DirEntry& e) {
    return cp932::toUtf8Lossy(memberName(e));
}

// Gives one member's bytes in order, from the archive or from the patch.
class MemberReader {
public:
    // From the archive's bytes at `offset`.
    MemberReader(Io& io, const ArchiveImage& archive, std::uint64_t offset)
        : io_(&io), archive_(&archive), offset_(offset) {}
    // From a frame in the patch, against `prefix` (which it keeps) unless empty.
    MemberReader(std::span<const std::uint8_t> frame, std::vector<std::uint8_t> prefix,
                 std::uint64_t size)
        : prefix_(std::move(prefix)),
          decoder_(std::make_unique<codec::Decoder>(frame, std::span(prefix_), size)) {}

    // From bytes held in memory.
    explicit MemberReader(std::vector<std::uint8_t> bytes)
        : prefix_(std::move(bytes)), memory_(prefix_), inMemory_(true) {}
    // From bytes decoded ahead from `frame`, as they are; where it does not decode, the frame is
    // decoded again here, to say why.
    MemberReader(Decoded& ahead, std::span<const std::uint8_t> frame, std::uint64_t size)
        : frame_(frame), size_(size), ahead_(&ahead) {}

    bool decodes() const { return decoder_ != nullptr; }

    void read(std::uint8_t* out, std::size_t n) {
        if (ahead_) {
            if (const auto bytes = ahead_->wait(static_cast<std::size_t>(at_) + n)) {
                std::copy_n(bytes->data() + at_, n, out);
                at_ += n;
                return;
            }
            ahead_ = nullptr;
            decoder_ = std::make_unique<codec::Decoder>(frame_, std::span(prefix_), size_);
            if (std::string e = decoder_->skip(at_); !e.empty()) throw Refusal{"patch: " + e};
        }
        if (decoder_) {
            if (std::string e = decoder_->read(out, n); !e.empty()) throw Refusal{"patch: " + e};
        } else if (inMemory_) {
            if (n > memory_.size() - at_) throw Refusal{"patch: bytes shorter than stated"};
            std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(at_), n, out);
        } else {
            std::size_t got = 0;
            const int e = readFully(*io_, archive_->file->fd(), out, n,
                                    static_cast<off_t>(offset_ + at_), got);
            if (e) throw Refusal{archive_->path + ": " + errorText(e)};
            if (got < n) throw Refusal{archive_->path + ": cut short while read"};
        }
        at_ += n;
    }
    void skipTo(std::uint64_t position) {
        if (position < at_) throw Refusal{"patch: members in an order it cannot rebuild"};
        if (decoder_) {
            if (std::string e = decoder_->skip(position - at_); !e.empty())
                throw Refusal{"patch: " + e};
        }
        at_ = position;
    }

private:
    Io* io_ = nullptr;
    const ArchiveImage* archive_ = nullptr;
    std::uint64_t offset_ = 0, at_ = 0;
    std::vector<std::uint8_t> prefix_;  // a decoder's old bytes, or the bytes read in memory
    std::span<const std::uint8_t> memory_;
    bool inMemory_ = false;
    std::unique_ptr<codec::Decoder> decoder_;
    std::span<const std::uint8_t> frame_;
    std::uint64_t size_ = 0;
    Decoded* ahead_ = nullptr;
};

std::vector<std::uint8_t> memberBytes(Io& io, const ArchiveImage& a, std::size_t i) {
    const DirEntry& e = a.directory.entries[i];
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(e.size, 0)));
    MemberReader(io, a, std::uint64_t(e.offset)).read(bytes.data(), bytes.size());
    return bytes;
}

// The bytes of `archive` outside members, in file order.
std::vector<std::uint8_t> outsideBytes(Io& io, const ArchiveImage& a) {
    std::vector<std::uint8_t> bytes;
    for (const Piece& p : a.pieces)
        if (p.member == Piece::NoMember) {
            const std::size_t at = bytes.size();
            bytes.resize(at + static_cast<std::size_t>(p.length));
            MemberReader(io, a, p.offset)
                .read(bytes.data() + at, static_cast<std::size_t>(p.length));
        }
    return bytes;
}

// Copies `count` bytes from `reader` to the output, hashing them unless `h` is null. Each
// chunk is hashed on another thread while the next is read and this one written, the two
// buffers taking turns.
void pass(MemberReader& reader, std::uint64_t count, const AppendBytes& append, Hasher* h,
          std::array<std::vector<std::uint8_t>, 2>& buffers, const std::string& target) {
    std::future<void> hashing;
    for (std::uint64_t done = 0, k = 0; done < count; ++k) {
        std::vector<std::uint8_t>& buffer = buffers[k % 2];
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size()));
        reader.read(buffer.data(), n);
        if (hashing.valid()) hashing.get();
        if (h && n == count) {
            h->update(buffer.data(), n);
        } else if (h) {
            hashing =
                std::async(std::launch::async, [h, &buffer, n] { h->update(buffer.data(), n); });
        }
        if (const int e = append(buffer.data(), n)) throw Refusal{target + ": " + errorText(e)};
        done += n;
    }
    if (hashing.valid()) hashing.get();
}

class Applier {
public:
    // `t` is digested on another thread until `digested` has returned; `ahead` decodes members
    // meanwhile.
    Applier(Io& io, std::span<const std::uint8_t> patch, const PatchScript& s,
            const ArchiveImage& t, const std::string& target, Predecoding& ahead,
            std::function<const ImageResult&()> digested)
        : io_(io),
          patch_(patch),
          s_(s),
          t_(t),
          target_(target),
          ahead_(ahead),
          digested_(std::move(digested)),
          buffer_{std::vector<std::uint8_t>(Chunk), std::vector<std::uint8_t>(Chunk)} {}

    Decoded* decodedOf(std::size_t j) {
        return s_.made[j].source == Source::Whole ? ahead_.find(j) : nullptr;
    }
    // The digest of a member decoded ahead, all of whose bytes were written.
    static Digest digestOf(Decoded& d) {
        const std::optional<Digest> digest = d.digest();
        if (!digest) throw Refusal{"patch: a member that does not decode"};
        return *digest;
    }

    // The member the script makes at `j`, its bases being `base` (the archive's member for each
    // of the script's base members).
    std::unique_ptr<MemberReader> reader(std::size_t j, const std::vector<std::size_t>& base) {
        const MadeMember& m = s_.made[j];
        const std::uint64_t size = std::uint64_t(m.entry.size);
        if ((m.source == Source::Copy || m.source == Source::Delta) &&
            base[m.from] == Piece::NoMember)
            throw Refusal{shown(s_.base[m.from].entry) + ": not in " + t_.path};
        switch (m.source) {
            case Source::Copy:
                return std::make_unique<MemberReader>(
                    io_, t_, std::uint64_t(t_.directory.entries[base[m.from]].offset));
            case Source::Whole:
                if (Decoded* d = decodedOf(j))
                    return std::make_unique<MemberReader>(*d, frame(m.blob), size);
                return std::make_unique<MemberReader>(frame(m.blob), std::vector<std::uint8_t>{},
                                                      size);
            case Source::Delta:
                return std::make_unique<MemberReader>(frame(m.blob),
                                                      memberBytes(io_, t_, base[m.from]), size);
            case Source::None:
                break;
        }
        throw Refusal{"patch: a member without bytes"};
    }

    // The archive the script makes, byte for byte, from the one it was made from. The archive
    // may still be digested meanwhile: the copies' digests are taken from it at the end, and
    // NotExact thrown if it is not that archive after all.
    void exact(const AppendBytes& append) {
        std::vector<DirEntry> entries;
        for (const MadeMember& m : s_.made) entries.push_back(m.entry);
        const std::vector<Piece> pieces = piecesOf(entries, s_.to.size);
        std::vector<std::size_t> same(t_.directory.entries.size());
        for (std::size_t i = 0; i < same.size(); ++i) same[i] = i;
        MemberReader outside = outsideReader();
        std::map<std::size_t, std::unique_ptr<MemberReader>> open;
        std::vector<Digest> digests;
        std::vector<std::pair<std::size_t, std::size_t>> copied;  // digests[first]: member second
        std::vector<std::pair<std::size_t, Decoded*>> decoded;    // digests[first]: second's
        Hasher h;
        for (const Piece& p : pieces) {
            if (p.member == Piece::NoMember) {
                pass(outside, p.length, append, &h, buffer_, target_);
            } else {
                const DirEntry& e = entries[p.member];
                auto& r = open[p.member];
                if (!r) r = reader(p.member, same);
                if (r->decodes() && liveDecoders(open) > MaxLiveDecoders)
                    throw Refusal{"patch: too many overlapping members to rebuild"};
                r->skipTo(p.offset - std::uint64_t(e.offset));
                // A whole member copied from the archive has the digest it is read with, one
                // decoded ahead the digest taken as it was decoded.
                const bool whole =
                    p.offset == std::uint64_t(e.offset) && p.length == std::uint64_t(e.size);
                const MadeMember& m = s_.made[p.member];
                const bool isCopy = whole && m.source == Source::Copy;
                Decoded* d = whole ? decodedOf(p.member) : nullptr;
                const bool known = isCopy || d;
                pass(*r, p.length, append, known ? nullptr : &h, buffer_, target_);
                if (p.offset + p.length == std::uint64_t(e.offset) + std::uint64_t(e.size))
                    open.erase(p.member);
                if (isCopy) copied.emplace_back(digests.size(), m.from);
                if (d) decoded.emplace_back(digests.size(), d);
                if (known) {
                    digests.emplace_back();
                    continue;
                }
            }
            digests.push_back(h.finish());
        }
        exactAfterAll();
        for (const auto& [at, member] : copied) digests[at] = t_.digests[member];
        for (const auto& [at, d] : decoded) digests[at] = digestOf(*d);
        if (wholeDigest(s_.to.size, pieces, digests) != s_.to.whole)
            throw Refusal{target_ + ": not the archive this patch makes; nothing written"};
        unchanged();
    }

    // Waits for the archive's digests: a problem reading it is a refusal, another archive than
    // the one the patch was made from NotExact.
    void exactAfterAll() {
        if (const ImageResult& r = digested_(); r.problem != Problem::None)
            throw Refusal{describe(r)};
        if (t_.size != s_.from.size || t_.whole != s_.from.whole) throw NotExact{};
    }

    // The archive's members with the script's changes, laid out afresh.
    void members(const AppendBytes& append) {
        const std::vector<std::size_t> base = checkNeeded();
        const std::vector<Slot> slots = arrange(base);
        std::string head = s_.from.header != s_.to.header ? s_.to.header : t_.header;
        const std::size_t kind =
            recognise(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()))
                .value_or(t_.kind);
        const std::size_t headerLength = HeaderSizes[kind];
        head.resize(headerLength, '\0');
        std::uint64_t offset = headerLength + (slots.size() + 1) * DirEntrySize;
        std::string directory = head;
        for (const Slot& slot : slots) {
            directory.append(reinterpret_cast<const char*>(slot.field.data()), slot.field.size());
            patchformat::putLe32(directory, static_cast<std::uint32_t>(slot.size ? offset : 0));
            patchformat::putLe32(directory, static_cast<std::uint32_t>(slot.size));
            offset += slot.size;
            if (offset > std::uint64_t(MaxOffset))
                throw Refusal{target_ + ": would be larger than an archive can be"};
        }
        directory.append(DirEntrySize, '\0');
        if (const int e =
                append(reinterpret_cast<const std::uint8_t*>(directory.data()), directory.size()))
            throw Refusal{target_ + ": " + errorText(e)};
        Hasher h;
        for (const Slot& slot : slots) {
            if (slot.size == 0) continue;
            std::unique_ptr<MemberReader> r =
                slot.made != Piece::NoMember
                    ? reader(slot.made, base)
                    : std::make_unique<MemberReader>(
                          io_, t_, std::uint64_t(t_.directory.entries[slot.kept].offset));
            Decoded* d = slot.made != Piece::NoMember ? decodedOf(slot.made) : nullptr;
            const bool hash = slot.expected && !d;
            pass(*r, slot.size, append, hash ? &h : nullptr, buffer_, target_);
            if (slot.expected && (hash ? h.finish() : digestOf(*d)) != *slot.expected)
                throw Refusal{shown(s_.made[slot.made].entry) +
                              ": not what this patch makes; nothing written"};
        }
        unchanged();
    }

    // For each base member, the archive's member of its name; every needed one checked.
    std::vector<std::size_t> checkNeeded() {
        std::vector<DirEntry> entries;
        for (const BaseMember& b : s_.base) entries.push_back(b.entry);
        const std::vector<std::size_t> base = matchByKey(t_.directory.entries, entries);
        std::vector<std::string> problems;
        if (s_.from.header != s_.to.header && t_.header != s_.from.header)
            problems.push_back("header: not the version this patch was made from");
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (!s_.base[i].needed) continue;
            const std::string name = shown(s_.base[i].entry);
            if (base[i] == Piece::NoMember)
                problems.push_back(name + ": not in " + t_.path);
            else if (t_.digests[base[i]] != s_.base[i].digest ||
                     t_.directory.entries[base[i]].size != s_.base[i].entry.size ||
                     !hasBytes(t_.directory.entries[base[i]], t_.size))
                problems.push_back(name + ": not the version this patch was made from");
        }
        if (!problems.empty()) throw problems;
        return base;
    }

private:
    // The bytes copied without being hashed again are those digested: the archive is the same
    // file, unchanged, as when it was read.
    void unchanged() {
        struct stat st {};
        if (io_.fstat(t_.file->fd(), &st) != 0 || identityOf(st) != t_.identity)
            throw Refusal{t_.path + ": changed while the patch was applied; nothing written"};
    }

    struct Slot {
        NameField field{};
        std::uint64_t size = 0;
        std::size_t made = Piece::NoMember;  // the script's record, or
        std::size_t kept = Piece::NoMember;  // the archive's member kept as it is
        std::optional<Digest> expected;
    };

    // The script's records in its order; the archive's members it knows nothing of stay after
    // the member that came before them.
    std::vector<Slot> arrange(const std::vector<std::size_t>& base) {
        std::vector<DirEntry> baseEntries, made;
        for (const BaseMember& b : s_.base) baseEntries.push_back(b.entry);
        for (const MadeMember& m : s_.made) made.push_back(m.entry);
        const std::vector<std::size_t> keyed = matchByKey(baseEntries, made);
        const std::size_t n = t_.directory.entries.size();
        std::vector<bool> known(n, false);
        for (const std::size_t b : base)
            if (b != Piece::NoMember) known[b] = true;
        std::vector<std::optional<Slot>> records(s_.made.size());
        std::vector<std::size_t> slotOfMember(n, Piece::NoMember);
        for (std::size_t j = 0; j < s_.made.size(); ++j) {
            const MadeMember& m = s_.made[j];
            Slot slot{m.entry.name, std::uint64_t(std::max(m.entry.size, 0)), j};
            const std::size_t anchor =
                keyed[j] == Piece::NoMember ? Piece::NoMember : base[keyed[j]];
            if (m.source == Source::Copy && !s_.base[m.from].needed) {
                // Unchanged: the archive's own version, or nothing where it has none.
                if (base[m.from] == Piece::NoMember) continue;
                slot.made = Piece::NoMember;
                slot.kept = base[m.from];
                const DirEntry& kept = t_.directory.entries[slot.kept];
                slot.size = hasBytes(kept, t_.size) ? std::uint64_t(kept.size) : 0;
            } else if (m.source != Source::None) {
                slot.expected = m.digest;
            }
            if (m.source == Source::None) slot.size = 0;
            if (anchor != Piece::NoMember) slotOfMember[anchor] = j;
            records[j] = slot;
        }
        std::vector<std::vector<Slot>> after(s_.made.size() + 1);  // [0]: before every record
        std::size_t last = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (slotOfMember[i] != Piece::NoMember) last = slotOfMember[i] + 1;
            if (known[i]) continue;
            const DirEntry& e = t_.directory.entries[i];
            after[last].push_back(
                {e.name, hasBytes(e, t_.size) ? std::uint64_t(e.size) : 0, Piece::NoMember, i});
        }
        std::vector<Slot> slots(after[0]);
        for (std::size_t j = 0; j < records.size(); ++j) {
            if (records[j]) slots.push_back(*records[j]);
            slots.insert(slots.end(), after[j + 1].begin(), after[j + 1].end());
        }
        if (slots.size() > MaxMembers)
            throw Refusal{target_ + ": would have more than 8191 members"};
        return slots;
    }

    std::span<const std::uint8_t> frame(const Blob& b) {
        return patch_.subspan(b.offset, b.length);
    }

    MemberReader outsideReader() {
        switch (s_.outsideSource) {
            case Source::Whole:
                return MemberReader(frame(s_.outsideBlob), std::vector<std::uint8_t>{},
                                    s_.outsideSize);
            case Source::Delta:
                return MemberReader(frame(s_.outsideBlob), outsideBytes(io_, t_), s_.outsideSize);
            case Source::Copy:
                return MemberReader(outsideBytes(io_, t_));
            case Source::None:
                break;
        }
        return MemberReader(std::vector<std::uint8_t>{});
    }

    static std::size_t liveDecoders(
        const std::map<std::size_t, std::unique_ptr<MemberReader>>& open) {
        return static_cast<std::size_t>(std::count_if(open.begin(), open.end(), [](const auto& kv) {
            return kv.second && kv.second->decodes();
        }));
    }

    Io& io_;
    std::span<const std::uint8_t> patch_;
    const PatchScript& s_;
    const ArchiveImage& t_;
    const std::string& target_;
    Predecoding& ahead_;
    std::function<const ImageResult&()> digested_;
    std::array<std::vector<std::uint8_t>, 2> buffer_;
};

}  // namespace

ApplyResult applyPatch(const Patch& patch, std::span<const std::uint8_t> bytes,
                       const std::string& archive, const ApplyOptions& options, Io& io) {
    ApplyResult result;
    if (options.reverse && !patch.reversible)
        return {{"patch: made with --forward-only, it cannot be reverted"}};
    const PatchScript& s = options.reverse ? patch.backward : patch.forward;
    Predecoding ahead(s, bytes);
    ArchiveImage t;
    if (const ImageResult opened = openImage(archive, t, io); opened.problem != Problem::None)
        return {{describe(opened)}};
    // Digesting the archive takes about as long as writing the new one: the two overlap where the
    // archive looks like the one the patch was made from, which the digests then confirm.
    std::future<ImageResult> digesting =
        std::async(std::launch::async, [&] { return digestImage(t, io); });
    std::optional<ImageResult> read;
    const auto digested = [&]() -> const ImageResult& {
        if (!read) read = digesting.get();
        return *read;
    };
    const bool speculate = t.size == s.from.size && t.size != s.to.size &&
                           t.header == s.from.header && sameEntries(t, s.base);
    if (!speculate) {
        if (digested().problem != Problem::None) return {{describe(*read)}};
        if (t.size == s.to.size && t.whole == s.to.whole)
            return {{archive + ": already the version this patch makes"}};
        result.exact = t.size == s.from.size && t.whole == s.from.whole;
    }
    const std::string& target = options.inPlace ? archive : options.output;
    if (!options.inPlace) {
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && st.st_dev == t.identity.device &&
            st.st_ino == t.identity.inode)
            return {{target + ": is the archive patched; use --in-place to replace it"}};
    }
    Applier applier(io, bytes, s, t, target, ahead, digested);
    try {
        if (!speculate && !result.exact) applier.checkNeeded();
    } catch (const std::vector<std::string>& problems) {
        return {problems};
    }
    const std::string backup = archive + ".orig";
    bool backedUp = false;
    if (options.inPlace && options.backup) {
        // Through a symbolic link the file it names is replaced, so that is the one to keep.
        if (io.linkat(AT_FDCWD, archive.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return {
                {backup + ": " +
                 (errno == EEXIST ? std::string("already there; move it away or use --no-backup")
                                  : errorText(errno))}};
        backedUp = true;
        // A new link changes the archive's change time, and nothing else of it: the file that may
        // be replaced is the one just linked, if it is still the one read.
        struct stat linked {};
        if (io.fstat(t.file->fd(), &linked) == 0 && linked.st_dev == t.identity.device &&
            linked.st_ino == t.identity.inode && linked.st_size == t.identity.size &&
            linked.st_mtim.tv_sec == t.identity.seconds &&
            linked.st_mtim.tv_nsec == t.identity.nanoseconds)
            t.identity = identityOf(linked);
    }
    std::string refused;
    bool notExact = false;
    const auto write = [&](bool exact) {
        return writeFile(
            target,
            [&](const AppendBytes& append) -> CreateResult {
                try {
                    if (exact)
                        applier.exact(append);
                    else
                        applier.members(append);
                } catch (const NotExact&) {
                    notExact = true;
                    return {Problem::Stopped, 0, target};
                } catch (const Refusal& f) {
                    // Refused as the archive it was taken for, it is refused as what it is.
                    if (speculate && exact) {
                        try {
                            applier.exactAfterAll();
                        } catch (const NotExact&) {
                            notExact = true;
                            return {Problem::Stopped, 0, target};
                        } catch (const Refusal&) {
                        }
                    }
                    refused = f.line;
                    return {Problem::Stopped, 0, target};
                } catch (const std::vector<std::string>& problems) {
                    refused = problems.front();
                    return {Problem::Stopped, 0, target};
                }
                return {};
            },
            io, options.inPlace ? std::optional(t.identity) : std::nullopt);
    };
    CreateResult r = write(speculate || result.exact);
    result.exact = speculate || result.exact;
    if (notExact) {
        result.exact = false;
        const auto undo = [&](ApplyResult failed) {
            if (backedUp) static_cast<void>(io.unlink(backup.c_str()));
            return failed;
        };
        try {
            applier.checkNeeded();
        } catch (const std::vector<std::string>& problems) {
            return undo({problems});
        }
        r = write(false);
    }
    if (r.problem == Problem::None) return result;
    if (backedUp) static_cast<void>(io.unlink(backup.c_str()));
    return {{refused.empty() ? describe(r) : refused}};
}

ApplyResult applyPatch(const std::string& patchPath, const std::string& archive,
                       const ApplyOptions& options, Io& io) {
    const int fd = io.open(patchPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {{patchPath + ": " + errorText(errno)}};
    struct stat st {};
    if (io.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        static_cast<void>(io.close(fd));
        return {{patchPath + ": " + (S_ISREG(st.st_mode) ? errorText(e) : "not a regular file")}};
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    static_cast<void>(io.close(fd));
    if (map == MAP_FAILED) return {{patchPath + ": " + errorText(errno)}};
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(map), size);
    Patch patch;
    ApplyResult result;
    if (std::string e = parsePatch(bytes, patch); !e.empty())
        result.problems.push_back(patchPath + ": " + e);
    else
        result = applyPatch(patch, bytes, archive, options, io);
    if (map) ::munmap(map, size);
    return result;
}

std::vector<std::string> describePatch(const Patch& patch) {
    std::vector<std::string> lines;
    const PatchScript& s = patch.forward;
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    lines.push_back("makes an archive of " + n(s.to.size) + " bytes (" + hexOf(s.to.whole) + ")");
    lines.push_back("from one of " + n(s.from.size) + " bytes (" + hexOf(s.from.whole) + ")");
    lines.push_back(patch.reversible ? "can be reverted"
                                     : "cannot be reverted (made with --forward-only)");
    if (s.from.header != s.to.header) lines.push_back("changes the header");
    std::vector<DirEntry> baseEntries, made;
    for (const BaseMember& b : s.base) baseEntries.push_back(b.entry);
    for (const MadeMember& m : s.made) made.push_back(m.entry);
    const std::vector<std::size_t> keyed = matchByKey(baseEntries, made);
    std::vector<bool> kept(s.base.size(), false);
    for (std::size_t j = 0; j < s.made.size(); ++j) {
        const MadeMember& m = s.made[j];
        if (keyed[j] != Piece::NoMember) kept[keyed[j]] = true;
        const std::string name = shown(m.entry);
        if (m.source == Source::Whole || m.source == Source::Delta)
            lines.push_back((keyed[j] == Piece::NoMember ? "adds " : "changes ") + name + " (" +
                            n(std::uint64_t(m.entry.size)) + " bytes, " +
                            (m.source == Source::Delta ? "delta " : "whole ") + n(m.blob.length) +
                            " in the patch)");
        else if (m.source == Source::Copy && keyed[j] != m.from)
            lines.push_back("takes " + name + " from " + shown(s.base[m.from].entry));
    }
    for (std::size_t i = 0; i < s.base.size(); ++i)
        if (!kept[i]) lines.push_back("removes " + shown(s.base[i].entry));
    for (const BaseMember& b : s.base)
        if (b.needed) lines.push_back("needs " + shown(b.entry) + " " + hexOf(b.digest));
    return lines;
}

}  // namespace vct
