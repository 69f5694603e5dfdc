#include "vct/cp932.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>

namespace vct::cp932 {

namespace {

// Windows maps these single bytes and glibc does not: 0x80 to U+0080, 0xA0 and 0xFD to 0xFF
// to the private-use U+F8F0 to U+F8F3.
struct WindowsOnly {
    char byte;
    std::string_view utf8;
};
constexpr std::array<WindowsOnly, 5> WindowsOnlyBytes{{
    {'\x80', "\u0080"},
    {'\xA0', "\uF8F0"},
    {'\xFD', "\uF8F1"},
    {'\xFE', "\uF8F2"},
    {'\xFF', "\uF8F3"},
}};

// How many bytes at the start of `in` one of those took, or 0.
std::size_t windowsOnlyToUtf8(std::string_view in, std::string& out) {
    for (const WindowsOnly& w : WindowsOnlyBytes) {
        if (in.front() != w.byte) continue;
        out += w.utf8;
        return 1;
    }
    return 0;
}

std::size_t windowsOnlyFromUtf8(std::string_view in, std::string& out) {
    for (const WindowsOnly& w : WindowsOnlyBytes) {
        if (!in.starts_with(w.utf8)) continue;
        out += w.byte;
        return w.utf8.size();
    }
    return 0;
}

using Fallback = std::size_t (*)(std::string_view in, std::string& out);

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from, Fallback fallback)
        : cd_(iconv_open(to, from)), fallback_(fallback) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to +
                                     ": " + std::system_category().message(errno));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as is valid; `in` is advanced past what was converted.
    // Returns false when it stopped at an invalid or incomplete sequence.
    bool convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[256];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, dst);
            in.remove_prefix(in.size() - srcLeft);
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            const std::size_t taken = fallback_(in, out);
            if (taken == 0) return false;
            in.remove_prefix(taken);
        }
        return true;
    }

private:
    iconv_t cd_;
    Fallback fallback_;
};

Converter& toUtf8Converter() {
    thread_local Converter c("UTF-8", "CP932", windowsOnlyToUtf8);
    return c;
}

Converter& fromUtf8Converter() {
    thread_local Converter c("CP932", "UTF-8", windowsOnlyFromUtf8);
    return c;
}

}  // namespace

std::optional<std::string> toUtf8(std::string_view bytes) {
    // Code page 932 is ASCII below 0x80, and most names are ASCII: no iconv call for those.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    std::string out;
    if (!toUtf8Converter().convert(bytes, out)) return std::nullopt;
    return out;
}

std::string toUtf8Lossy(std::string_view bytes) {
    std::string out;
    while (!toUtf8Converter().convert(bytes, out)) {
        out += "\uFFFD";
        bytes.remove_prefix(1);
    }
    return out;
}

void loadConverters() {
    static_cast<void>(toUtf8Converter());
    static_cast<void>(fromUtf8Converter());
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
    std::string out;
    const std::string_view text = utf8;
    if (!fromUtf8Converter().convert(utf8, out)) return std::nullopt;
    // iconv maps some characters one way only ("¥" to 0x5C, the backslash): refuse those.
    if (toUtf8(out) != text) return std::nullopt;
    return out;
}

}  // namespace vct::cp932
