/*
 * Gives the texts shown to the user: fixed dialog texts come from a table by id, while reasons and
 * progress are built per call.
 */
#include "vct/messages.h"

#include <array>
#include <cstdio>
#include <system_error>

#include "enum_table.h"
#include "vct/archive_file.h"

namespace vct {

namespace {

struct MessageRow {
    MessageId key;
    MessageText text;
};

using enum MessageStyle;
constexpr std::array<MessageRow, 5> Messages{{
    {MessageId::CannotRead, {"ファイルが読めません", "エラー", MB_ICONEXCLAMATION}},
    {MessageId::NotVct, {"胸チュンのVCTファイルじゃなさそうよ。", "エラー", MB_ICONEXCLAMATION}},
    {MessageId::WillCreateDir, {"ディレクトリをつくっちゃうよ", "つくっちゃう", MB_OK}},
    {MessageId::CannotCreateDir,
     {"ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?", "だめ",
      MB_OK}},
    {MessageId::CannotWrite, {"ファイルが書けないよ", "エラー", MB_ICONEXCLAMATION}},
}};
static_assert(coversInOrder<MessageId::CannotWrite>(Messages));

}  // namespace

const MessageText& messageText(MessageId id) {
    return rowOf(Messages, id).text;
}

// Only read and write failures take their text from the error number; a refused name is described
// from the name itself, and other problems have a fixed text.
std::string reasonOf(const Message& m, Translate translate) {
    if (m.problem == Problem::ReadFailed || m.problem == Problem::WriteFailed)
        return errorText(m.error);
    if (m.problem == Problem::RefusedName) return describe(m.name, translate);
    return inLanguage(translate, textOf(m.problem));
}

// Zeros pad to three digits: 7 of 42 gives 007 / 042 after a leading space, and 1234 is not cut.
std::string progressText(std::size_t done, std::size_t total) {
    char text[64];
    std::snprintf(text, sizeof text, " %03zu / %03zu", done, total);
    return text;
}

}  // namespace vct
