// Patches that carry only the members that changed between two archives: made from the two,
// applied to any copy whose needed members match, and reverted. The format is described in
// docs/patch-format.md; a patch is untrusted input, and reading one checks every length against
// the limits below before anything is allocated or written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vct/digest.h"
#include "vct/io.h"
#include "vct/vct_format.h"

namespace vct {

constexpr std::uint32_t PatchVersion = 1;
// The largest window a patch's compressed bytes may ask for, and so the most old and new bytes
// one delta may span together: 128 MiB.
constexpr int MaxWindowLog = 27;
constexpr std::uint64_t MaxWindow = std::uint64_t(1) << MaxWindowLog;
// The largest archive a patch may make or be made from.
constexpr std::uint64_t MaxPatchedArchive = std::uint64_t(1) << 32;

// Where a member's bytes (or the bytes outside members) come from.
enum class Source : std::uint8_t {
    None,   // the record has no bytes in its archive
    Copy,   // the bytes of a member of the archive the patch applies to
    Whole,  // compressed bytes in the patch
    Delta,  // compressed against a member of the archive the patch applies to
};

// What a patch knows of one archive it is made from or makes.
struct PatchArchive {
    std::uint64_t size = 0;
    Digest whole{};
    std::string header;  // its kind's header length of leading bytes
};

// A member of the archive a script applies to.
struct BaseMember {
    DirEntry entry;
    Digest digest{};
    // Whether the script applies only where this member has this digest: it is changed, or its
    // bytes are taken for another member. An unchanged member is kept whatever its version.
    bool needed = false;
};

struct Blob {
    std::uint64_t offset = 0, length = 0;  // in the patch file
};

// A record of the archive a script makes.
struct MadeMember {
    DirEntry entry;
    Digest digest{};
    Source source = Source::None;
    std::uint32_t from = 0;  // the base member of Copy and Delta
    Blob blob;               // Whole and Delta
};

// How to make one archive from another: forward, or the way back.
struct PatchScript {
    PatchArchive from, to;
    std::vector<BaseMember> base;
    std::vector<MadeMember> made;
    // The bytes of `to` that belong to no member, in file order: Copy takes those of `from`.
    Source outsideSource = Source::None;
    Blob outsideBlob;
    std::uint64_t outsideSize = 0;
};

struct Patch {
    bool reversible = false;
    PatchScript forward, backward;  // backward only when reversible
};

// Reads a patch held in `bytes`: "" and `patch` filled, or one line saying why it is refused.
// Blobs refer into `bytes`, which must outlive their use.
[[nodiscard]] std::string parsePatch(std::span<const std::uint8_t> bytes, Patch& patch);

struct PatchStats {
    std::uint64_t patchBytes = 0;
    std::size_t copied = 0, whole = 0, deltas = 0;
};

// Writes the patch that makes `newer` from `older` at `output`, through the archive writer's
// temporary and rename. Without `reversible`, it cannot be reverted. "" or one line.
[[nodiscard]] std::string createPatch(const std::string& older, const std::string& newer,
                                      const std::string& output, bool reversible,
                                      Io& io = Io::system(), PatchStats* stats = nullptr);

struct ApplyOptions {
    bool reverse = false;
    bool inPlace = false;  // over the archive; otherwise to `output`
    bool backup = true;    // with inPlace: the original kept as ARCHIVE.orig
    std::string output;
};

struct ApplyResult {
    std::vector<std::string> problems;  // one line each; none when it was applied
    bool exact =
        false;  // the archive was the one the patch was made from, and came out byte for byte
    bool ok() const { return problems.empty(); }
};

// Applies the patch at `patchPath` to `archive`. Every member it needs is checked before
// anything is written; the result is written beside its place and renamed in once complete and
// its digests match.
[[nodiscard]] ApplyResult applyPatch(const std::string& patchPath, const std::string& archive,
                                     const ApplyOptions& options, Io& io = Io::system());

// Applies the parsed `patch` to `archive` (fuzzing and tests use it with patches in memory).
[[nodiscard]] ApplyResult applyPatch(const Patch& patch, std::span<const std::uint8_t> bytes,
                                     const std::string& archive, const ApplyOptions& options,
                                     Io& io = Io::system());

// What `patch info` prints: what the patch changes and needs, one line each.
std::vector<std::string> describePatch(const Patch& patch);

}  // namespace vct
