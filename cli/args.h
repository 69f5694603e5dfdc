// The command line's grammar: commands, their options and arguments, help and usage errors.
//
// Values are taken exactly as typed: "--only '[]'" is the pattern "[]", "--only -*" the pattern
// "-*", and a comma is a character like any other. Options and arguments may come in any order;
// "--" ends the options, and "-" alone is an argument.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// Takes an option's value; `spelled` is the option as typed, for a usage error (translated) that
// it returns, or an empty text.
using Take = std::function<std::string(std::string_view spelled, const std::string& value)>;

struct Option {
    std::string_view letters;    // short spellings, "oC" for -o and -C
    std::string_view name;       // "output" for --output; may be empty
    std::string_view valueName;  // "DIR"; empty for a flag
    const char* help;            // English, marked with trNoop
    Take take;                   // a flag's gets an empty value
    std::string_view excludes;   // the long name of an option that cannot come with this one
    std::optional<std::pair<int, int>> range;  // a number's lowest and highest, %1 and %2 of `help`
};

struct Argument {
    std::string_view name;  // "ARCHIVE"
    bool many = false;      // one or more, instead of exactly one
    std::function<void(const std::string&)> take;
    bool none = false;  // with `many`, none at all is no usage error: an option gives them
};

struct Command {
    std::string_view name;
    const char* summary;  // English, marked with trNoop
    std::vector<Option> options;
    std::vector<Argument> arguments;
    std::function<std::string()> validate;  // after parsing: a usage error, or empty
    std::function<int()> run;
};

// Options of the usual kinds, bound to where their values go.
Option flag(std::string_view letters, std::string_view name, const char* help, bool& target);
Option text(std::string_view letters, std::string_view name, std::string_view valueName,
            const char* help, std::optional<std::string>& target);
// Repeatable: every occurrence adds one value.
Option texts(std::string_view letters, std::string_view name, std::string_view valueName,
             const char* help, std::vector<std::string>& target);
// `help` may name the range as %1 (lowest) and %2 (highest).
Option number(std::string_view letters, std::string_view name, std::string_view valueName,
              const char* help, int& target, int lowest, int highest);

// Parses and runs the command argv names, or prints help, the version or one usage line.
// Returns the exit status.
int dispatch(const std::vector<Command>& commands, int argc, char** argv);

}  // namespace cli
