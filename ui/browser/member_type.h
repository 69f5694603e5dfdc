// What a member holds, told from its first bytes, and how its text is decoded.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace browser {

enum class MemberType { Bmp, Png, Jpeg, Wav, Ogg, Text, Other };

// How many leading bytes the type is told from.
constexpr qsizetype SniffLength = 512;

// `leading` is the first bytes of a member of `size` bytes: all of them when it has no more than
// SniffLength. Only when it has more may a character cut at the end of `leading` be whole.
MemberType sniffType(QByteArrayView leading, std::int64_t size);

// The short name shown in the table: "BMP", "PNG", ..., "text", "other".
QString typeName(MemberType type);

enum class TextEncoding { Utf8, Cp932, Cp932Lossy };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// UTF-8 when the bytes are valid UTF-8, else code page 932 (bytes it cannot read become U+FFFD).
// With `cut`, the bytes are a prefix of the member, and a character they split is dropped.
DecodedText decodeText(QByteArrayView bytes, bool cut);

}  // namespace browser
