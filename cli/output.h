// Lines for people: errors and notices on stderr, names made safe to print.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vct/messages.h"
#include "vct/name_pattern.h"

namespace cli {

// Control characters (C0, DEL, C1) in a name from an archive or a path would move the cursor or
// rewrite the terminal; they become "?".
std::string printable(std::string_view text);

// Text on stdout. A failed write is remembered, so that it is said once, at the end.
void print(std::string_view text);
// Whether a write to stdout has failed, so that a long output can stop early.
bool stdoutFailed();
// Flushes stdout: `status` when everything reached it, otherwise ExitFailed after one line on
// stderr saying why.
[[nodiscard]] int finishStdout(int status);

// False after saying, for each pattern of `filter` that picked no member of `archive`, that none
// matches it.
bool allMatched(const vct::NameFilter& filter, std::string_view archive);

// Lowercase hexadecimal, two digits a byte.
std::string hex(std::string_view bytes);

// "1 member", "2 members"
std::string counted(std::size_t n, std::string_view noun);

// "quillmere-cli: " and the line, on stderr.
void say(std::string_view line);

// The core's reason for a message, and the system's for an errno value, in the user's language:
// the system's text follows the locale, the core's fixed phrases have translations in the
// catalogue.
std::string reason(const vct::Message& message);
std::string systemReason(int error);
// "WHAT: cannot read: REASON" and "WHAT: cannot write: REASON", in the core's words.
std::string cannotRead(std::string_view what, const std::string& reason);
std::string cannotWrite(std::string_view what, const std::string& reason);

// The run's message as one line naming what it concerns and the system's reason.
std::string describe(const vct::Message& message, std::string_view archive,
                     std::string_view outDir);

// Indented JSON; bytes that are not UTF-8 (a path given by the user) become U+FFFD.
std::string toJsonText(const nlohmann::ordered_json& json);

}  // namespace cli
