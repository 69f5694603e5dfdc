/*
 * Turns a command line into one command's run, or into help, a version or a usage error.
 * dispatch() picks the command by the first word, and runCommand() parses the rest: parseWords()
 * hands option values to their targets as it meets them and gathers plain arguments and mistakes
 * in a Parsed. usageError() then judges that result and delivers the arguments, and only if it
 * finds nothing wrong does the command run. The builders at the end make options that write
 * through references, so the targets must outlive the commands. Help text is wrapped to 80
 * columns, with Japanese in mind.
 */
#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"

namespace cli {

namespace {

// Stays untranslated here; tr() is applied when the help is printed.
constexpr const char* HelpHelp = trNoop("show this help");

// What one command's words gave: the values went to their targets on the way.
struct Parsed {
    std::vector<std::string> arguments;
    std::vector<std::string> unknown;  // options as typed, named together in one line
    // Views into the command's own options, which must outlive this object.
    std::set<std::string_view> given;  // long names (or letters) of the options seen
    // The first mistake found; later ones do not replace it.
    std::string error;
    bool help = false;
    bool version = false;
};

std::string joined(const std::vector<std::string>& items, const char* lastJoin);

std::string spelling(const Option& o) {
    return o.name.empty() ? "-" + std::string(o.letters.substr(0, 1)) : "--" + std::string(o.name);
}

// Options without a long name are skipped, so the empty name that fullName() returns for a failed
// match finds nothing.
const Option* byName(const Command& c, std::string_view name) {
    for (const Option& o : c.options)
        if (!o.name.empty() && o.name == name) return &o;
    return nullptr;
}

// The long name `typed` stands for: itself, or the one name it begins (as getopt_long takes
// "--verb" for "--verbose"). Empty when it begins none; `candidates` has them when several.
std::string_view fullName(const Command& c, std::string_view typed,
                          std::vector<std::string>& candidates) {
    // The two built-in names take part in the matching, so "--ver" is ambiguous in a command that
    // has "--verbose".
    std::vector<std::string_view> names{"help", "version"};
    for (const Option& o : c.options)
        if (!o.name.empty()) names.push_back(o.name);
    // An exact name wins even when a longer one begins with it; otherwise "--out" could not be
    // used beside "--out-dir". The result then views the caller's `typed`.
    if (std::find(names.begin(), names.end(), typed) != names.end()) return typed;
    std::string_view found;
    for (const std::string_view name : names)
        if (!typed.empty() && name.starts_with(typed)) {
            candidates.push_back("--" + std::string(name));
            found = name;
        }
    return candidates.size() == 1 ? found : std::string_view();
}

// `letters` may hold several letters for one option, and each of them finds it.
const Option* byLetter(const Command& c, char letter) {
    for (const Option& o : c.options)
        if (o.letters.find(letter) != std::string_view::npos) return &o;
    return nullptr;
}

// Once there is an error, no further value reaches a target, but the option still counts as given.
void apply(const Option& o, std::string_view spelled, const std::string& value, Parsed& p) {
    p.given.insert(o.name.empty() ? o.letters : o.name);
    if (p.error.empty()) p.error = o.take(spelled, value);
}

// "--name", "--name=value" or "--name value"; `i` moves past a value taken from the next word.
void longOption(const Command& c, const std::vector<std::string>& words, std::size_t& i,
                Parsed& p) {
    const std::string& word = words[i];
    const std::size_t equals = word.find('=');
    // Cuts at the first "=": in "--out=a=b" it stands at 5, so the name is the 3 characters from
    // 2, "out", and the value is "a=b".
    const std::string typed = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    std::vector<std::string> candidates;
    const std::string name(fullName(c, typed, candidates));
    if (candidates.size() > 1 && p.error.empty())
        p.error =
            format(tr("%1 is ambiguous: %2"), {"--" + typed, joined(candidates, trNoop(" or "))});
    if (name == "help") return void(p.help = true);
    if (name == "version") return void(p.version = true);
    const Option* o = byName(c, name);
    if (!o) {
        // An ambiguous name already has its error, so it is not reported as unknown as well.
        if (candidates.size() < 2) p.unknown.push_back("--" + typed);
        return;
    }
    // An empty `valueName` marks an option that takes no value. After the error set here, apply()
    // leaves the target alone.
    if (o->valueName.empty()) {
        if (equals != std::string::npos && p.error.empty())
            p.error = format(tr("%1 takes no value"), {"--" + name});
        return apply(*o, word, {}, p);
    }
    const std::string spelled = "--" + name;
    if (equals != std::string::npos) return apply(*o, spelled, word.substr(equals + 1), p);
    if (i + 1 == words.size()) {
        if (p.error.empty()) p.error = format(tr("%1 needs a value"), {spelled});
        return;
    }
    // The next word is the value whatever it looks like, even if it begins with "-".
    apply(*o, spelled, words[++i], p);
}

// "-qk", "-oDIR", "-o DIR": letters up to the first that takes a value, which takes the rest.
void shortOptions(const Command& c, const std::vector<std::string>& words, std::size_t& i,
                  Parsed& p) {
    const std::string& word = words[i];
    for (std::size_t k = 1; k < word.size(); ++k) {
        const std::string spelled = {'-', word[k]};
        // "h" and "V" are built in unless the command uses the letter itself.
        if (word[k] == 'h' && !byLetter(c, 'h')) return void(p.help = true);
        if (word[k] == 'V' && !byLetter(c, 'V')) return void(p.version = true);
        const Option* o = byLetter(c, word[k]);
        if (!o) {
            p.unknown.push_back(spelled);
            // Goes on with the next letter, so each unknown letter of "-xyz" is named.
            continue;
        }
        if (o->valueName.empty()) {
            apply(*o, spelled, {}, p);
            continue;
        }
        // All that follows the letter is the value, an "=" included: "-o=DIR" gives "=DIR".
        if (k + 1 < word.size()) return apply(*o, spelled, word.substr(k + 1), p);
        if (i + 1 == words.size()) {
            if (p.error.empty()) p.error = format(tr("%1 needs a value"), {spelled});
            return;
        }
        return apply(*o, spelled, words[++i], p);
    }
}

Parsed parseWords(const Command& c, const std::vector<std::string>& words) {
    Parsed p;
    bool optionsEnded = false;
    // Stops at the first request for help or the version, so the words after it are not looked at.
    // The option functions move `i` past a value they took.
    for (std::size_t i = 0; i < words.size() && !p.help && !p.version; ++i) {
        const std::string& w = words[i];
        // A lone "-" is a plain argument, and after "--" so is every word.
        if (optionsEnded || w == "-" || !w.starts_with("-"))
            p.arguments.push_back(w);
        else if (w == "--")
            optionsEnded = true;
        else if (w.starts_with("--"))
            longOption(c, words, i, p);
        else
            shortOptions(c, words, i, p);
    }
    return p;
}

// `lastJoin` is translated here, so callers pass it untranslated. With " and ", the items -a, -b,
// -c become "-a, -b and -c".
std::string joined(const std::vector<std::string>& items, const char* lastJoin) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? tr(lastJoin) : ", ";
        out += items[i];
    }
    return out;
}

