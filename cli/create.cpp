#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/signals.h"
#include "vct/archive_creator.h"

namespace cli {

namespace {

// The core's line for a failed create, its reason in the user's language.
std::string line(const vct::CreateResult& r) {
    using enum vct::Problem;
    if (r.problem == ReadFailed)
        return format(tr("%1: cannot read: %2"), {r.path, systemReason(r.error)});
    if (r.problem == WriteFailed)
        return format(tr("%1: cannot write: %2"), {r.path, systemReason(r.error)});
    return vct::describe(r, coreText);
}

vct::CreateResult gatherSources(const CreateOptions& options, vct::ArchiveHeader& header,
                                std::vector<vct::MemberSource>& sources) {
    std::vector<std::string> files;
    std::vector<vct::SkippedEntry> skipped;
    vct::CreateResult r = vct::gatherFiles(options.files, files, skipped, options.archive);
    for (const vct::SkippedEntry& s : skipped) say(vct::describe(s, coreText));
    if (r.problem != vct::Problem::None) return r;
    sources = vct::fileSources(files);
    if (options.like) return vct::arrangeLike(*options.like, header, sources);
    return {};
}

}  // namespace

int create(const CreateOptions& options) {
    vct::ArchiveHeader header;
    header.kind = static_cast<std::size_t>(options.kind);
    std::vector<vct::MemberSource> sources;
    vct::CreateResult r = gatherSources(options, header, sources);
    if (r.problem == vct::Problem::None) {
        catchStopSignals();  // so that the temporary file is removed
        vct::ignoreFileSizeSignal();
        vct::WriteCallbacks callbacks;
        callbacks.stopRequested = [] { return caughtSignal() != 0; };
        r = vct::writeArchive(options.archive, header, sources, vct::Io::system(), callbacks);
    }
    if (r.problem == vct::Problem::None) return ExitOk;
    say(line(r));
    return r.problem == vct::Problem::Stopped ? 128 + caughtSignal() : ExitFailed;
}

}  // namespace cli
