#include "cli/output.h"

#include "cli/commands.h"
#include "cli/i18n.h"
#include "vct/archive_file.h"

#include <cerrno>
#include <cstdio>

namespace cli {

namespace {

int stdoutError = 0;  // errno of the first write to stdout that failed

std::string withReason(std::string_view what, vct::Problem problem, const std::string& reason) {
    return std::string(what) + ": " + format(coreText(vct::textOf(problem)), {reason});
}

// A name that shows nothing is told by its place and its bytes.
std::string memberText(const vct::Message& m) {
    if (!m.member.empty()) return m.member;
    // Indexes start at 0 but people count from 1, so index 0 is shown as member 1.
    return format(tr("member %1 (name bytes %2)"), {std::to_string(m.index + 1), hex(m.nameBytes)});
}

// In the core's blanks: %1 the member, %2 the path, %3 the reason, %4 the archive, %5 the output
// directory.
vct::MessageWording wording() {
    const std::string path = "%2", reason = "%3";
    const std::string cannotCreate = format(tr("%1: cannot create directory: %2"), {path, reason});
    return {
        .notAnArchive = "%2: %3",
        .cannotReadArchive = withReason("%4", vct::Problem::ReadFailed, reason),
        .cannotReadMember = withReason("%4: %1", vct::Problem::ReadFailed, reason),
        .memberBytesLost = withReason("%4: %1", vct::Problem::ReadFailed, reason),
        .creatingDirectory = format(tr("creating directory %1"), {"%5"}),
        .cannotCreateDirectory = cannotCreate,
        .directoryIsALinkToNothing = cannotCreate,
        .refusedName = format(tr("%1: %2: %3, refused"), {"%4", "%1", reason}),
        .cannotWrite = withReason(path, vct::Problem::WriteFailed, reason),
    };
}

// Length of the UTF-8 sequence at `i`, or 0 when the byte there does not start one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // C0 and C1 could only start overlong forms, and F5 and above would lie past U+10FFFF, so none
    // of them starts a sequence.
    const std::size_t n = b < 0x80                ? 1
                          : b >= 0xC2 && b < 0xE0 ? 2
                          : b >= 0xE0 && b < 0xF0 ? 3
                          : b >= 0xF0 && b < 0xF5 ? 4
                                                  : 0;
    // A sequence cut off by the end of the text counts as invalid: E2 82 as the last two bytes
    // needs a third and gives 0.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// C1 controls (U+0080 to U+009F) are the two bytes C2 80 to C2 9F.
bool isC1(std::string_view s, std::size_t i) {
    // Reads the byte after `i`, so the caller must know that there is one. Only the upper bound is
    // tested, which is enough in valid UTF-8, where a byte after C2 is at least 0x80.
    return static_cast<unsigned char>(s[i]) == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0;
}

}  // namespace

std::string reason(const vct::Message& m) {
    return vct::reasonOf(m, coreText);
}

std::string systemReason(int error) {
    return vct::errorText(error);
}

std::string cannotRead(std::string_view what, const std::string& reason) {
    return withReason(what, vct::Problem::ReadFailed, reason);
}

std::string cannotWrite(std::string_view what, const std::string& reason) {
    return withReason(what, vct::Problem::WriteFailed, reason);
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // A plain char may be negative, and shifting it would index outside the digits.
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        // An invalid byte is passed alone, so that decoding picks up again at the very next one.
        const std::size_t step = n == 0 ? 1 : n;
        const auto b = static_cast<unsigned char>(text[i]);
        // A stray byte 0x80-0x9F too: a terminal in an 8-bit mode takes it for a C1 control.
        const bool control = n == 1   ? b < 0x20 || b == 0x7F
                             : n == 2 ? isC1(text, i)
                                      : n == 0 && b >= 0x80 && b < 0xA0;
        // ESC becomes "?", and so does the pair C2 9B, as a single "?". A stray E9 is no control
        // and stays as it is.
        if (control)
            out += '?';
        else
            out.append(text.substr(i, step));
        i += step;
    }
    return out;
}

void print(std::string_view text) {
    // The text goes out unfiltered, so a name has to pass printable() before it comes here. EIO
    // stands in when errno is 0, because 0 in stdoutError means no failure.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && stdoutError == 0)
        stdoutError = errno ? errno : EIO;
}

bool stdoutFailed() {
    return stdoutError != 0;
}

int finishStdout(int status) {
    // Buffered text may fail only now, although each print() seemed to succeed.
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
    // Catches a failed write that did not go through print().
    if (std::ferror(stdout) && stdoutError == 0) stdoutError = EIO;
    if (stdoutError == 0) return status;
    say(cannotWrite(tr("standard output"), systemReason(stdoutError)));
    return ExitFailed;
}

bool allMatched(const vct::NameFilter& filter, std::string_view archive) {
    const std::vector<std::string> unmatched = filter.unmatched();
    for (const std::string& pattern : unmatched)
        say(format(tr("%1: no member matches \"%2\""), {archive, pattern}));
    return unmatched.empty();
}

std::string counted(std::size_t n, std::string_view noun) {
    // Only for nouns whose plural adds an "s"; 0 takes the plural too.
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

void say(std::string_view line) {
    // A line break inside the text becomes "?", so each call gives exactly one line, and callers
    // pass no newline of their own.
    std::fprintf(stderr, "quillmere-cli: %s\n", printable(line).c_str());
}

std::string describe(const vct::Message& m, std::string_view archive, std::string_view outDir) {
    const std::string member = memberText(m), why = reason(m);
    return vct::sentenceOf(m, wording(), {member, why, archive, outDir});
}

std::string toJsonText(const nlohmann::ordered_json& json) {
    const std::string text =
        json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // C1 controls stay in the data but reach a terminal only as escapes; in JSON text they can
    // stand only inside a string, where the escape means the same character.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In valid UTF-8 the byte C2 only ever starts a sequence, so this cannot match in the
        // middle of another character.
        if (i + 1 < text.size() && isC1(text, i)) {
            static constexpr char digits[] = "0123456789abcdef";
            const auto c = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace cli
