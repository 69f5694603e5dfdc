#include "cli/to_stdout.h"

#include <vector>

#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/selection.h"
#include "cli/stdin_archive.h"
#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/extractor.h"
#include "vct/messages.h"

namespace cli {

namespace {

// The archive's directory, read as extraction reads it; false after saying why it cannot be.
bool openArchive(vct::ArchiveFile& file, const ArchiveArgument& archive, vct::Directory& dir) {
    vct::OpenResult opened = vct::openForExtraction(file, archive.path(), dir);
    if (opened) return true;
    opened.message.path = archive.shown();
    say(describe(opened.message, archive.shown(), ""));
    return false;
}

// The member's bytes to stdout; a problem ends the archive, as it ends an extraction to files.
vct::Problem copyMember(const vct::ArchiveFile& file, const vct::DirEntry& e, int& error) {
    if (!vct::fits(file.size(), e.offset, e.size)) return vct::Problem::OutsideArchive;
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t at = 0, size = e.size > 0 ? e.size : 0; at < size && !stdoutFailed();) {
        std::size_t got = 0;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        error = vct::readFully(vct::Io::system(), file.fd(), buffer.data(), want,
                               static_cast<off_t>(e.offset + at), got);
        if (error) return vct::Problem::ReadFailed;
        if (got < want) return vct::Problem::ShortRead;  // the archive shrank meanwhile
        print({buffer.data(), got});
        at += got;
    }
    return vct::Problem::None;
}

// False when the archive failed or a pattern picked nothing.
bool membersToStdout(const ArchiveArgument& archive, const ExtractOptions& options) {
    vct::ArchiveFile file(vct::Io::system());
    vct::Directory dir;
    if (!openArchive(file, archive, dir)) return false;
    Selection selection(options.only, options.exclude);
    for (const vct::DirEntry& e : dir.entries) {
        const std::string name = vct::cp932::toUtf8Lossy(vct::memberName(e));
        if (!selection.takes(name)) continue;
        if (options.verbose) std::fprintf(stderr, "%s\n", printable(name).c_str());
        int error = 0;
        const vct::Problem problem = copyMember(file, e, error);
        if (problem != vct::Problem::None) {
            vct::Message m{vct::Stage::WriteMember, problem, error, archive.shown(), name};
            say(describe(m, archive.shown(), ""));
            return false;
        }
        if (stdoutFailed()) return false;
    }
    return allMatched(selection.only(), archive.shown());
}

}  // namespace

int extractToStdout(const ExtractOptions& options) {
    bool failed = false;
    for (const std::string& typed : options.archives) {
        ArchiveArgument archive(typed);
        if (!archive.ready() || !membersToStdout(archive, options)) failed = true;
        if (stdoutFailed()) break;  // said once, at the end
    }
    return failed ? ExitFailed : ExitOk;
}

}  // namespace cli
