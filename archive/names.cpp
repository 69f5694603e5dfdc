#include "vct/names.h"

#include <cstdint>

#include "vct/cp932.h"

namespace vct {

namespace {

bool hasSeparator(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (cp932::isLeadByte(b)) {
            ++i;  // the trail byte belongs to the character, even when it is 0x5C
        } else if (b == '\\' || b == '/' || b == ':') {
            return true;
        }
    }
    return false;
}

}  // namespace

CheckedName checkName(std::string_view cp932Bytes) {
    if (hasSeparator(cp932Bytes)) return {NameVerdict::HasSeparator, {}};
    auto utf8 = cp932::toUtf8(cp932Bytes);
    if (!utf8) return {NameVerdict::NotCp932, {}};
    if (utf8->empty() || *utf8 == "." || *utf8 == "..") return {NameVerdict::NotAFileName, {}};
    return {NameVerdict::Ok, std::move(*utf8)};
}

}  // namespace vct
