// What the preview pane shows for a member, made off the window thread.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "media_info.h"
#include "member_type.h"
#include "session.h"

namespace browser {

// No more than this is read for a text or hex preview, however large the member.
constexpr qint64 TextPreviewLimit = 1 << 20;
constexpr qint64 HexPreviewLimit = 64 * 1024;

struct Preview {
    enum class Kind { Image, Text, Audio, Hex, Failed };
    Kind kind = Kind::Failed;
    QImage image;    // reduced when the picture is larger than what it was decoded for
    QSize fullSize;  // the picture's own size
    QString imageFormat;
    QString text;      // decoded text, or the hex lines
    QByteArray bytes;  // for hex, what the lines show
    TextEncoding encoding = TextEncoding::Utf8;
    bool cut = false;  // text or hex of only the first bytes
    std::optional<AudioInfo> audio;
    QString problem;  // why an image or sound shows as hex instead, or why nothing could be read
};

// Reads only what the preview needs of the member; a picture larger than `fit` is decoded
// reduced to it where its format allows (no limit when `fit` is empty). Reading ends early once
// `cancelled` says so. Any thread.
Preview makePreview(const std::shared_ptr<const OpenArchive>& archive, const Member& member,
                    MemberType type, QSize fit, const std::function<bool()>& cancelled);

// "00000000  41 42 ...  |AB..|", `perLine` bytes a line (a multiple of 8, or fewer than 8).
QString hexLines(QByteArrayView bytes, int perLine = 16);
// How many characters such a line has.
int hexLineLength(int perLine);

}  // namespace browser
