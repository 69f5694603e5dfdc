// The browser's readers of WAV and Ogg headers on untrusted member bytes. An input whose first
// byte is below 0x80 is a member as it stands: whatever its header claims, what is read is a
// format the pane can show (no negative count or duration). Any other input chooses a
// sound that our own builder writes; the readers must give back exactly what it was built with,
// also when a long chunk pushes the data past the bytes the browser reads.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>

#include "browser/media_info.h"
#include "fuzz_check.h"
#include "support/media_bytes.h"

using namespace browser;
using namespace vct::testing;

namespace {

QByteArrayView view(const std::string& s) {
    return {s.data(), static_cast<qsizetype>(s.size())};
}

void checkShowable(const std::optional<AudioInfo>& info) {
    if (!info) return;
    FUZZ_CHECK(!info->codec.isEmpty());
    FUZZ_CHECK(info->channels >= 0 && info->bits >= 0);
    FUZZ_CHECK(info->seconds == -1 || (std::isfinite(info->seconds) && info->seconds >= 0));
}

void asItStands(QByteArrayView member) {
    const QByteArrayView head = member.first(std::min(member.size(), AudioHeadLength));
    const QByteArrayView tail = member.last(std::min(member.size(), AudioTailLength));
    checkShowable(wavInfo(head, member.size()));
    checkShowable(oggInfo(head, tail));
}

bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

void builtWav(FuzzedDataProvider& in) {
    const int rate = in.ConsumeIntegralInRange(1, 768000);
    const int channels = in.ConsumeIntegralInRange(1, 16);
    const int bits = 8 * in.ConsumeIntegralInRange(1, 4);
    const int frames = in.ConsumeIntegralInRange(0, 2000);
    // Up to twice what the browser reads, so the data chunk may start beyond it.
    const std::string extra(in.ConsumeIntegralInRange<std::size_t>(0, 2 * AudioHeadLength), 'x');
    const std::string wav = wavBytes(rate, channels, bits, frames, extra);
    const auto info = wavInfo(view(wav).first(std::min<qsizetype>(wav.size(), AudioHeadLength)),
                              static_cast<qint64>(wav.size()));
    FUZZ_CHECK(info && info->codec == QStringLiteral("PCM"));
    FUZZ_CHECK(info->rate == static_cast<std::uint32_t>(rate) && info->channels == channels &&
               info->bits == bits);
    const std::size_t dataBody = wav.find("data", 12) + 8;
    if (dataBody > static_cast<std::size_t>(AudioHeadLength))
        FUZZ_CHECK(info->seconds == -1);
    else
        FUZZ_CHECK(near(info->seconds, double(frames) / rate));
}

void builtOgg(FuzzedDataProvider& in, bool opus) {
    const int rate = in.ConsumeIntegralInRange(1, 768000);
    const int channels = in.ConsumeIntegralInRange(1, 255);
    const auto preSkip = in.ConsumeIntegral<std::uint16_t>();
    // All ones marks a page on which no packet ends, so it is never a duration.
    const auto granule = in.ConsumeIntegralInRange<std::uint64_t>(0, UINT64_MAX - 1);
    const std::string ogg = opus ? oggOpusBytes(rate, channels, preSkip, granule)
                                 : oggVorbisBytes(rate, channels, granule);
    const auto info = oggInfo(view(ogg), view(ogg));
    FUZZ_CHECK(info && info->codec == (opus ? QStringLiteral("Opus") : QStringLiteral("Vorbis")));
    FUZZ_CHECK(info->rate == static_cast<std::uint32_t>(rate) && info->channels == channels &&
               info->bits == 0);
    if (!opus)
        FUZZ_CHECK(near(info->seconds, double(granule) / rate));
    else if (granule < preSkip)
        FUZZ_CHECK(info->seconds == -1);
    else
        FUZZ_CHECK(near(info->seconds, double(granule - preSkip) / 48000));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data[0] < 0x80) {
        asItStands(QByteArrayView(data, static_cast<qsizetype>(size)));
        return 0;
    }
    FuzzedDataProvider in(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            builtWav(in);
            break;
        default:
            builtOgg(in, data[0] % 3 == 2);
    }
    return 0;
}
