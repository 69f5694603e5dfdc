#include "save.h"

namespace browser {

vct::CreateResult saveArchive(const Session& session, const std::string& target,
                              const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress) {
    const OpenArchive& archive = *session.archive();
    std::vector<vct::MemberSource> sources;
    sources.reserve(session.members().size());
    for (const Member& m : session.members()) {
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
    return vct::writeArchive(target, archive.header, sources, archive.io, callbacks);
}

}  // namespace browser
