#include "extract.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "member_file.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/names.h"

namespace browser {

namespace {

// Why a member cannot be written at all, before anything is tried.
std::optional<vct::Message> refusal(const OpenArchive& archive, const Member& m,
                                    const std::string& path) {
    const std::string shown = m.name.toStdString();
    if (!m.nameAccepted) {
        vct::DirEntry entry;
        entry.name = m.field;
        return vct::Message{vct::MessageId::CannotWrite,
                            vct::Problem::RefusedName,
                            0,
                            path,
                            shown,
                            vct::checkName(vct::memberName(entry)).problem};
    }
    if (!m.readable)
        return vct::Message{vct::MessageId::CannotRead, vct::Problem::OutsideArchive, 0,
                            archive.path, shown};
    return std::nullopt;
}

// A failed read names where the bytes come from, a failed create or write the output file.
vct::Message failure(const vct::WriteOutcome& w, const std::string& source,
                     const std::string& output, const std::string& shown) {
    switch (w.status) {
        case vct::WriteStatus::ReadFailed:
            return {vct::MessageId::CannotRead, vct::Problem::System, w.error, source, shown};
        case vct::WriteStatus::ShortRead:
            return {vct::MessageId::CannotRead, vct::Problem::ShortRead, 0, source, shown};
        case vct::WriteStatus::Written:
        case vct::WriteStatus::Skipped:
        case vct::WriteStatus::CreateFailed:
        case vct::WriteStatus::WriteFailed:
        case vct::WriteStatus::ReplaceFailed:
            break;
    }
    return {vct::MessageId::CannotWrite, vct::Problem::System, w.error, output, shown};
}

}  // namespace

ExtractOutcome extractMembers(const OpenArchive& archive, const std::vector<Member>& members,
                              const std::string& directory, const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress) {
    ExtractOutcome outcome;
    // Opened once: every member goes into this directory, even if its path changes meanwhile.
    const int dirFd = archive.io.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        outcome.failure =
            vct::Message{vct::MessageId::CannotCreateDir, vct::Problem::System, errno, directory};
        return outcome;
    }
    vct::MemberFileWriter writer(archive.io);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (stop) {
            outcome.stopped = true;
            break;
        }
        const Member& m = members[i];
        const std::string name = m.name.toStdString();
        const std::string path = directory + "/" + name;
        if (std::optional<vct::Message> refused = refusal(archive, m, path)) {
            outcome.refused.push_back(std::move(*refused));
        } else {
            const bool own = m.file.empty();
            const int fd =
                own ? archive.file.fd() : archive.io.open(m.file.c_str(), O_RDONLY | O_CLOEXEC);
            const vct::WriteOutcome w =
                fd < 0 ? vct::WriteOutcome{vct::WriteStatus::ReadFailed, errno}
                       : writer.write(dirFd, name, fd, own ? m.offset : 0, m.size, false);
            if (!own && fd >= 0) (void)archive.io.close(fd);  // only read from
            if (w.status != vct::WriteStatus::Written) {
                outcome.failure = failure(w, own ? archive.path : m.file, path, name);
                break;
            }
            ++outcome.written;
            outcome.files << QString::fromStdString(path);
        }
        if (progress) progress(i + 1);
    }
    (void)archive.io.close(dirFd);  // a directory opened for lookups only
    return outcome;
}

int makeDirectory(const std::string& directory, vct::Io& io) {
    struct stat st {};
    if (io.stat(directory.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return io.mkdir(directory.c_str(), 0777) == 0 ? 0 : errno;
}

}  // namespace browser
