#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/selection.h"
#include "cli/signals.h"
#include "cli/stdin_archive.h"
#include "cli/to_stdout.h"
#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/extractor.h"
#include "vct/io.h"
#include "vct/output_dir.h"

namespace cli {

namespace {

// The proposed directory is a new one beside the archive only when its last component is a name:
// "sub/.VCT" would give "sub/" itself, "sub/..VCT" "sub/." and "sub/...VCT" the parent.
bool ownDirectory(const std::string& proposed) {
    const std::string_view last = std::string_view(proposed).substr(proposed.rfind('/') + 1);
    return !last.empty() && last != "." && last != "..";
}

// Messages become lines on stderr, the window's progress text a bar, listed names lines with -v.
vct::RunCallbacks terminalCallbacks(const ArchiveArgument& archive, const std::string& outDir,
                                    const ExtractOptions& options, Progress& progress) {
    const auto say = [&progress, path = archive.path(), shown = archive.shown(),
                      outDir](vct::Message m) {
        progress.clear();
        if (m.path == path) m.path = shown;  // not the spool of standard input
        cli::say(describe(m, shown, outDir));
    };
    vct::RunCallbacks callbacks{
        .directory = [outDir] { return outDir; },
        .done = [&](const vct::MemberDone& d) { progress.update(d.done, d.members, d.bytes); },
        .failed = say,
    };
    // A name goes on a line of its own, the bar below it, where both share one terminal.
    if (options.verbose)
        callbacks.listed = [&progress](const vct::ListedMember& m) {
            progress.clear();
            print(printable(m.shown) + "\n");
        };
    if (!options.quiet) callbacks.notice = say;
    return callbacks;
}

// What the run did beyond writing files. False when it failed. `signal` gets the stop signal
// caught by the time the end was said: the exit status follows it, so that it matches the words.
bool report(const vct::RunResult& r, const std::string& archive, const std::string& outDir,
            int& signal) {
    if (r.temporariesRemoved > 0)
        say(format(trCount("%1: removed %2 temporary file that an ended run had left",
                           "%1: removed %2 temporary files that an ended run had left",
                           r.temporariesRemoved),
                   {outDir, std::to_string(r.temporariesRemoved)}));
    if (r.kept > 0)
        say(format(trCount("%1: kept %2 existing file", "%1: kept %2 existing files", r.kept),
                   {archive, std::to_string(r.kept)}));
    if (r.failedMembers > 0)
        say(format(trCount("%1: %2 of %3 member could not be written",
                           "%1: %2 of %3 members could not be written", r.members),
                   {archive, std::to_string(r.failedMembers), std::to_string(r.members)}));
    signal = caughtSignal();
    // Also when it came after the last member: it still ends the command.
    if (r.interrupted() || (signal && r.completed()))
        say(format(trCount("%1: stopped after %2 of %3 member",
                           "%1: stopped after %2 of %3 members", r.members),
                   {archive, std::to_string(r.written + r.skipped), std::to_string(r.members)}));
    return r.completed() || r.interrupted();
}

// False when the archive failed; `signal` as report() gives it.
bool extractOne(const std::string& typed, const ExtractOptions& options, Progress& progress,
                int& signal) {
    ArchiveArgument argument(typed);
    if (!argument.ready()) return false;
    const std::string archive = argument.shown();
    const std::string outDir = options.outDir.value_or(vct::proposedOutputDir(typed));
    vct::ArchiveFile file(vct::Io::system());
    vct::Directory directory;
    if (vct::OpenResult opened = vct::openForExtraction(file, argument.path(), directory);
        !opened) {
        opened.message.path = archive;
        say(describe(opened.message, archive, outDir));
        return false;
    }
    Selection selection(options.only, options.exclude);
    vct::RunOptions runOptions{.keepExisting = options.keep,
                               .jobs = static_cast<unsigned>(options.jobs),
                               .stopSignal = &stopSignalled(),
                               .keepGoing = options.keepGoing};
    if (!selection.everything())
        runOptions.picks = [&](std::size_t, std::string_view name) {
            return selection.takes(name);
        };
    const vct::RunResult r =
        vct::extractMembers(file, argument.path(), vct::membersOf(directory), runOptions,
                            terminalCallbacks(argument, outDir, options, progress));
    progress.clear();
    // The patterns were tried on the whole directory.
    const bool matched = allMatched(selection.only(), archive);
    return report(r, archive, outDir, signal) && matched;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// `extract BG.VCT SCRIPT.TXT`, meant as tar and unzip take it: an operand that is no file but a
// member of an archive named before it. Said before anything is written. True when one was.
bool saidMemberOperand(const std::vector<std::string>& archives) {
    for (std::size_t i = 1; i < archives.size(); ++i) {
        struct stat st {};
        if (archives[i] == "-" || ::lstat(archives[i].c_str(), &st) == 0 || errno != ENOENT)
            continue;
        for (std::size_t a = 0; a < i; ++a) {
            if (archives[a] == "-") continue;
            const vct::DirectoryReadResult read =
                vct::readArchiveDirectory(archives[a], vct::Io::system());
            if (read.error || !read.recognised) continue;
            for (const vct::DirEntry& e : read.directory.entries) {
                if (!sameIgnoringCase(vct::cp932::toUtf8Lossy(vct::memberName(e)), archives[i]))
                    continue;
                say(format(tr("%1: no such file, but a member of %2; to extract only it: "
                              "quillmere-cli extract --only %1 %2"),
                           {archives[i], archives[a]}));
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int extract(const ExtractOptions& options) {
    if (saidMemberOperand(options.archives)) return ExitUsage;
    if (options.toStdout) return extractToStdout(options);
    if (!options.outDir) {
        for (const std::string& archive : options.archives) {
            if (ownDirectory(vct::proposedOutputDir(archive))) continue;
            say(format(tr("%1: no directory of its own beside it; name one with -o"), {archive}));
            return ExitUsage;
        }
    }
    vct::ignoreFileSizeSignal();
    catchStopSignals();
    Progress progress(!options.quiet && ::isatty(STDERR_FILENO));
    bool failed = false;
    for (const std::string& archive : options.archives) {
        int signal = 0;
        if (!extractOne(archive, options, progress, signal)) failed = true;
        if (signal) return 128 + signal;
    }
    return failed ? ExitFailed : ExitOk;
}

}  // namespace cli
