#include "save.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <algorithm>

namespace browser {

vct::CreateResult saveArchive(const Session& session, const std::string& target,
                              const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress,
                              const std::vector<std::size_t>& leftOut) {
    const OpenArchive& archive = *session.archive();
    std::vector<vct::MemberSource> sources;
    sources.reserve(session.members().size());
    for (std::size_t row = 0; row < session.members().size(); ++row) {
        if (std::binary_search(leftOut.begin(), leftOut.end(), row)) continue;
        const Member& m = session.members()[row];
        vct::MemberSource source =
            m.file.empty()
                ? vct::MemberSource::member(archive.file, archive.report.directory, m.original)
                : vct::MemberSource::file(m.file);
        // The kept raw field, or the one made from a new name when the member was added or renamed.
        source.field = m.field;
        sources.push_back(std::move(source));
    }
    vct::WriteCallbacks callbacks;
    callbacks.stopRequested = [&stop] { return stop.load(); };
    if (progress)
        callbacks.progress = [&progress](std::size_t done, std::size_t, std::uint64_t) {
            progress(done);
        };
    // Over the opened archive (by any name), only while it is still as it was opened: a change
    // another program makes after the window's look is found when the archive is swapped in.
    std::optional<vct::FileIdentity> opened;
    struct stat st {};
    if (archive.io.stat(target.c_str(), &st) == 0 && st.st_dev == archive.opened.device &&
        st.st_ino == archive.opened.inode)
        opened = archive.opened;
    if (QFileInfo(QString::fromStdString(target)).absoluteFilePath().toStdString() == archive.path)
        opened = archive.opened;
    return vct::writeArchive(target, archive.header, sources, archive.io, callbacks, opened);
}

std::optional<std::size_t> rowOfSource(std::size_t index, const std::vector<std::size_t>& leftOut) {
    if (index == vct::NoMember) return std::nullopt;
    std::size_t row = index;
    for (const std::size_t out : leftOut)
        if (out <= row) ++row;
    return row;
}

std::vector<std::size_t> unsavableRows(const Session& session) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < session.members().size(); ++row)
        if (!session.members()[row].readable) rows.push_back(row);
    return rows;
}

}  // namespace browser
