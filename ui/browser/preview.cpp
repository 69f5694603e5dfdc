/*
 * Turns a member of an archive into a Preview: a picture, decoded text, the facts of a sound, or a
 * hex dump. `makePreview` picks a reader by type; a picture that cannot be decoded or a sound
 * whose header cannot be read falls back to `hexOf`, with the reason in `problem`. Bytes come
 * through `leading`, which bounds each read, except for pictures, which QImageReader pulls from a
 * MemberDevice. A Preview stays Kind::Failed until its reader has succeeded, so a read error needs
 * no more than an early return.
 */
#include "preview.h"

#include <algorithm>

#include <QCoreApplication>
#include <QImageReader>

#include "member_device.h"
#include "texts.h"

namespace browser {

namespace {

struct Words {
    Q_DECLARE_TR_FUNCTIONS(Preview)
};

// The first `limit` bytes, or nothing with the reason in `problem`.
std::optional<QByteArray> leading(const OpenArchive& archive, const Member& member,
                                  std::int64_t from, qint64 limit, QString& problem) {
    // A member of 100 bytes asked for 65,536 gives a buffer of 100, and a `from` past the end
    // gives an empty one. It starts uninitialised because readMember fills it and the part not
    // filled is cut off below.
    QByteArray bytes(static_cast<qsizetype>(std::clamp<qint64>(member.size - from, 0, limit)),
                     Qt::Uninitialized);
    std::size_t got = 0;
    if (const int e = readMember(archive, member, from, bytes.data(), bytes.size(), got)) {
        problem = Words::tr("It cannot be read: %1").arg(Texts::systemError(e));
        return std::nullopt;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

// `problem` comes in as the reason for falling back to hex; if this read fails too, `leading`
// replaces it with the read error and the preview stays Failed.
Preview hexOf(const OpenArchive& archive, const Member& member, QString problem = {}) {
    Preview p;
    const std::optional<QByteArray> bytes = leading(archive, member, 0, HexPreviewLimit, problem);
    p.problem = problem;
    if (!bytes) return p;
    p.kind = Preview::Kind::Hex;
    p.bytes = *bytes;
    p.text = hexLines(*bytes);
    p.cut = member.size > HexPreviewLimit;
    return p;
}

Preview imageOf(const std::shared_ptr<const OpenArchive>& archive, const Member& member,
                MemberType type, QSize fit, const std::function<bool()>& cancelled) {
    MemberDevice device(archive, member, cancelled);
    if (!device.open(QIODevice::ReadOnly)) return hexOf(*archive, member);
    QImageReader reader(&device);
    Preview p;
    p.fullSize = reader.size();
    // Kept no larger than it is shown: a 5,700 × 5,700 picture takes 124 MiB in full. JPEG is
    // decoded reduced; the other readers reduce after decoding anyway, and dither a palette.
    const bool reduce = fit.isValid() && p.fullSize.isValid() &&
                        (p.fullSize.width() > fit.width() || p.fullSize.height() > fit.height());
    // A 10,000 × 10 picture fitted into 500 × 500 would get a height of 500 × 10 / 10,000 = 0 in
    // whole pixels, so each side is kept at 1 or more.
    const QSize reduced = p.fullSize.scaled(fit, Qt::KeepAspectRatio).expandedTo({1, 1});
    const bool whileDecoding = reader.format() == "jpeg";
    if (reduce && whileDecoding) reader.setScaledSize(reduced);
    p.image = reader.read();
    // A cancelled read can leave a null image, which must not be taken for a broken picture and
    // start a hex read; the caller drops the result.
    if (cancelled()) return p;
    if (reduce && !whileDecoding && !p.image.isNull())
        p.image =
            p.image
                .convertToFormat(p.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32)
                .scaled(reduced, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (p.image.isNull())
        return hexOf(*archive, member,
                     Words::tr("The image cannot be decoded: %1").arg(reader.errorString()));
    // Some formats tell no size before decoding; nothing was reduced then, so the image has the
    // picture's own size.
    if (!p.fullSize.isValid()) p.fullSize = p.image.size();
    p.kind = Preview::Kind::Image;
    p.imageFormat = typeName(type);
    return p;
}

Preview textOf(const OpenArchive& archive, const Member& member) {
    Preview p;
    const std::optional<QByteArray> bytes =
        leading(archive, member, 0, TextPreviewLimit, p.problem);
    if (!bytes) return p;
    p.cut = member.size > TextPreviewLimit;
    DecodedText decoded = decodeText(*bytes, p.cut);
    p.kind = Preview::Kind::Text;
    p.text = std::move(decoded.text);
    p.encoding = decoded.encoding;
    return p;
}

Preview audioOf(const OpenArchive& archive, const Member& member, MemberType type) {
    Preview p;
    const std::optional<QByteArray> head = leading(archive, member, 0, AudioHeadLength, p.problem);
    if (!head) return p;
    if (type == MemberType::Wav) {
        p.audio = wavInfo(*head, member.size);
    } else {
        // Ogg sounds are judged from both ends. A member shorter than the tail is read from 0, so
        // head and tail then overlap.
        const std::int64_t from = std::max<std::int64_t>(member.size - AudioTailLength, 0);
        const std::optional<QByteArray> tail =
            leading(archive, member, from, AudioTailLength, p.problem);
        if (!tail) return p;
        p.audio = oggInfo(*head, *tail);
    }
    if (!p.audio) return hexOf(archive, member, Words::tr("The sound's header cannot be read."));
    p.kind = Preview::Kind::Audio;
    return p;
}

}  // namespace

// Only pictures are given `cancelled`; the other kinds read a limited number of bytes and run to
// their end.
Preview makePreview(const std::shared_ptr<const OpenArchive>& archive, const Member& member,
                    MemberType type, QSize fit, const std::function<bool()>& cancelled) {
    switch (type) {
        case MemberType::Bmp:
        case MemberType::Png:
        case MemberType::Jpeg:
            return imageOf(archive, member, type, fit, cancelled);
        case MemberType::Text:
            return textOf(*archive, member);
        case MemberType::Wav:
        case MemberType::Ogg:
            return audioOf(*archive, member, type);
        case MemberType::Other:
            break;
    }
    return hexOf(*archive, member);
}

int hexLineLength(int perLine) {
    // The offset and a space, each byte's digits and a space, a space before each group of 8
    // (or before the first byte only), the text column between bars.
    return 9 + perLine * 3 + std::max(1, perLine / 8) + perLine + 2;
}

QString hexLines(QByteArrayView bytes, int perLine) {
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve((bytes.size() / perLine + 1) * hexLineLength(perLine));
    for (qsizetype line = 0; line < bytes.size(); line += perLine) {
        out += QStringLiteral("%1 ").arg(line, 8, 16, QLatin1Char('0'));
        QString shown;
        for (qsizetype i = line; i < line + perLine; ++i) {
            if ((i - line) % 8 == 0) out += QLatin1Char(' ');
            // Bytes missing from the last line become three blanks each, so its text column lines
            // up with the others: 17 bytes give a second line at 00000010 with one byte and 15
            // gaps.
            if (i >= bytes.size()) {
                out += QLatin1String("   ");
                continue;
            }
            // Unsigned, because a negative char would give a negative index into `digits`. 0xAB is
            // split into 10 and 11, written "ab".
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += QLatin1Char(digits[b >> 4]);
            out += QLatin1Char(digits[b & 15]);
            out += QLatin1Char(' ');
            shown += b >= 0x20 && b < 0x7F ? QLatin1Char(static_cast<char>(b)) : QLatin1Char('.');
        }
        out += QLatin1String(" |") + shown + QLatin1String("|\n");
    }
    return out;
}

}  // namespace browser
