// Lines for people: errors and notices on stderr, names made safe to print.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vct/messages.h"

namespace cli {

// Control characters in a name from an archive would move the cursor or rewrite the terminal.
std::string printable(std::string_view text);

// "1 member", "2 members"
std::string counted(std::size_t n, std::string_view noun);

// "quillmere-cli: " and the line, on stderr.
void say(std::string_view line);

// The run's message as one line naming what it concerns and the system's reason.
std::string describe(const vct::Message& message, std::string_view archive,
                     std::string_view outDir);

// Indented JSON; bytes that are not UTF-8 (a path given by the user) become U+FFFD.
std::string toJsonText(const nlohmann::ordered_json& json);

}  // namespace cli
