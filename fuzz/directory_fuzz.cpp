// The directory reader and the member-name rule on arbitrary bytes.
#include <algorithm>
#include <cstring>
#include <span>

#include "fuzz_check.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/names.h"

using namespace vct;

namespace {

// The naming rule written out a second way: trailing spaces off the stem, ".", the extension.
std::string expectedName(const DirEntry& e) {
    const std::string_view field(reinterpret_cast<const char*>(e.name.data()), e.name.size());
    const std::string_view stem = field.substr(0, BaseNameLength);
    // For an all-blank stem the search gives npos and the stem becomes empty, so the name starts
    // with the dot. "AB" followed by blanks gives last = 1 and keeps two bytes.
    const auto last = stem.find_last_not_of(static_cast<char>(Pad));
    std::string name(stem.substr(0, last == std::string_view::npos ? 0 : last + 1));
    name += '.';
    name += field.substr(BaseNameLength, ExtensionLength);
    // A NUL in the stem drops the dot and the extension as well; without a NUL, find gives npos
    // and the whole name stays.
    return name.substr(0, name.find('\0'));
}

// Walks by character, because the second byte of a code page 932 pair may equal a backslash: 0x83
// 0x5C is one katakana, not a separator. A lead byte in last place just ends the loop.
bool separatorAtCharacterStart(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b == '/' || b == '\\' || b == ':') return true;
        if (cp932::isLeadByte(b)) ++i;
    }
    return false;
}

// Holds checkName to its order of precedence: a separator is reported even when the bytes are not
// valid code page 932, so the conversion is compared only once separators are ruled out.
void checkNameRule(std::string_view bytes) {
    const CheckedName c = checkName(bytes);
    FUZZ_CHECK((c.problem == NameProblem::HasSeparator) == separatorAtCharacterStart(bytes));
    if (c.problem == NameProblem::HasSeparator) return;
    const auto utf8 = cp932::toUtf8(bytes);
    FUZZ_CHECK((c.problem == NameProblem::NotCp932) == !utf8.has_value());
    if (c.problem != NameProblem::None) return;
    const std::string& f = c.fileName;
    FUZZ_CHECK(f == *utf8);
    FUZZ_CHECK(!f.empty() && f != "." && f != "..");
    FUZZ_CHECK(f.find('/') == std::string::npos && fuzz::isUtf8(f));
}

// Entry i must come from record i, so the parser may neither skip nor reorder records.
void checkRecords(std::span<const std::uint8_t> records, const Directory& dir) {
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const std::uint8_t* rec = records.data() + i * DirEntrySize;
        const DirEntry& e = dir.entries[i];
        FUZZ_CHECK(rec[BaseNameLength - 1] == Pad);
        FUZZ_CHECK(std::memcmp(e.name.data(), rec, NameFieldLength) == 0);
        std::int32_t offset, size;
        // Copied rather than cast, since a record can start at any address.
        std::memcpy(&offset, rec + NameFieldLength, 4);
        std::memcpy(&size, rec + NameFieldLength + 4, 4);
        FUZZ_CHECK(e.offset == offset && e.size == size);
        const std::string name = memberName(e);
        FUZZ_CHECK(name == expectedName(e));
        checkNameRule(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    // A file that is no archive is still read with the header length its first byte picks.
    const auto kind = recognise(file);
    FUZZ_CHECK(!kind || size >= SignatureLength);
    // Empty input takes kind 0, so data[0] is not read.
    const std::size_t header = HeaderSizes[kind ? *kind : (size ? data[0] % KindCount : 0)];
    const auto after = file.subspan(std::min(size, SignatureLength));
    const Directory dir = parseDirectory(after, header);

    FUZZ_CHECK(dir.entries.size() <= MaxMembers && dir.directoryOffset == header);
    FUZZ_CHECK(dir.bytesRead <= SignatureLength + after.size());
    // Header lengths count from the start of the file, but `after` begins behind the signature.
    const std::size_t skip = header - SignatureLength;
    const auto records = after.subspan(std::min(skip, after.size()));
    const std::size_t n = dir.entries.size();
    switch (dir.end) {
        case DirectoryEnd::Terminator:
            // The terminator is itself a full record: after two members it is the third, and
            // bytesRead includes it.
            FUZZ_CHECK(records.size() >= (n + 1) * DirEntrySize);
            FUZZ_CHECK(records[n * DirEntrySize + BaseNameLength - 1] != Pad);
            FUZZ_CHECK(dir.bytesRead == header + (n + 1) * DirEntrySize);
            break;
        case DirectoryEnd::EndOfFile:
            // Input ended inside the header, or before record n + 1 was complete.
            FUZZ_CHECK(after.size() < skip || records.size() < (n + 1) * DirEntrySize);
            break;
        case DirectoryEnd::NoTerminator:
            // A full table without a terminator yields no members at all, not the ones read so
            // far.
            FUZZ_CHECK(n == 0 && records.size() >= MaxEntries * DirEntrySize);
            break;
    }
    if (after.size() >= skip) checkRecords(records, dir);
    // Raw bytes as a name; NUL never reaches the rule, since a member's name ends at one.
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    // Reaches names no record can hold, such as very long ones.
    if (raw.find('\0') == std::string_view::npos) checkNameRule(raw);
    return 0;
}
