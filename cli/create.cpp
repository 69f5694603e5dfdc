/*
 * Packs files into a new archive, written to a path or, for "-", to standard output. The sources
 * are gathered first, and the writer is called only when that succeeded; a failure of either half
 * is said in one described line. Stop signals are caught from just before the writing on, and the
 * writer learns of them through a callback.
 */
#include <unistd.h>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/signals.h"
#include "vct/archive_creator.h"

namespace cli {

namespace {

vct::CreateResult gatherSources(const CreateOptions& options, vct::ArchiveHeader& header,
                                std::vector<vct::MemberSource>& sources) {
    std::vector<std::string> files;
    std::vector<vct::SkippedEntry> skipped;
    // Standard output has no path, so gatherFiles gets an empty target for it.
    const std::string target = options.archive == "-" ? std::string() : options.archive;
    vct::CreateResult r = vct::gatherFiles(options.files, files, skipped, target);
    // Said before the result is looked at, so that skipped entries are named even when gathering
    // failed.
    for (const vct::SkippedEntry& s : skipped) say(vct::describe(s, coreText));
    if (r.problem != vct::Problem::None) return r;
    sources = vct::fileSources(files);
    if (options.like) return vct::arrangeLike(*options.like, header, sources);
    return {};
}

}  // namespace

int create(const CreateOptions& options) {
    // An archive's bytes on a terminal are of no use to anyone.
    if (options.archive == "-" && ::isatty(STDOUT_FILENO)) {
        say(tr("standard output is a terminal: redirect it to a file or a pipe"));
        return ExitUsage;
    }
    vct::ArchiveHeader header;
    header.kind = static_cast<std::size_t>(options.kind);
    std::vector<vct::MemberSource> sources;
    vct::CreateResult r = gatherSources(options, header, sources);
    if (r.problem == vct::Problem::None) {
        catchStopSignals();  // so that the temporary file is removed
        vct::ignoreFileSizeSignal();
        vct::WriteCallbacks callbacks;
        callbacks.stopRequested = [] { return caughtSignal() != 0; };
        r = options.archive == "-"
                ? vct::writeArchiveTo(STDOUT_FILENO, tr("standard output"), header, sources,
                                      vct::Io::system(), callbacks)
                : vct::writeArchive(options.archive, header, sources, vct::Io::system(), callbacks);
    }
    if (r.problem == vct::Problem::None) return ExitOk;
    say(vct::describe(r, coreText));  // its reason in the user's language
    // A stop gives 128 plus the signal's number: signal 2 ends in status 130.
    return r.problem == vct::Problem::Stopped ? 128 + caughtSignal() : ExitFailed;
}

}  // namespace cli
