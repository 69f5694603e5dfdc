/*
 * Reads codec, rate, channels and duration out of raw header bytes, without decoding sound. Both
 * readers check the container's magic first, then take little-endian fields at fixed offsets
 * through two small helpers. The duration comes last and stays negative when the bytes do not
 * yield it, while the rest of the result is still returned.
 */
#include "media_info.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace browser {

namespace {

// Does no bounds check: callers must know that at + bytes lies within b. Going from the last byte
// down, 44 AC 00 00 gives 0xAC44, which is 44100. The cast to an unsigned byte keeps values from
// 0x80 up from being sign-extended.
std::uint64_t le(QByteArrayView b, qsizetype at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// False for an offset outside b, so it may be called with positions computed from the member's own
// lengths.
bool tagAt(QByteArrayView b, qsizetype at, std::string_view tag) {
    return at >= 0 && at + static_cast<qsizetype>(tag.size()) <= b.size() &&
           std::string_view(b.data() + at, tag.size()) == tag;
}

QString wavCodec(unsigned tag) {
    switch (tag) {
        case 0x0001:
            return QStringLiteral("PCM");
        case 0x0002:
            return QStringLiteral("MS ADPCM");
        case 0x0003:
            return QStringLiteral("IEEE float");
        case 0x0006:
            return QStringLiteral("A-law");
        case 0x0007:
            return QStringLiteral("µ-law");
        case 0x0011:
            return QStringLiteral("IMA ADPCM");
        case 0x0055:
            return QStringLiteral("MP3");
        case 0xFFFE:
            return QStringLiteral("PCM (extensible)");
        default:
            return QStringLiteral("0x%1").arg(tag, 4, 16, QLatin1Char('0'));
    }
}

// The granule position of the last page of stream `serial` found in `tail`, if any.
std::optional<std::uint64_t> lastGranule(QByteArrayView tail, std::uint64_t serial) {
    // A page header is 27 bytes, so starting there keeps both reads below in range; a shorter tail
    // skips the loop. Searching backwards makes the first match the last page.
    for (qsizetype at = tail.size() - 27; at >= 0; --at) {
        if (!tagAt(tail, at, "OggS") || le(tail, at + 14, 4) != serial) continue;
        const std::uint64_t granule = le(tail, at + 6, 8);
        if (granule != UINT64_MAX) return granule;  // all ones: no packet ends on that page
    }
    return std::nullopt;
}

}  // namespace

std::optional<AudioInfo> wavInfo(QByteArrayView b, qint64 memberSize) {
    if (!tagAt(b, 0, "RIFF") || !tagAt(b, 8, "WAVE")) return std::nullopt;
    std::optional<AudioInfo> info;
    std::uint64_t byteRate = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const std::uint64_t length = le(b, at + 4, 4);
        const qsizetype body = at + 8;
        if (tagAt(b, at, "fmt ") && length >= 16 && body + 16 <= b.size()) {
            info = AudioInfo{wavCodec(static_cast<unsigned>(le(b, body, 2))),
                             static_cast<std::uint32_t>(le(b, body + 4, 4)),
                             static_cast<int>(le(b, body + 2, 2)),
                             static_cast<int>(le(b, body + 14, 2))};
            byteRate = le(b, body + 8, 4);
        } else if (tagAt(b, at, "data") && info) {
            // A chunk that claims more than the member holds is cut short.
            const auto held = static_cast<std::uint64_t>(std::max<qint64>(memberSize - body, 0));
            // For example, 176400 bytes at 88200 bytes per second give 2 seconds. The limit is the
            // member's size, not b's, since b may be just its start.
            if (byteRate > 0) info->seconds = double(std::min(length, held)) / double(byteRate);
            break;
        }
        // A length of 5 moves on by 6.
        at = body + static_cast<qsizetype>(length + (length & 1));  // chunks are word-aligned
    }
    return info;
}

std::optional<AudioInfo> oggInfo(QByteArrayView b, QByteArrayView tail) {
    if (!tagAt(b, 0, "OggS") || b.size() < 27) return std::nullopt;
    // Byte 26 counts the entries of the segment table that follows the fixed header, so with one
    // entry the packet starts at 28.
    const qsizetype packet = 27 + static_cast<qsizetype>(le(b, 26, 1));
    const std::uint64_t serial = le(b, 14, 4);
    const std::optional<std::uint64_t> granule = lastGranule(tail, serial);
    if (tagAt(b, packet, "\x01vorbis") && packet + 16 <= b.size()) {
        AudioInfo info{QStringLiteral("Vorbis"), static_cast<std::uint32_t>(le(b, packet + 12, 4)),
                       static_cast<int>(le(b, packet + 11, 1))};
        if (granule && info.rate > 0) info.seconds = double(*granule) / info.rate;
        return info;
    }
    if (tagAt(b, packet, "OpusHead") && packet + 16 <= b.size()) {
        // Opus always decodes at 48 kHz; the header's rate is only the input's.
        AudioInfo info{QStringLiteral("Opus"), static_cast<std::uint32_t>(le(b, packet + 12, 4)),
                       static_cast<int>(le(b, packet + 9, 1))};
        const std::uint64_t preSkip = le(b, packet + 10, 2);
        // A granule of 48312 with a pre-skip of 312 gives 1 second. The comparison keeps the
        // unsigned subtraction from wrapping round.
        if (granule && *granule >= preSkip) info.seconds = double(*granule - preSkip) / 48000.0;
        return info;
    }
    return std::nullopt;
}

}  // namespace browser