// The words after the options, to the arguments in order; the one of many takes what is left.
std::string takeArguments(const Command& c, const std::vector<std::string>& words) {
    std::size_t next = 0;
    for (const Argument& a : c.arguments) {
        if (next == words.size() && !a.none) return format(tr("missing %1"), {a.name});
        // An argument with `many` leaves nothing for those after it, so it belongs last. For
        // arguments A and B, B with `many`, three words give A the first and B the other two.
        const std::size_t end = a.many ? words.size() : next + 1;
        for (; next < end; ++next) a.take(words[next]);
    }
    if (next < words.size()) return format(tr("unexpected argument \"%1\""), {words[next]});
    return {};
}

// Naming the other option on one side is enough, as both are looked up in `given`. `excludes` must
// be the long name of an option of the same command, because the result of byName() is used
// without a test.
std::string conflict(const Command& c, const Parsed& p) {
    for (const Option& o : c.options)
        if (!o.excludes.empty() && p.given.contains(o.name) && p.given.contains(o.excludes))
            return format(tr("%1 cannot come with %2"),
                          {spelling(o), spelling(*byName(c, o.excludes))});
    return {};
}

// The order decides which mistake is told: unknown options, the first bad value, a conflict, then
// the arguments. `validate` comes last, when the targets hold all that was given.
std::string usageError(const Command& c, const Parsed& p) {
    if (!p.unknown.empty())
        return format(trCount("unknown option %1", "unknown options %1", p.unknown.size()),
                      {joined(p.unknown, trNoop(" and "))});
    if (!p.error.empty()) return p.error;
    if (std::string e = conflict(c, p); !e.empty()) return e;
    if (std::string e = takeArguments(c, p.arguments); !e.empty()) return e;
    return c.validate ? c.validate() : std::string();
}

}  // namespace

