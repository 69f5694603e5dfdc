// quillmere-cli: the command-line twin of the window, over the same extraction.
//
// Each command is one function that returns its grammar; a new command is one more such
// function and one more line in run().
#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/files_from.h"
#include "cli/i18n.h"
#include "cli/mount/mount.h"
#include "cli/output.h"
#include "vct/extractor.h"
#include "vct/vct_format.h"

namespace {

using cli::Command;
using cli::Option;
using cli::trNoop;

constexpr const char* OnlyHelp = trNoop("take only members whose name matches PATTERN");
constexpr const char* ExcludeHelp = trNoop("leave out members whose name matches PATTERN");

constexpr const char* NullHelp = trNoop("entries of -T and -X end with NUL, not a line feed");

// The entries of -T (as literal names) and -X, added to the patterns before the command checks
// what it was given.
std::string readLists(const cli::ListFiles& lists, std::vector<std::string>& only,
                      std::vector<std::string>& exclude) {
    if (lists.names) {
        std::vector<std::string> names;
        // A failure here returns at once: -X is not read, and nothing from -T has reached `only`
        // yet.
        if (std::string e = cli::readEntries(*lists.names, lists.null, names); !e.empty()) return e;
        // Names join the --only patterns, and a member needs to match just one of them. They are
        // escaped, so a listed "A*.BMP" stands for that very name and not for "AB.BMP".
        for (const std::string& name : names) only.push_back(cli::literalPattern(name));
    }
    // These entries are patterns already and go in unescaped, straight behind those of --exclude.
    if (lists.excluded) return cli::readEntries(*lists.excluded, lists.null, exclude);
    return {};
}

// Both repeatable, one value each, so that `--only '*.BMP' BG.VCT` leaves the archive alone.
void addSelection(Command& c, std::vector<std::string>& only, std::vector<std::string>& exclude,
                  cli::ListFiles& lists) {
    // The options are appended, so the positions of those the command already has do not change.
    c.options.push_back(cli::texts("", "only", "PATTERN", OnlyHelp, only));
    c.options.push_back(cli::texts("", "exclude", "PATTERN", ExcludeHelp, exclude));
    c.options.push_back(cli::text("T", "files-from", "FILE",
                                  trNoop("take only the members named in FILE, one a line"),
                                  lists.names));
    c.options.push_back(cli::text("X", "exclude-from", "FILE",
                                  trNoop("leave out members matching a pattern of FILE"),
                                  lists.excluded));
    c.options.push_back(cli::flag("", "null", NullHelp, lists.null));
    // Runs after parsing, when the referenced lists hold what was typed. The command's own check
    // is moved into `then` before the assignment replaces it, and runs second, so it sees the
    // patterns complete. A command must therefore set its check before it calls addSelection: one
    // assigned later would drop the reading of -T and -X. A command without a check leaves `then`
    // empty, hence the test.
    c.validate = [&only, &exclude, &lists, then = std::move(c.validate)] {
        if (std::string e = readLists(lists, only, exclude); !e.empty()) return e;
        return then ? then() : std::string();
    };
}

// Standard input can be read only once.
std::string onceFromStdin(const std::vector<std::string>& archives) {
    // "- A.VCT -" counts two and is refused; a single "-" passes.
    if (std::count(archives.begin(), archives.end(), "-") < 2) return {};
    return cli::tr("standard input can be read only once");
}

// The checks the grammar cannot express, in order: the first that fails gives the one usage error.
// After onceFromStdin, `fromStdin` can only be 0 or 1.
std::string validateExtract(const cli::ExtractOptions& o) {
    if (std::string e = onceFromStdin(o.archives); !e.empty()) return e;
    const auto fromStdin = std::count(o.archives.begin(), o.archives.end(), "-");
    if (o.outDir && o.archives.size() > 1) return cli::tr("--output takes a single archive");
    // The default directory is named after the archive, and "-" gives no name to derive one from.
    // With --to-stdout no directory is needed.
    if (fromStdin > 0 && !o.outDir && !o.toStdout)
        return cli::tr("an archive from standard input needs --output or --to-stdout");
    return {};
}

// The options and callbacks hold references to `o` and `lists`, not copies, so both must outlive
// the returned Command; run() keeps them as locals beside the command tables. The same goes for
// the other functions here that build a command.
Command extractCommand(cli::ExtractOptions& o, cli::ListFiles& lists) {
    Command c{"extract", trNoop("write every member of each archive as a file")};
    c.options = {
        cli::text("oC", "output", "DIR",
                  trNoop("output directory (default: named after the archive)"), o.outDir),
        cli::flag("O", "to-stdout", trNoop("write the members' bytes to stdout, no files"),
                  o.toStdout),
        cli::flag("v", "verbose", trNoop("print each member's name as it is written"), o.verbose),
        cli::flag("q", "quiet", trNoop("no progress bar, no notice of a created directory"),
                  o.quiet),
        cli::flag("k", "keep", trNoop("leave existing files untouched and skip their members"),
                  o.keep),
        cli::number("j", "jobs", "N", trNoop("members written at once (default: CPUs, at most 4)"),
                    o.jobs, 1, 256),
        cli::flag("", "keep-going",
                  trNoop("after a member that fails, go on with the next (one at a time)"),
                  o.keepGoing),
    };
    // Options are addressed by position: 1 is --to-stdout. One inserted before it in the list
    // above would shift the exclusion to the wrong option.
    c.options[1].excludes = "output";
    // back() is --keep-going only until addSelection appends its own options, so this has to come
    // before that call.
    c.options.back().excludes = "to-stdout";
    c.arguments = {{"ARCHIVE", true, [&o](const std::string& a) { o.archives.push_back(a); }}};
    // Set before addSelection, which wraps it so that the lists are read first.
    c.validate = [&o] { return validateExtract(o); };
    addSelection(c, o.only, o.exclude, lists);
    c.run = [&o] { return cli::extract(o); };
    return c;
}

Command listCommand(cli::ListOptions& o, cli::ListFiles& lists) {
    Command c{"list", trNoop("print the member names of an archive")};
    c.options = {
        cli::flag("l", "long", trNoop("also print offset and size, and the totals"), o.longFormat),
        cli::flag("", "json", trNoop("print a JSON array of name, offset, size, raw name bytes"),
                  o.json),
        cli::flag("h", "human-readable", trNoop("with -l, sizes as 1.5 KiB or 2.0 MiB"), o.human),
    };
    // Position 1 is --json. list() prints its totals line whenever longFormat is set, even after a
    // JSON array, so the two must not come together. -h without -l is accepted and changes
    // nothing, since sizes are formatted only in the long listing.
    c.options[1].excludes = "long";
    addSelection(c, o.only, o.exclude, lists);
    c.arguments = {{"ARCHIVE", false, [&o](const std::string& a) { o.archive = a; }}};
    c.run = [&o] { return cli::list(o); };
    return c;
}

Command createCommand(cli::CreateOptions& o, cli::ListFiles& lists) {
    Command c{"create", trNoop("pack files (or a directory's files) into an archive")};
    // Kinds count from 0, so the highest is one less than KindCount: a count of 4 would allow 0 to
    // 3.
    c.options = {
        cli::number("", "kind", "K", trNoop("archive kind, %1 to %2 (default 0)"), o.kind, 0,
                    static_cast<int>(vct::KindCount) - 1),
        cli::text("", "like", "OLD.VCT", trNoop("take the kind and header bytes from OLD.VCT"),
                  o.like),
    };
    // addSelection is not used here because -T means something else: its entries are files to
    // pack, taken as paths and never escaped as patterns.
    c.options.push_back(cli::text("T", "files-from", "FILE",
                                  trNoop("also pack the files named in FILE, one a line"),
                                  lists.names));
    c.options.push_back(cli::flag("", "null", NullHelp, lists.null));
    // Position 1 is still --like, as the two options above were appended behind it. Both it and
    // --kind would decide the archive's kind.
    c.options[1].excludes = "kind";
    // `none` lets the parser accept a line without any FILE, because -T may supply them; whether
    // there are any is left to the check below.
    c.arguments = {{"ARCHIVE", false, [&o](const std::string& a) { o.archive = a; }},
                   {"FILE", true, [&o](const std::string& f) { o.files.push_back(f); },
                    /*none=*/true}};
    // Listed files are added behind those typed as arguments, which the parser has already put in
    // `o.files`.
    c.validate = [&o, &lists] {
        if (lists.names)
            if (std::string e = cli::readEntries(*lists.names, lists.null, o.files); !e.empty())
                return e;
        // Counted only after the list was read, so FILE arguments, -T or both will do. A list with
        // no entries and no FILE ends here.
        return o.files.empty() ? cli::format(cli::tr("missing %1"), {"FILE"}) : std::string();
    };
    c.run = [&o] { return cli::create(o); };
    return c;
}

Command checkCommand(cli::CheckOptions& o, cli::ListFiles& lists) {
    Command c{"check", trNoop("report what extracting each archive would refuse")};
    c.options = {cli::flag("", "json", trNoop("print the findings as JSON"), o.json)};
    c.arguments = {{"ARCHIVE", true, [&o](const std::string& a) { o.archives.push_back(a); }}};
    // Wrapped by addSelection below, so an unreadable -T or -X file is reported before a repeated
    // "-".
    c.validate = [&o] { return onceFromStdin(o.archives); };
    addSelection(c, o.only, o.exclude, lists);
    c.run = [&o] { return cli::check(o); };
    return c;
}

Command mountCommand(cli::MountOptions& o) {
    Command c{"mount", trNoop("show an archive's members as files in a directory")};
    c.options = {
        cli::flag("", "write",
                  trNoop("let files be changed, added, removed and renamed; the archive is "
                         "rewritten when the mount ends"),
                  o.writable),
        cli::flag("f", "foreground", trNoop("stay in the foreground until unmounted or Ctrl-C"),
                  o.foreground),
        cli::flag("", "resume",
                  trNoop("with --write, take up the edits an earlier mount left unwritten"),
                  o.resume),
        cli::flag("", "discard-earlier",
                  trNoop("with --write, drop the edits an earlier mount left unwritten"),
                  o.discardEarlier),
        cli::texts("o", "options", "OPTIONS",
                   trNoop("FUSE mount options, comma-separated, such as allow_other"),
                   o.fuseOptions),
    };
    // Position 3 is --discard-earlier: the same edits cannot be both taken up and dropped.
    c.options[3].excludes = "resume";
    // The return type is written out because one return gives a C string and the other a
    // std::string, from which a lambda cannot deduce a single type.
    c.validate = [&o]() -> std::string {
        if ((o.resume || o.discardEarlier) && !o.writable)
            return cli::tr("--resume and --discard-earlier go with --write");
        // Checked here, so that a bad mount option is a usage error and mount() is not started.
        return cli::checkFuseOptions(o);
    };
    c.arguments = {{"ARCHIVE", false, [&o](const std::string& a) { o.archive = a; }},
                   {"DIR", false, [&o](const std::string& d) { o.dir = d; }}};
    c.run = [&o] { return cli::mount(o); };
    return c;
}

Command unmountCommand(std::string& dir) {
    Command c{"unmount", trNoop("end a mount and wait for its archive to be rewritten")};
    c.arguments = {{"DIR", false, [&dir](const std::string& d) { dir = d; }}};
    c.run = [&dir] { return cli::unmount(dir); };
    return c;
}

Command diffCommand(cli::DiffOptions& o) {
    Command c{"diff", trNoop("compare two archives member by member (exit 0 same, 1 different)")};
    c.options = {
        cli::flag("q", "quiet", trNoop("say only whether they differ"), o.quiet),
        cli::flag("", "json", trNoop("print the differences as JSON"), o.json),
    };
    // Position 1 is --json.
    c.options[1].excludes = "quiet";
    c.arguments = {{"OLD.VCT", false, [&o](const std::string& a) { o.older = a; }},
                   {"NEW.VCT", false, [&o](const std::string& a) { o.newer = a; }}};
    c.run = [&o] { return cli::diff(o); };
    return c;
}

// The name holds a blank on purpose: it has to equal the single word that isPatchCommand joins
// from "patch" and "create". The names of the other two patch commands follow the same rule.
Command patchCreateCommand(cli::PatchCreateOptions& o) {
    Command c{"patch create", trNoop("write a patch that makes NEW.VCT from OLD.VCT")};
    c.options = {
        cli::text("o", "output", "FIX.QMP", trNoop("the patch to write (needed)"), o.output),
        cli::flag("", "forward-only", trNoop("leave out the way back: smaller, cannot be reverted"),
                  o.forwardOnly),
    };
    c.arguments = {{"OLD.VCT", false, [&o](const std::string& a) { o.older = a; }},
                   {"NEW.VCT", false, [&o](const std::string& a) { o.newer = a; }}};
    // An Option has no way to say that it is required, so a missing --output is caught here,
    // before patchCreate runs.
    c.validate = [&o] { return o.output ? std::string() : cli::tr("--output is needed"); };
    c.run = [&o] { return cli::patchCreate(o); };
    return c;
}

Command patchApplyCommand(cli::PatchApplyOptions& o) {
    Command c{"patch apply", trNoop("apply a patch to an archive whose needed members match")};
    c.options = {
        cli::text("o", "output", "OUT", trNoop("write the patched archive to OUT"), o.output),
        cli::flag("", "in-place", trNoop("replace ARCHIVE, keeping it as ARCHIVE.orig"), o.inPlace),
        cli::flag("", "no-backup", trNoop("with --in-place, keep no ARCHIVE.orig"), o.noBackup),
        cli::flag("R", "reverse", trNoop("revert: make the archive the patch was made from"),
                  o.reverse),
    };
    // Position 1 is --in-place. This exclusion refuses both destinations together and the check
    // below refuses neither, so exactly one of them reaches patchApply.
    c.options[1].excludes = "output";
    c.arguments = {{"FIX.QMP", false, [&o](const std::string& a) { o.patch = a; }},
                   {"ARCHIVE", false, [&o](const std::string& a) { o.archive = a; }}};
    c.validate = [&o]() -> std::string {
        if (!o.output && !o.inPlace) return cli::tr("--output or --in-place is needed");
        // Writing to OUT makes no backup, so there would be nothing for --no-backup to turn off.
        if (o.noBackup && !o.inPlace) return cli::tr("--no-backup goes with --in-place");
        return std::string();
    };
    c.run = [&o] { return cli::patchApply(o); };
    return c;
}

Command patchInfoCommand(cli::PatchInfoOptions& o) {
    Command c{"patch info", trNoop("say what a patch changes and what it needs")};
    c.arguments = {{"FIX.QMP", false, [&o](const std::string& a) { o.patch = a; }}};
    c.run = [&o] { return cli::patchInfo(o); };
    return c;
}

// "patch" alone, or with a word that is none of its commands: which there are.
Command patchCommand(std::string& word) {
    Command c{"patch", trNoop("make, apply or describe a patch: patch create|apply|info")};
    c.arguments = {{"create|apply|info", false, [&word](const std::string& a) { word = a; }}};
    // Known words never get here, since run() sends them to the other table: "patch aply" does,
    // "patch create" does not. "patch" alone lacks its one argument, which is the parser's to
    // report.
    c.run = [&word] {
        cli::say(cli::format(cli::tr("unknown patch command %1; see %2"),
                             {word, "quillmere-cli patch create --help"}));
        return cli::ExitUsage;
    };
    return c;
}

// "patch create …" is a command of two words: the grammar is given one name for them.
bool isPatchCommand(int argc, char** argv, std::string& joined) {
    // The count is tested first, so argv[2] is read only when it exists. The two words must be
    // neighbours: "patch --help create" is not joined.
    if (argc < 3 || std::string_view(argv[1]) != "patch") return false;
    const std::string_view word = argv[2];
    if (word != "create" && word != "apply" && word != "info") return false;
    joined = "patch " + std::string(word);
    return true;
}

// Builds the grammars of all commands, though only one command will run, and hands dispatch the
// table that fits the words. The option structs are declared before the tables, so they outlive
// the callbacks that refer to them.
int run(int argc, char** argv) {
    cli::ExtractOptions extract;
    // Set before parsing, so that -j overwrites it; without -j this default stands instead of the
    // struct's 1.
    extract.jobs = static_cast<int>(vct::defaultJobs());
    cli::ListOptions list;
    cli::CreateOptions create;
    cli::CheckOptions check;
    cli::MountOptions mount;
    cli::ListFiles extractLists, listLists, createLists, checkLists;
    std::string unmounted;
    cli::DiffOptions diff;
    cli::PatchCreateOptions patchCreate;
    cli::PatchApplyOptions patchApply;
    cli::PatchInfoOptions patchInfo;
    std::string patchWord;
    const std::vector<Command> commands = {extractCommand(extract, extractLists),
                                           listCommand(list, listLists),
                                           createCommand(create, createLists),
                                           checkCommand(check, checkLists),
                                           mountCommand(mount),
                                           unmountCommand(unmounted),
                                           diffCommand(diff),
                                           patchCommand(patchWord)};
    // A table of its own, chosen only when a patch command was recognised; the main table has the
    // plain "patch" entry for the rest.
    const std::vector<Command> patchCommands = {patchCreateCommand(patchCreate),
                                                patchApplyCommand(patchApply),
                                                patchInfoCommand(patchInfo)};
    // Owns the joined name. `words` will point into its buffer, so it must neither change nor go
    // away before dispatch returns.
    std::string joined;
    // Copies the pointers only, so the edit below leaves argv as it was.
    std::vector<char*> words(argv, argv + argc);
    const bool patch = isPatchCommand(argc, argv, joined);
    if (patch) {
        // For "quillmere-cli patch create A B", the erasing leaves "quillmere-cli create A B", and
        // position 1 then becomes "patch create". The word count drops from 5 to 4, which is why
        // dispatch gets the size of `words` and not argc.
        words.erase(words.begin() + 1);
        words[1] = joined.data();
    }
    // What escapes a command (memory, a code page the C library lacks) is one line, as any other
    // failure.
    try {
        return cli::dispatch(patch ? patchCommands : commands, static_cast<int>(words.size()),
                             words.data());
    } catch (const std::exception& e) {
        cli::say(e.what());
        return cli::ExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because run() already translates texts while it checks and reports. Help texts
    // marked with trNoop stay English in the grammar until they are shown.
    cli::startLocale(argv[0]);
    // The command's status passes through finishStdout, whose result is the one the process ends
    // with.
    return cli::finishStdout(run(argc, argv));
}
