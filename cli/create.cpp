#include "cli/commands.h"
#include "cli/output.h"
#include "cli/signals.h"
#include "vct/archive_creator.h"

namespace cli {

int create(const CreateOptions& options) {
    vct::ArchiveHeader header;
    header.kind = static_cast<std::size_t>(options.kind);
    vct::CreateResult r;
    if (options.like) r = vct::headerLike(*options.like, header);
    std::vector<std::string> files;
    if (r.problem == vct::CreateProblem::None) r = vct::gatherFiles(options.files, files);
    if (r.problem == vct::CreateProblem::None) {
        catchStopSignals();  // so that the temporary file is removed
        r = vct::createArchive(options.archive, files, header, vct::Io::system(),
                               [] { return caughtSignal() != 0; });
    }
    if (r.problem == vct::CreateProblem::None) return ExitOk;
    say(vct::describe(r));
    return r.problem == vct::CreateProblem::Stopped ? 128 + caughtSignal() : ExitFailed;
}

}  // namespace cli