namespace {

constexpr std::string_view Program = "quillmere-cli";

constexpr std::size_t Columns = 80;

// Columns a text takes on a terminal: one a character, two for the wide ones of East Asia.
std::size_t columnsOf(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and add nothing. "é" begins with C3 and
        // counts 1, "日" begins with E6 and counts 2, so "ab日" takes 4 columns.
        if ((b & 0xC0) != 0x80) n += b >= 0xE2 ? 2 : 1;  // from U+2000 on, roughly
    }
    return n;
}

// Where a line may break: at a space, and before a wide character (Japanese has no spaces),
// except before the punctuation that must not start a line.
struct Piece {
    std::string_view text;
    // The space itself is not in `text`, so wrapped() can drop it where a line breaks.
    bool afterSpace = false;
};

// True only at a character's first byte, since continuation bytes are below 0xC0; this lets
// pieces() step byte by byte. Past the end it is false.
bool wideAt(std::string_view text, std::size_t i) {
    return i < text.size() && static_cast<unsigned char>(text[i]) >= 0xE2;
}

// Splits into views of `text`, which must outlive them. "OK 日本。" gives "OK", "日" after a space,
// and "本。", the full stop being joined to the piece before it.
std::vector<Piece> pieces(std::string_view text) {
    static constexpr std::string_view NoBreakBefore[] = {"。", "、", "・", "）", "」", "』"};
    std::vector<Piece> out;
    for (std::size_t at = 0; at < text.size();) {
        const bool space = text[at] == ' ';
        if (space) ++at;
        // A wide character has three bytes here; the fourth of a longer one is neither a space nor
        // wide, so the loop below takes it in.
        std::size_t end = at + (wideAt(text, at) ? 3 : 0);
        while (end < text.size() && text[end] != ' ' && !wideAt(text, end)) ++end;
        const std::string_view piece = text.substr(at, end - at);
        const bool glued = std::find(std::begin(NoBreakBefore), std::end(NoBreakBefore), piece) !=
                           std::end(NoBreakBefore);
        // Without a space between them the two pieces lie side by side in `text`, so the earlier
        // view can simply be stretched to `end`.
        if (glued && !out.empty() && !space) {
            const char* start = out.back().text.data();
            // Runs from the start of the previous piece to the end of this one.
            out.back().text = {start, static_cast<std::size_t>(text.data() + end - start)};
        } else if (!piece.empty()) {
            // Doubled or trailing spaces leave an empty piece, which is dropped, so several spaces
            // shrink to one.
            out.push_back({piece, space});
        }
        at = end;
    }
    return out;
}

