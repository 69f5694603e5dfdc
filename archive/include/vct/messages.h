// The texts the extraction shows, in one table that every front end presents in its own way.
#pragma once

#include <string>
#include <string_view>

#include "vct/names.h"
#include "vct/problem.h"

namespace vct {

constexpr std::string_view IdleCaption = "どきどき";
constexpr std::string_view RunningCaption = "あん、やめて";

// Message box styles, with the values Windows gives them.
enum class MessageStyle : unsigned { MB_OK = 0x00, MB_ICONEXCLAMATION = 0x30 };

// Where a run was when a message is due: opening the archive, reading its leading bytes or its
// directory, creating the output directory, or writing a member (reading its bytes included).
enum class Stage { Open, Read, CreateDirectory, WriteMember };

struct MessageText {
    std::string_view text;
    std::string_view caption;
    MessageStyle style;
};

struct Message {
    Stage stage = Stage::Open;
    Problem problem = Problem::None;  // None: the notice that the output directory is created
    int error = 0;
    std::string path;    // the archive, directory or output file concerned
    std::string member;  // the member's name for display, when a member is concerned
    NameProblem name = NameProblem::None;
    // For a refused name: the member's place in the directory (from 0) and its record's name
    // bytes as they stand, for a front end that must show a name that shows nothing.
    std::size_t index = 0;
    std::string nameBytes;
};

// The message says that a file cannot be read: the archive at Stage::Open or Stage::Read (unless
// it is no archive), or a member's bytes.
bool readsFailed(const Message& message);

// The box that shows it, one of five: a member's bytes that cannot be read and the steps before
// the members give "cannot read", what is not an archive "not a VCT file", the output directory
// its notice or "cannot create", anything else of a member "cannot write".
const MessageText& messageText(const Message& message);

// The system's reason for an errno value, in the front end's language.
using SystemReason = std::string (*)(int error);

// Why the message is shown, in English or as `translate` gives it, for front ends that say more
// than the box: the system's reason for `error`, or what is wrong with the archive, the member or
// its name; the system's reason as `systemReason` gives it, when set. Empty for None.
std::string reasonOf(const Message& message, Translate translate = nullptr,
                     SystemReason systemReason = nullptr);

// How a front end words the sentence that tells a message, one wording for each way a message
// can go. In each, %1 stands for the member, %2 for the message's path, %3 for its reason, %4 for
// the archive and %5 for the output directory, as MessageParts gives them; a front end whose
// translated texts number their blanks otherwise fills them with these first. A wording left
// empty tells the reason alone.
struct MessageWording {
    std::string notAnArchive;
    std::string cannotReadArchive;  // the archive, or a member's file, with no member named
    std::string cannotReadMember;   // a member's bytes, with the system's reason
    std::string memberBytesLost;    // a member's bytes outside the archive, or cut short
    std::string creatingDirectory;  // the notice
    std::string cannotCreateDirectory;
    std::string directoryIsALinkToNothing;
    std::string refusedName;
    std::string cannotWrite;
};

struct MessageParts {
    std::string_view member;   // as the front end shows it
    std::string_view reason;   // reasonOf() in the front end's language
    std::string_view archive;  // as the front end names it
    std::string_view outDir;
};

// The sentence for `message` in the front end's wording.
std::string sentenceOf(const Message& message, const MessageWording& wording,
                       const MessageParts& parts);

// " %03d / %03d"; counts above 999 keep all their digits.
std::string progressText(std::size_t done, std::size_t total);

}  // namespace vct
