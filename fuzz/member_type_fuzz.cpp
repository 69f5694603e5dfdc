// The browser's type sniffing and text decoding on untrusted member bytes: a member the table
// calls text previews as text without replacement characters, a decoded text gives back the
// bytes it came from, and a text stays text when the browser reads only its first bytes, even
// where that cut splits a character.
#include <algorithm>

#include "browser/member_type.h"
#include "fuzz_check.h"
#include "vct/cp932.h"

using namespace browser;

namespace {

std::string_view view(QByteArrayView b) {
    return {b.data(), static_cast<std::size_t>(b.size())};
}

void decodesBack(QByteArrayView bytes, bool cut) {
    const DecodedText d = decodeText(bytes, cut);
    // A byte order mark is not shown.
    const QByteArrayView text = bytes.startsWith("\xEF\xBB\xBF") && d.encoding == TextEncoding::Utf8
                                    ? bytes.sliced(3)
                                    : bytes;
    const QByteArray utf8 = d.text.toUtf8();
    switch (d.encoding) {
        case TextEncoding::Utf8:
            // Only a character split at the end of a cut may be left out.
            FUZZ_CHECK(text.startsWith(utf8));
            FUZZ_CHECK(utf8.size() == text.size() || (cut && text.size() - utf8.size() < 4));
            break;
        case TextEncoding::Cp932: {
            FUZZ_CHECK(!d.text.contains(QChar::ReplacementCharacter));
            const auto back = vct::cp932::fromUtf8(view(utf8));
            FUZZ_CHECK(back.has_value());
            FUZZ_CHECK(back->size() == static_cast<std::size_t>(bytes.size()) ||
                       (cut && back->size() + 1 == static_cast<std::size_t>(bytes.size())));
            break;
        }
        case TextEncoding::Cp932Lossy:
            FUZZ_CHECK(d.text.contains(QChar::ReplacementCharacter));
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView member(data, static_cast<qsizetype>(size));
    const QByteArrayView leading = member.first(std::min(member.size(), SniffLength));
    const MemberType type = sniffType(leading, member.size());
    // As many bytes as are read may be the whole member or only its start.
    const bool cut = member.size() > SniffLength;
    decodesBack(member, false);
    decodesBack(leading, cut);
    if (type == MemberType::Text)
        FUZZ_CHECK(decodeText(leading, cut).encoding != TextEncoding::Cp932Lossy);
    // A member that is text through and through is text by its first bytes too.
    if (cut && sniffType(member, member.size()) == MemberType::Text)
        FUZZ_CHECK(type == MemberType::Text);
    return 0;
}