// `text` broken into lines that fit after `indent` columns.
std::vector<std::string> wrapped(std::string_view text, std::size_t indent) {
    // Starts with one empty line, so an empty text still yields a line and table() still ends the
    // row.
    std::vector<std::string> lines{{}};
    for (const Piece& p : pieces(text)) {
        // Fetched anew for each piece, because emplace_back may move the strings.
        std::string& line = lines.back();
        const std::string gap = p.afterSpace && !line.empty() ? " " : "";
        // With indent 30, a line of 44 columns and a gap of 1, a piece of 5 just fits at 80 and
        // one of 6 starts a new line. A piece too wide for any line is put on an empty one and
        // runs over.
        if (!line.empty() && indent + columnsOf(line) + gap.size() + columnsOf(p.text) > Columns)
            lines.emplace_back(p.text);
        else
            line += gap + std::string(p.text);
    }
    return lines;
}

// Rows of "  left  help", the help column aligned and wrapped to the terminal's width.
std::string table(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    // Counts bytes, not columns, so the left texts must be ASCII for the help to line up.
    for (const auto& [left, help] : rows) width = std::max(width, left.size());
    std::string out;
    for (const auto& [left, help] : rows) {
        // With a width of 10, "-q" is followed by 10 spaces and the help starts after 14 columns,
        // the same indent the wrapped lines get.
        out += "  " + left + std::string(width - left.size() + 2, ' ');
        const std::vector<std::string> lines = wrapped(help, width + 4);
        for (std::size_t i = 0; i < lines.size(); ++i)
            out += (i == 0 ? "" : std::string(width + 4, ' ')) + lines[i] + "\n";
    }
    return out;
}

// Letters first, then the long name, then the value: "-o, --output DIR", or "--output DIR" without
// a letter.
std::string optionLeft(const Option& o) {
    std::string left;
    for (const char letter : o.letters)
        left += std::string(left.empty() ? "" : ", ") + '-' + letter;
    if (!o.name.empty()) left += (left.empty() ? "--" : ", --") + std::string(o.name);
    if (!o.valueName.empty()) left += " " + std::string(o.valueName);
    return left;
}

void commandHelp(const Command& c) {
    std::string usage = std::string(Program) + " " + std::string(c.name) + " [OPTION]...";
    for (const Argument& a : c.arguments)
        usage += " " + std::string(a.name) + (a.many ? "..." : "");
    std::vector<std::pair<std::string, std::string>> rows;
    // An option with a range has its limits put into %1 and %2 of the help, so the text shows the
    // same numbers that number() enforces.
    for (const Option& o : c.options)
        rows.emplace_back(optionLeft(o), o.range
                                             ? format(tr(o.help), {std::to_string(o.range->first),
                                                                   std::to_string(o.range->second)})
                                             : std::string(tr(o.help)));
    // "-h" is shown only while the command has not taken the letter, as shortOptions() decides
    // too.
    rows.emplace_back(byLetter(c, 'h') ? "--help" : "-h, --help", tr(HelpHelp));
    print(format(tr("usage: %1"), {usage}) + "\n" + tr(c.summary) + "\n\n" + tr("options:") + "\n" +
          table(rows));
}

void programHelp(const std::vector<Command>& commands) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Command& c : commands) rows.emplace_back(std::string(c.name), tr(c.summary));
    const std::string usage = std::string(Program) + " COMMAND [OPTION]... ARCHIVE...";
    print(format(tr("usage: %1"), {usage}) + "\n" +
          tr("unpacks, lists, creates and checks VCT game data archives") + "\n\n" +
          tr("commands:") + "\n" + table(rows) + "\n" + tr("options:") + "\n" +
          table({{"-h, --help", tr("show this help; after a command, that command's")},
                 {"-V, --version", tr("print the version")}}) +
          "\n" + format(tr("\"%1 COMMAND --help\" tells more about a command."), {Program}) + "\n");
}

