// The format of a WAV or Ogg member, read from its header (and, for Ogg, its last page).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace browser {

struct AudioInfo {
    QString codec;           // "PCM", "IEEE float", "Vorbis", "Opus", or the format tag in hex
    std::uint32_t rate = 0;  // samples per second, as the header's 32 bits claim
    int channels = 0;
    int bits = 0;         // bits per sample, 0 when the codec has none
    double seconds = -1;  // duration, negative when unknown
};

// How many bytes of the start and of the end of a member the readers below need at most.
constexpr qsizetype AudioHeadLength = 64 * 1024;
constexpr qsizetype AudioTailLength = 64 * 1024;

// Nothing when `head` does not hold a RIFF WAVE header with a format chunk.
std::optional<AudioInfo> wavInfo(QByteArrayView head, qint64 memberSize);
// Nothing when the first page holds no Vorbis or Opus identification header. `tail` is the end
// of the member, for the duration.
std::optional<AudioInfo> oggInfo(QByteArrayView head, QByteArrayView tail);

}  // namespace browser
