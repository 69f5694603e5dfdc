/*
 * Packs a directory again in the likeness of an old archive, and compares two archives byte for
 * byte. repackLike gathers, arranges and writes, stopping at the first step with a problem.
 * repackDifference parses both archives, has kept() work out which old members should have
 * survived, then walks both lists in step and returns the first difference as text.
 */
#include "support/round_trip.h"

#include <map>
#include <span>
#include <vector>

#include "vct/directory.h"

namespace vct::testing {

namespace {

struct Parsed {
    std::size_t kind = 0;
    Directory directory;
};

bool parse(const std::string& archive, Parsed& parsed) {
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
    const auto kind = recognise(bytes);
    if (!kind) return false;
    parsed.kind = *kind;
    // The kind has to be known first, since it selects the header length.
    parsed.directory = parseDirectory(bytes.subspan(SignatureLength), HeaderSizes[*kind]);
    return true;
}

std::string bytesOf(const std::string& archive, const DirEntry& e) {
    // Also keeps a negative size from turning into a huge length when cast.
    if (e.size <= 0) return {};
    return archive.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.size));
}

// The members of the old archive that leave a file, in order.
std::vector<std::size_t> kept(const Directory& directory) {
    // A later entry overwrites an earlier one of the same file name: A, B, A leaves A at 2 and B
    // at 1, which gives 1, 2 after sorting.
    std::map<std::string, std::size_t> lastOf;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const CheckedName checked = checkName(memberName(directory.entries[i]));
        if (checked.problem == NameProblem::None) lastOf[checked.fileName] = i;
    }
    std::vector<std::size_t> members;
    for (const auto& [name, i] : lastOf) members.push_back(i);
    // The map yields name order; the comparison needs directory order.
    std::sort(members.begin(), members.end());
    return members;
}

}  // namespace

CreateResult repackLike(const std::filesystem::path& dir, const std::filesystem::path& old,
                        const std::filesystem::path& target) {
    std::vector<std::string> files;
    std::vector<SkippedEntry> skipped;
    if (CreateResult r = gatherFiles({dir}, files, skipped); r.problem != Problem::None) return r;
    ArchiveHeader header;
    std::vector<MemberSource> sources = fileSources(files);
    // `header` is still empty here, so this has to come before writeArchive, which uses both.
    if (CreateResult r = arrangeLike(old, header, sources); r.problem != Problem::None) return r;
    return writeArchive(target, header, sources);
}

std::string repackDifference(const std::string& oldArchive, const std::string& repacked) {
    Parsed old, now;
    if (!parse(oldArchive, old)) return "the old archive is not one";
    if (!parse(repacked, now)) return "the repacked archive is not one";
    const std::size_t headerLength = HeaderSizes[old.kind];
    std::string header = oldArchive.substr(0, headerLength);
    // An old archive may end inside its header; the missing bytes count as zeros.
    header.resize(headerLength, '\0');
    if (now.kind != old.kind || repacked.compare(0, headerLength, header) != 0)
        return "the header differs";
    const std::vector<std::size_t> members = kept(old.directory);
    const std::vector<DirEntry>& entries = now.directory.entries;
    // The loop below indexes `entries` by the old count, so the counts must agree first.
    if (entries.size() != members.size())
        return std::to_string(entries.size()) + " members instead of " +
               std::to_string(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
        // k counts surviving members. If old member 0 was dropped, new entry 0 is held against old
        // entry 1.
        const DirEntry& was = old.directory.entries[members[k]];
        if (entries[k].name != was.name)
            return "member " + std::to_string(k) + " has another name field";
        if (bytesOf(repacked, entries[k]) != bytesOf(oldArchive, was))
            return "member " + std::to_string(k) + " has other bytes";
    }
    return {};
}

}  // namespace vct::testing
