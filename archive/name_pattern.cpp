/*
 * Matches names against shell-style patterns, ignoring the case of the letters fold knows. The
 * constructor turns a pattern into tokens once, and matches then walks those tokens over the
 * decoded characters of a name. Pattern and name are both decoded by next, so a `?` takes a whole
 * character and not one byte of it. NameFilter holds several patterns and remembers which of them
 * ever matched, so unmatched means something only after picks has seen the names.
 */
#include "vct/name_pattern.h"

#include <cstdint>

namespace vct {

namespace {

// Bytes that are not UTF-8 become code points no character has, so they match only themselves.
constexpr char32_t RawByte = 0x110000;

// Decodes one character and advances `at` past it.
char32_t next(std::string_view s, std::size_t& at) {
    const auto b = static_cast<std::uint8_t>(s[at]);
    const int length = b < 0x80           ? 1
                       : (b >> 5) == 0x6  ? 2
                       : (b >> 4) == 0xE  ? 3
                       : (b >> 3) == 0x1E ? 4
                                          : 0;
    // A stray continuation byte, or a lead byte whose sequence would run past the end, is consumed
    // alone, so every call advances and the callers' loops end.
    if (length == 1 || length == 0 || at + length > s.size()) {
        ++at;
        return length == 1 ? b : RawByte + b;
    }
    // The mask drops the length bits of the lead byte. For C3 A9 the length is 2, C3 & 1F gives 3,
    // and (3 << 6) | 29 gives E9.
    char32_t c = b & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto t = static_cast<std::uint8_t>(s[at + i]);
        // Only the lead byte is given up here; the byte that broke the sequence is decoded afresh
        // by the next call.
        if ((t & 0xC0) != 0x80) {
            ++at;
            return RawByte + b;
        }
        c = (c << 6) | (t & 0x3F);
    }
    at += length;
    return c;
}

// The lower-case twin of every capital that code page 932 holds with both cases (and Latin-1's).
char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    // D7 is the multiplication sign, and adding 0x20 would make it equal to the division sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Cyrillic Ё and its row
    if (c >= 0x2160 && c <= 0x216F) return c + 0x10;              // Roman numerals
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;              // full-width Latin
    return c;
}

bool inSet(const NamePattern::Token& set, char32_t c) {
    const char32_t f = fold(c);
    bool found = false;
    // The range is tried as written and with folded ends. [A-Z] takes q only through the folded
    // test, while [Z-a] takes _ only through the plain one, since z to a is empty.
    for (const auto& [lo, hi] : set.ranges)
        found = found || (lo <= c && c <= hi) || (fold(lo) <= f && f <= fold(hi));
    return found != set.negated;
}

// Parses `[...]` starting just after the `[`; false when no `]` closes it, and then the `[`
// stands for itself.
bool parseSet(std::string_view p, std::size_t& at, NamePattern::Token& set) {
    std::size_t i = at;
    set.kind = NamePattern::Token::Kind::Set;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) set.negated = true, ++i;
    // A `]` in first place is a member of the set, so []a] holds ] and a.
    const std::size_t first = i;
    while (i < p.size() && (p[i] != ']' || i == first)) {
        if (p[i] == '\\' && i + 1 < p.size()) ++i;
        const char32_t lo = next(p, i);
        char32_t hi = lo;
        // A `-` just before the closing `]` is no range but a member itself, as in [a-].
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            ++i;
            if (p[i] == '\\' && i + 1 < p.size()) ++i;
            hi = next(p, i);
        }
        set.ranges.emplace_back(lo, hi);
    }
    if (i >= p.size()) return false;
    // The caller's position moves only on success, so after a failure it can go on right behind
    // the `[`.
    at = i + 1;
    return true;
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) : text_(pattern) {
    for (std::size_t at = 0; at < pattern.size();) {
        Token t{Token::Kind::Char};
        const char c = pattern[at];
        if (c == '*') {
            ++at;
            // Neighbouring stars collapse into one token, as a second one could match nothing
            // more.
            if (tokens_.empty() || tokens_.back().kind != Token::Kind::AnyRun)
                tokens_.push_back({Token::Kind::AnyRun});
            continue;
        }
        if (c == '?') {
            ++at;
            t.kind = Token::Kind::AnyOne;
        } else if (c == '[') {
            std::size_t after = at + 1;
            if (parseSet(pattern, after, t)) {
                at = after;
            } else {
                // The failed parse may have left ranges and a kind in the token, so it is replaced
                // whole.
                t = {Token::Kind::Char, U'['};
                ++at;
            }
        } else {
            // A backslash at the very end has nothing to escape and stands for itself.
            if (c == '\\' && at + 1 < pattern.size()) ++at;
            t.c = fold(next(pattern, at));
        }
        tokens_.push_back(std::move(t));
    }
}

// The usual two-pointer match: on a mismatch, the last `*` takes one more character.
bool NamePattern::matches(std::string_view name) const {
    std::vector<char32_t> chars;
    for (std::size_t at = 0; at < name.size();) chars.push_back(next(name, at));
    // starT equal to the token count means that no `*` has been met yet, so a mismatch is final.
    std::size_t t = 0, n = 0, starT = tokens_.size(), starN = 0;
    while (n < chars.size()) {
        if (t < tokens_.size()) {
            const Token& token = tokens_[t];
            if (token.kind == Token::Kind::AnyRun) {
                // The run starts out empty. With *ab against aab, the second a fails against b, so
                // starN becomes 1 and ab is tried again from there.
                starT = t++;
                starN = n;
                continue;
            }
            const bool one = token.kind == Token::Kind::AnyOne ||
                             (token.kind == Token::Kind::Char && token.c == fold(chars[n])) ||
                             (token.kind == Token::Kind::Set && inSet(token, chars[n]));
            if (one) {
                ++t, ++n;
                continue;
            }
        }
        if (starT == tokens_.size()) return false;
        t = starT + 1;
        n = ++starN;
    }
    while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
    // The name is used up, so the match holds only if nothing but stars was left of the pattern.
    return t == tokens_.size();
}

NameFilter::NameFilter(const std::vector<std::string>& patterns)
    : patterns_(patterns.begin(), patterns.end()), used_(patterns.size(), false) {}

bool NameFilter::picks(std::string_view name) {
    bool picked = false;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        // The loop goes on after a first match, so that every pattern matching this name is marked
        // as used.
        if (!patterns_[i].matches(name)) continue;
        used_[i] = true;
        picked = true;
    }
    return picked;
}

std::vector<std::string> NameFilter::unmatched() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < patterns_.size(); ++i)
        if (!used_[i]) out.push_back(patterns_[i].text());
    return out;
}

}  // namespace vct
