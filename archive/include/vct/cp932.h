// Code page 932 (Shift_JIS as Windows has it) to and from UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vct::cp932 {

constexpr bool isLeadByte(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Nothing when the bytes are not valid code page 932.
[[nodiscard]] std::optional<std::string> toUtf8(std::string_view bytes);

// For display only: every byte that is not valid code page 932 becomes U+FFFD.
std::string toUtf8Lossy(std::string_view bytes);

// Nothing when the text has a character that code page 932 cannot hold, or is not UTF-8.
[[nodiscard]] std::optional<std::string> fromUtf8(std::string_view utf8);

// Loads the calling thread's converters now. They open modules of the C library on first use:
// loaded before a caller holds its own descriptors, a short supply fails on the caller's files,
// with their error, instead of in a conversion.
void loadConverters();

}  // namespace vct::cp932
