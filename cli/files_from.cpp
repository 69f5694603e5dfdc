/*
 * Reads lists of entries from a file or standard input, and escapes names so that they can stand
 * as patterns.
 */
#include "cli/files_from.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/i18n.h"
#include "cli/output.h"

namespace cli {

std::string readEntries(const std::string& file, bool null, std::vector<std::string>& entries) {
    std::ifstream opened;
    if (file != "-") {
        opened.open(file, std::ios::binary);
        if (!opened) return file + ": " + std::strerror(errno);
    }
    std::istream& in = file == "-" ? std::cin : opened;
    const char end = null ? '\0' : '\n';
    for (std::string entry; std::getline(in, entry, end);) {
        // With NUL-terminated entries a final carriage return is part of the entry and stays.
        if (!null && entry.ends_with('\r')) entry.pop_back();
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    // The loop also ends at the end of input; bad() tells a read error from that.
    if (in.bad()) return file + ": " + std::strerror(errno);
    return {};
}

// A backslash goes before each special character: "a*[1]" becomes "a\*\[1]".
std::string literalPattern(std::string_view name) {
    std::string pattern;
    for (const char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace cli
