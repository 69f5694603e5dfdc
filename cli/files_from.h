// Names, patterns and files to pack read from a file, as tar's -T and -X read them: one a line,
// or NUL-terminated for `find -print0`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct ListFiles {
    std::optional<std::string> names;     // -T: literal names, or files to pack
    std::optional<std::string> excluded;  // -X: patterns to leave out
    bool null = false;                    // --null: entries end with NUL, not a line feed
};

// Reads the entries of `file` ("-": standard input) into `entries`, skipping empty ones. A
// carriage return before a line feed belongs to the line end. Empty, or why it cannot be read.
std::string readEntries(const std::string& file, bool null, std::vector<std::string>& entries);

// A pattern that matches exactly `name`: its wildcard characters taken as they stand.
std::string literalPattern(std::string_view name);

}  // namespace cli
