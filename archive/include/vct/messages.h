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

enum class MessageId { CannotRead, NotVct, WillCreateDir, CannotCreateDir, CannotWrite };

struct MessageText {
    std::string_view text;
    std::string_view caption;
    MessageStyle style;
};

const MessageText& messageText(MessageId id);

struct Message {
    MessageId id;
    Problem problem = Problem::None;
    int error = 0;
    std::string path;    // the archive, directory or output file concerned
    std::string member;  // the member's name for display, when a member is concerned
    NameProblem name = NameProblem::None;
    // For a refused name: the member's place in the directory (from 0) and its record's name
    // bytes as they stand, for a front end that must show a name that shows nothing.
    std::size_t index = 0;
    std::string nameBytes;
};

// Why the message is shown, in English or as `translate` gives it, for front ends that say more
// than the box: the system's reason for `error`, or what is wrong with the archive, the member or
// its name. Empty for None.
std::string reasonOf(const Message& message, Translate translate = nullptr);

// " %03d / %03d"; counts above 999 keep all their digits.
std::string progressText(std::size_t done, std::size_t total);

}  // namespace vct
