#include "extract.h"

#include <chrono>

namespace browser {

namespace {

// Each report crosses to the window thread and updates the progress dialog there: a few dozen a
// second show the same, and a report per tiny member cost a tenth of the extraction.
constexpr auto ProgressInterval = std::chrono::milliseconds(25);

// In the order given, which is the order their files are named in.
std::vector<vct::ExtractMember> toExtract(const std::vector<Member>& members) {
    std::vector<vct::ExtractMember> out;
    out.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        out.push_back({i, m.field, m.offset, m.size, m.file});
    }
    return out;
}

}  // namespace

ExtractOutcome extractMembers(const OpenArchive& archive, const std::vector<Member>& members,
                              const std::string& directory, const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress,
                              const ExistingDecider& existing) {
    ExtractOutcome outcome;
    std::size_t handled = 0;
    auto reported = std::chrono::steady_clock::now();
    const auto step = [&] {
        ++handled;
        const auto now = std::chrono::steady_clock::now();
        if (!progress || (now - reported < ProgressInterval && handled < members.size())) return;
        reported = now;
        progress(handled);
    };
    const vct::RunCallbacks callbacks{
        .directory = [&] { return directory; },
        .done =
            [&](const vct::MemberDone& d) {
                if (!d.skipped) outcome.files << QString::fromStdString(std::string(d.path));
                step();
            },
        .leftOut =
            [&](const vct::Message& m) {
                outcome.refused.push_back(m);
                step();
            },
        .failed = [&](const vct::Message& m) { outcome.failure = m; },
    };
    const vct::RunResult r = vct::extractMembers(archive.file, archive.path, toExtract(members),
                                                 {.existing = existing,
                                                  .io = &archive.io,
                                                  .jobs = vct::defaultJobs(),
                                                  .stopSignal = &stop,
                                                  .leaveOutRefused = true},
                                                 callbacks);
    outcome.written = r.written;
    outcome.skipped = r.skipped;
    outcome.rewritten = r.rewritten;
    outcome.stopped = r.interrupted();
    return outcome;
}

}  // namespace browser
