/*
 * Turns a Message, which pairs a stage with a problem, into text for the user. Two paths share the
 * classification in readsFailed: messageText picks a fixed dialog row through boxOf, while
 * sentenceOf picks a caller-supplied template through wordingFor and fills it in. The reason put
 * into that template comes in ready-made through the parts; reasonOf can produce one.
 */
#include "vct/messages.h"

#include <array>
#include <cstdio>
#include <system_error>

#include "enum_table.h"
#include "vct/archive_file.h"

namespace vct {

namespace {

enum class Box { CannotRead, NotVct, WillCreateDir, CannotCreateDir, CannotWrite };

struct BoxRow {
    Box key;
    MessageText text;
};

using enum MessageStyle;
constexpr std::array<BoxRow, 5> Boxes{{
    {Box::CannotRead, {"ファイルが読めません", "エラー", MB_ICONEXCLAMATION}},
    {Box::NotVct, {"胸チュンのVCTファイルじゃなさそうよ。", "エラー", MB_ICONEXCLAMATION}},
    {Box::WillCreateDir, {"ディレクトリをつくっちゃうよ", "つくっちゃう", MB_OK}},
    {Box::CannotCreateDir,
     {"ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?", "だめ",
      MB_OK}},
    {Box::CannotWrite, {"ファイルが書けないよ", "エラー", MB_ICONEXCLAMATION}},
}};
// Names the last enumerator, so a Box added after it has to be named here too.
static_assert(coversInOrder<Box::CannotWrite>(Boxes));

Box boxOf(const Message& m) {
    // Tested first because readsFailed is false for NotAnArchive, which would otherwise end up as
    // CannotWrite.
    if (m.problem == Problem::NotAnArchive) return Box::NotVct;
    if (readsFailed(m)) return Box::CannotRead;
    if (m.stage != Stage::CreateDirectory) return Box::CannotWrite;
    return m.problem == Problem::None ? Box::WillCreateDir : Box::CannotCreateDir;
}

const std::string& wordingFor(const Message& m, const MessageWording& w) {
    using enum Problem;
    if (m.problem == NotAnArchive) return w.notAnArchive;
    if (readsFailed(m)) {
        if (m.member.empty()) return w.cannotReadArchive;
        // While writing a member, ShortRead gives memberBytesLost but ReadFailed gives
        // cannotReadMember.
        return m.problem == OutsideArchive || m.problem == ShortRead ? w.memberBytesLost
                                                                     : w.cannotReadMember;
    }
    if (m.stage == Stage::CreateDirectory) {
        if (m.problem == None) return w.creatingDirectory;
        return m.problem == DanglingLink ? w.directoryIsALinkToNothing : w.cannotCreateDirectory;
    }
    return m.problem == RefusedName ? w.refusedName : w.cannotWrite;
}

}  // namespace

bool readsFailed(const Message& m) {
    using enum Problem;
    switch (m.stage) {
        case Stage::Open:
        case Stage::Read:
            return m.problem != NotAnArchive;
        case Stage::CreateDirectory:
            return false;
        case Stage::WriteMember:
            // Writing a member also reads the archive, so these three problems count against the
            // source, not the output.
            return m.problem == ReadFailed || m.problem == ShortRead || m.problem == OutsideArchive;
    }
    return false;
}

const MessageText& messageText(const Message& message) {
    return rowOf(Boxes, boxOf(message)).text;
}

std::string reasonOf(const Message& m, Translate translate, SystemReason systemReason) {
    // Only these two problems use m.error; a null systemReason falls back to errorText.
    if (m.problem == Problem::ReadFailed || m.problem == Problem::WriteFailed)
        return systemReason ? systemReason(m.error) : errorText(m.error);
    if (m.problem == Problem::RefusedName) return describe(m.name, translate);
    return inLanguage(translate, textOf(m.problem));
}

std::string sentenceOf(const Message& m, const MessageWording& w, const MessageParts& parts) {
    const std::string& wording = wordingFor(m, w);
    // Templates refer to these values by position, so their order must stay fixed.
    return fill(wording.empty() ? "%3" : wording,
                {parts.member, m.path, parts.reason, parts.archive, parts.outDir});
}

std::string progressText(std::size_t done, std::size_t total) {
    char text[64];
    // Pads to three digits without truncating: 5 of 1200 gives " 005 / 1200".
    std::snprintf(text, sizeof text, " %03zu / %03zu", done, total);
    return text;
}

}  // namespace vct
