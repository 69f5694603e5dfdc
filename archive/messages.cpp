#include "vct/messages.h"

#include <array>
#include <cstdio>

namespace vct {

const MessageText& messageText(MessageId id) {
    using enum MessageStyle;
    static const std::array<MessageText, 5> table{{
        {"ファイルが読めません", "エラー", MB_ICONEXCLAMATION},
        {"胸チュンのVCTファイルじゃなさそうよ。", "エラー", MB_ICONEXCLAMATION},
        {"ディレクトリをつくっちゃうよ", "つくっちゃう", MB_OK},
        {"ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?", "だめ",
         MB_OK},
        {"ファイルが書けないよ", "エラー", MB_ICONEXCLAMATION},
    }};
    return table[static_cast<std::size_t>(id)];
}

std::string progressText(std::size_t done, std::size_t total) {
    char text[64];
    std::snprintf(text, sizeof text, " %03zu / %03zu", done, total);
    return text;
}

}  // namespace vct
