/*
 * Turns raw archive bytes into a kind and a list of members, without any file access. recognise
 * matches the leading bytes against the signatures; parseDirectory takes the bytes after them and
 * records how the directory ended and how far it reached. memberName later builds a printable name
 * from an entry's fixed-width field.
 */
#include "vct/directory.h"

#include <algorithm>
#include <cstring>

namespace vct {

namespace {

std::int32_t readLe32(const std::uint8_t* p) {
    // Widening to unsigned first keeps the shift by 24 out of the sign bit of an int. Four 0xFF
    // bytes give -1, so offsets and sizes can be negative.
    const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::optional<std::size_t> recognise(std::span<const std::uint8_t> leading) {
    if (leading.size() < SignatureLength) return std::nullopt;
    for (std::size_t row = 0; row < KindCount; ++row) {
        if (std::equal(Signatures[row].begin(), Signatures[row].end(), leading.begin())) return row;
    }
    return std::nullopt;
}

Directory parseDirectory(std::span<const std::uint8_t> afterSignature, std::size_t headerLength) {
    Directory dir;
    dir.directoryOffset = headerLength;
    // headerLength must be at least SignatureLength, or this wraps.
    const std::size_t skip = headerLength - SignatureLength;
    if (afterSignature.size() < skip) {
        dir.end = DirectoryEnd::EndOfFile;
        dir.bytesRead = SignatureLength + afterSignature.size();
        return dir;
    }
    const auto records = afterSignature.subspan(skip);
    dir.end = DirectoryEnd::NoTerminator;
    std::size_t i = 0;
    for (; i < MaxEntries; ++i) {
        if (records.size() < (i + 1) * DirEntrySize) {
            dir.end = DirectoryEnd::EndOfFile;
            break;
        }
        const std::uint8_t* rec = records.data() + i * DirEntrySize;
        // A record whose base name does not end in Pad closes the directory and is not a member.
        if (rec[BaseNameLength - 1] != Pad) {
            dir.end = DirectoryEnd::Terminator;
            ++i;  // the terminator was read too
            break;
        }
        DirEntry& e = dir.entries.emplace_back();
        std::memcpy(e.name.data(), rec, NameFieldLength);
        e.offset = readLe32(rec + NameFieldLength);
        e.size = readLe32(rec + NameFieldLength + 4);
    }
    // Without a terminator the records are not taken as members, though bytesRead still counts
    // them.
    if (dir.end == DirectoryEnd::NoTerminator) dir.entries.clear();
    dir.bytesRead = headerLength + std::min(i * DirEntrySize, records.size());
    return dir;
}

std::string memberName(const DirEntry& entry) {
    std::size_t stem = BaseNameLength;
    while (stem > 0 && entry.name[stem - 1] == Pad) --stem;
    std::string name(reinterpret_cast<const char*>(entry.name.data()), stem);
    name += '.';
    name.append(reinterpret_cast<const char*>(entry.name.data()) + BaseNameLength, ExtensionLength);
    // A NUL within the base name drops the dot and extension too.
    if (const auto nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    return name;
}

}  // namespace vct
