// What the preview pane shows for a member, made off the window thread.
#pragma once

#include <QImage>
#include <QString>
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
    QImage image;
    QString imageFormat;
    QString text;  // decoded text, or the hex lines
    TextEncoding encoding = TextEncoding::Utf8;
    bool cut = false;  // text or hex of only the first bytes
    std::optional<AudioInfo> audio;
    QString problem;  // why an image or sound shows as hex instead, or why nothing could be read
};

// Reads only what the preview needs of the member. Any thread.
Preview makePreview(const std::shared_ptr<const OpenArchive>& archive, const Member& member,
                    MemberType type);

// "00000000  41 42 ...  |AB..|", 16 bytes a line.
QString hexLines(QByteArrayView bytes);

}  // namespace browser