void printVersion() {
    // The version must be a string literal, since it is joined to its neighbours at compile time.
    print(std::string(Program) + " " QUILLMERE_VERSION "\n");
}

// The hint names the command if there is one: "quillmere-cli extract --help", else "quillmere-cli
// --help".
int usageFailure(std::string_view line, std::string_view command) {
    const std::string help =
        std::string(Program) + (command.empty() ? "" : " ") + std::string(command) + " --help";
    say(format(tr("%1; see %2"), {line, help}));
    return ExitUsage;
}

std::string commandList(const std::vector<Command>& commands) {
    std::vector<std::string> names;
    for (const Command& c : commands) names.emplace_back(c.name);
    return joined(names, trNoop(" or "));
}

// Help and version come before any mistake, so "--bogus --help" prints the help. Skipping two
// words relies on dispatch() having checked that argc is at least 2.
int runCommand(const Command& c, int argc, char** argv) {
    const Parsed p = parseWords(c, std::vector<std::string>(argv + 2, argv + argc));
    if (p.help) return commandHelp(c), ExitOk;
    if (p.version) return printVersion(), ExitOk;
    if (const std::string e = usageError(c, p); !e.empty()) return usageFailure(e, c.name);
    return c.run();
}

}  // namespace

int dispatch(const std::vector<Command>& commands, int argc, char** argv) {
    if (argc < 2)
        return usageFailure(format(tr("a command is needed: %1"), {commandList(commands)}), "");
    const std::string_view first = argv[1];
    if (first == "-h" || first == "--help") return programHelp(commands), ExitOk;
    if (first == "-V" || first == "--version") return printVersion(), ExitOk;
    if (first.starts_with("-"))
        return usageFailure(format(trCount("unknown option %1", "unknown options %1", 1), {first}),
                            "");
    // Commands must be typed in full; unlike long options, they have no short forms.
    for (const Command& c : commands)
        if (c.name == first) return runCommand(c, argc, argv);
    // This message lists the commands itself, so it goes without the hint that usageFailure()
    // adds.
    say(format(tr("\"%1\" is not a command; the commands are %2"), {first, commandList(commands)}));
    return ExitUsage;
}

Option flag(std::string_view letters, std::string_view name, const char* help, bool& target) {
    return {letters, name, {}, help, [&target](std::string_view, const std::string&) {
                target = true;
                return std::string();
            }};
}

// An optional target tells an option that was not given from one given an empty value. If
// repeated, the last value stays.
Option text(std::string_view letters, std::string_view name, std::string_view valueName,
            const char* help, std::optional<std::string>& target) {
    return {letters, name, valueName, help, [&target](std::string_view, const std::string& value) {
                target = value;
                return std::string();
            }};
}

// Repeating the option adds values, in the order typed.
Option texts(std::string_view letters, std::string_view name, std::string_view valueName,
             const char* help, std::vector<std::string>& target) {
    return {letters, name, valueName, help, [&target](std::string_view, const std::string& value) {
                target.push_back(value);
                return std::string();
            }};
}

// Both limits are allowed values. They are stored in the option as well, for commandHelp() to
// print.
Option number(std::string_view letters, std::string_view name, std::string_view valueName,
              const char* help, int& target, int lowest, int highest) {
    return {letters,
            name,
            valueName,
            help,
            [&target, lowest, highest](std::string_view spelled, const std::string& value) {
                int n = 0;
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole value must be used up, so "12x" and "" are refused, as is a number too
                // big for int. `target` changes only on success.
                if (error == std::errc() && end == value.data() + value.size() && n >= lowest &&
                    n <= highest)
                    return target = n, std::string();
                return format(tr("%1 takes a number from %2 to %3, not \"%4\""),
                              {spelled, std::to_string(lowest), std::to_string(highest), value});
            },
            {},
            std::pair{lowest, highest}};
}

}  // namespace cli
