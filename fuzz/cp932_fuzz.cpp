// Code page 932 conversions on arbitrary bytes, in both directions.
#include <string>

#include "fuzz_check.h"
#include "vct/cp932.h"

using namespace vct;

namespace {

// The byte lengths of the characters, as the lead bytes say.
std::string shape(std::string_view bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool lead = cp932::isLeadByte(static_cast<std::uint8_t>(bytes[i]));
        s += lead ? '2' : bytes[i];  // single bytes must come back as they were
        if (lead) ++i;
    }
    return s;
}

void fromCp932(std::string_view bytes) {
    const std::string lossy = cp932::toUtf8Lossy(bytes);
    FUZZ_CHECK(fuzz::isUtf8(lossy));
    const auto text = cp932::toUtf8(bytes);
    if (!text) return;
    FUZZ_CHECK(lossy == *text);
    const auto back = cp932::fromUtf8(*text);
    FUZZ_CHECK(back.has_value());
    // Some characters have two codes (NEC and IBM rows); those come back as the one iconv
    // prefers. The text itself and every single-byte character come back exactly.
    FUZZ_CHECK(cp932::toUtf8(*back) == text);
    FUZZ_CHECK(shape(*back) == shape(bytes));
}

void fromText(std::string_view utf8) {
    const auto bytes = cp932::fromUtf8(utf8);
    if (!bytes) return;
    FUZZ_CHECK(fuzz::isUtf8(utf8));
    FUZZ_CHECK(cp932::toUtf8(*bytes) == std::string(utf8));
}

// With the five single bytes Windows maps and glibc does not, every byte that is not a lead byte
// is a character of its own and comes back as it was.
void singleBytes(std::string_view bytes) {
    std::string single;
    for (const char c : bytes)
        if (!cp932::isLeadByte(static_cast<std::uint8_t>(c))) single += c;
    const auto text = cp932::toUtf8(single);
    FUZZ_CHECK(text.has_value());
    FUZZ_CHECK(cp932::fromUtf8(*text) == single);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    fromCp932(in);
    fromText(in);
    singleBytes(in);
    return 0;
}
