/*
 * Classifies a member from its leading bytes and decodes bytes into text. The classification goes
 * from strict to loose: binary signatures first, then a scan for control bytes, then a trial
 * decode as UTF-8 and last as code page 932. The decoding into text tries the same two encodings
 * in the same order, with a lossy fallback at the end. Nothing is kept between calls.
 */
#include "member_type.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <string_view>

#include "vct/cp932.h"

namespace browser {

namespace {

// Plain char may be signed; without the cast a byte from 0x80 up would sign-extend and spoil the
// shifts in isBitmap.
std::uint8_t at(QByteArrayView b, qsizetype i) {
    return static_cast<std::uint8_t>(b[i]);
}

// A prefix built from a literal ends at its first NUL, so a signature containing one cannot be
// passed this way.
bool startsWith(QByteArrayView b, std::string_view prefix) {
    return b.size() >= static_cast<qsizetype>(prefix.size()) &&
           std::string_view(b.data(), prefix.size()) == prefix;
}

// "BM" alone starts too many texts; the size of the header that follows tells a real bitmap.
bool isBitmap(QByteArrayView b) {
    if (!startsWith(b, "BM") || b.size() < 18) return false;
    // Little-endian at offset 14: 28 00 00 00 gives 40, which is in the list. The check for 18
    // bytes keeps index 17 in range.
    const std::uint32_t info = at(b, 14) | at(b, 15) << 8 | at(b, 16) << 16 | at(b, 17) << 24;
    constexpr std::array<std::uint32_t, 7> known{12, 40, 52, 56, 64, 108, 124};
    for (const std::uint32_t k : known)
        if (info == k) return true;
    return false;
}

// Tabs, line ends, form feeds and the old end-of-file mark are the only controls text holds.
bool hasControls(QByteArrayView b) {
    for (const char c : b) {
        const auto u = static_cast<std::uint8_t>(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1A) ||
            u == 0x7F)
            return true;
    }
    return false;
}

bool validUtf8(QByteArrayView b, bool cut) {
    // A stateful decoder keeps a character cut at the end back instead of calling it an error.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           cut ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy result; converting it to QString runs the decode, so hasError()
    // is meaningful only after this line.
    const QString text = decoder(b);
    return !decoder.hasError();
}

// The length of the whole characters at the start of `b`.
qsizetype wholeCp932(QByteArrayView b) {
    qsizetype i = 0;
    while (i < b.size()) {
        const qsizetype step = vct::cp932::isLeadByte(at(b, i)) ? 2 : 1;
        // A lead byte without its second byte ends the walk: 41 82 A0 82 steps to 1, then 3, and
        // returns 3.
        if (i + step > b.size()) break;
        i += step;
    }
    return i;
}

std::string_view view(QByteArrayView b) {
    return {b.data(), static_cast<std::size_t>(b.size())};
}

}  // namespace

MemberType sniffType(QByteArrayView b, std::int64_t size) {
    if (startsWith(b, "\x89PNG\r\n\x1A\n")) return MemberType::Png;
    if (startsWith(b, "\xFF\xD8\xFF")) return MemberType::Jpeg;
    if (isBitmap(b)) return MemberType::Bmp;
    if (startsWith(b, "RIFF") && b.size() >= 12 && view(b.sliced(8, 4)) == "WAVE")
        return MemberType::Wav;
    if (startsWith(b, "OggS")) return MemberType::Ogg;
    // Empty input must stop here, as the UTF-8 check would accept it as text.
    if (b.isEmpty() || hasControls(b)) return MemberType::Other;
    const bool cut = size > b.size();
    if (validUtf8(b, cut)) return MemberType::Text;
    // Trimmed only when more bytes follow; in a complete member a dangling lead byte stays for the
    // strict decode to judge.
    const QByteArrayView whole = cut ? b.first(wholeCp932(b)) : b;
    return vct::cp932::toUtf8(view(whole)) ? MemberType::Text : MemberType::Other;
}

QString typeName(MemberType type) {
    switch (type) {
        case MemberType::Bmp:
            return QStringLiteral("BMP");
        case MemberType::Png:
            return QStringLiteral("PNG");
        case MemberType::Jpeg:
            return QStringLiteral("JPEG");
        case MemberType::Wav:
            return QStringLiteral("WAV");
        case MemberType::Ogg:
            return QStringLiteral("OGG");
        case MemberType::Text:
            return QCoreApplication::translate("browser", "text");
        case MemberType::Other:
            break;
    }
    return QCoreApplication::translate("browser", "other");
}

DecodedText decodeText(QByteArrayView b, bool cut) {
    if (validUtf8(b, cut)) {
        // Left stateful, so with `cut` a split last character is held back: 41 E3 81 yields just
        // "A".
        QStringDecoder decoder(QStringDecoder::Utf8);
        return {decoder(b), TextEncoding::Utf8};
    }
    const QByteArrayView whole = cut ? b.first(wholeCp932(b)) : b;
    if (const auto utf8 = vct::cp932::toUtf8(view(whole)))
        return {QString::fromStdString(*utf8), TextEncoding::Cp932};
    return {QString::fromStdString(vct::cp932::toUtf8Lossy(view(whole))), TextEncoding::Cp932Lossy};
}

}  // namespace browser
