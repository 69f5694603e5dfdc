// Picking members by shell wildcards, as `quillmere-cli --only` and the browser's filter do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vct {

// A pattern as the shell matches file names: `*` any run of characters (a leading dot
// included), `?` one character, `[abc]`, `[a-z]` and `[!abc]` (or `[^abc]`) one character of a
// set, `\` takes the next character as it stands. Letters match in either case, wherever code
// page 932 has both: Latin, full-width Latin, Greek, Cyrillic and Roman numerals. Patterns and
// names are UTF-8; a byte that is not is a character of its own that only matches itself.
class NamePattern {
public:
    explicit NamePattern(std::string_view pattern);

    [[nodiscard]] bool matches(std::string_view name) const;
    const std::string& text() const { return text_; }

    struct Token {
        enum class Kind { Char, AnyOne, AnyRun, Set } kind;
        char32_t c = 0;  // Char: the character, folded
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set: inclusive, as written
    };

private:
    std::string text_;
    std::vector<Token> tokens_;
};

// Several patterns, any of which picks a name; it remembers the patterns that picked nothing.
class NameFilter {
public:
    explicit NameFilter(const std::vector<std::string>& patterns);

    bool empty() const { return patterns_.empty(); }
    // True when a pattern matches; every pattern is tried, so that each one's use is known.
    bool picks(std::string_view name);
    // In the order given.
    std::vector<std::string> unmatched() const;

private:
    std::vector<NamePattern> patterns_;
    std::vector<bool> used_;
};

}  // namespace vct
