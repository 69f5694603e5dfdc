#include "vct/extraction.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/member_file.h"
#include "vct/names.h"

namespace vct {

namespace {

// A failed read names the archive, a failed create or write the output file.
Message memberFailure(const WriteOutcome& w, const std::string& archive, const std::string& output,
                      const std::string& shown) {
    switch (w.status) {
        case WriteStatus::ReadFailed:
            return {MessageId::CannotRead, Problem::System, w.error, archive, shown};
        case WriteStatus::ShortRead:
            return {MessageId::CannotRead, Problem::ShortRead, 0, archive, shown};
        case WriteStatus::CreateFailed:
        case WriteStatus::WriteFailed:
        case WriteStatus::ReplaceFailed:
        case WriteStatus::Written:
        case WriteStatus::Skipped:
            break;
    }
    return {MessageId::CannotWrite, Problem::System, w.error, output, shown};
}

class Run {
public:
    Run(RunWindow& window, bool& stopRequested, const RunOptions& options)
        : window_(window),
          stopRequested_(stopRequested),
          options_(options),
          io_(options.io ? *options.io : Io::system()),
          archive_(io_) {}

    // Steps from opening the archive up to the end of the members; the caller resets the state.
    RunResult operator()(bool& reachedRunning);

private:
    bool outputDirectoryReady();
    // False when the run must end; the message has been shown.
    bool extractMember(std::size_t index, const DirEntry& entry);

    RunWindow& window_;
    bool& stopRequested_;
    const RunOptions& options_;
    Io& io_;
    ArchiveFile archive_;
    std::optional<MemberFileWriter> files_;  // its buffer only once there is a member to copy
    RunResult result_;
    std::string archivePath_;
};

RunResult Run::operator()(bool& reachedRunning) {
    archivePath_ = window_.inputText();
    if (const int e = archive_.open(archivePath_)) {
        window_.showMessage({MessageId::CannotRead, Problem::System, e, archivePath_});
        return {RunOutcome::CannotOpen};
    }
    bool recognised = false;
    if (const int e = archive_.recognise(recognised)) {
        archive_.close();
        window_.showMessage({MessageId::CannotRead, Problem::System, e, archivePath_});
        return {RunOutcome::CannotRead};
    }
    if (!recognised) {
        archive_.close();
        window_.showMessage({MessageId::NotVct, Problem::NotAnArchive, 0, archivePath_});
        return {RunOutcome::NotVct};
    }
    reachedRunning = true;
    window_.setActCaption(RunningCaption);
    Directory directory;
    if (const int e = archive_.readDirectory(directory)) {
        window_.showMessage({MessageId::CannotRead, Problem::System, e, archivePath_});
        return {RunOutcome::CannotRead};
    }
    result_.members = directory.entries.size();
    window_.clearList();
    if (!outputDirectoryReady()) return {RunOutcome::CannotCreateDir, result_.members};
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        if (!extractMember(i, directory.entries[i])) {
            result_.outcome = RunOutcome::MemberFailed;
            return result_;
        }
        if (stopRequested_) break;
    }
    const bool all = result_.written + result_.skipped == result_.members;
    result_.outcome = all ? RunOutcome::Completed : RunOutcome::Interrupted;
    return result_;
}

bool Run::outputDirectoryReady() {
    struct stat st {};
    const std::string looked = window_.outDirText();
    if (io_.stat(looked.c_str(), &st) == 0) return true;
    window_.showMessage({MessageId::WillCreateDir, Problem::None, 0, looked});
    const std::string dir = window_.outDirText();
    if (io_.mkdir(dir.c_str(), 0777) == 0) return true;
    window_.showMessage({MessageId::CannotCreateDir, Problem::System, errno, dir});
    return false;
}

bool Run::extractMember(std::size_t index, const DirEntry& entry) {
    const std::string raw = memberName(entry);
    const CheckedName name = checkName(raw);
    // A valid name is already converted; only a refused one needs the lossy form for display.
    const bool refused = name.problem != NameProblem::None;
    const std::string shown = refused ? cp932::toUtf8Lossy(raw) : name.fileName;
    window_.appendListLine(shown);
    window_.memberListed(static_cast<std::uint64_t>(std::max<std::int32_t>(entry.size, 0)));
    window_.processEvents();
    std::string path = window_.outDirText();
    if (!path.empty()) path += '/';
    if (refused) {
        window_.showMessage(
            {MessageId::CannotWrite, Problem::RefusedName, 0, path + shown, shown, name.problem});
        return false;
    }
    path += name.fileName;
    if (!fits(archive_.size(), entry.offset, entry.size)) {
        window_.showMessage(
            {MessageId::CannotRead, Problem::OutsideArchive, 0, archivePath_, shown});
        return false;
    }
    if (!files_) files_.emplace(io_);
    const WriteOutcome w =
        files_->write(path, archive_.fd(), entry.offset, entry.size, options_.keepExisting);
    if (w.status != WriteStatus::Written && w.status != WriteStatus::Skipped) {
        window_.showMessage(memberFailure(w, archivePath_, path, shown));
        return false;
    }
    if (w.status == WriteStatus::Skipped) {
        ++result_.skipped;
    } else {
        ++result_.written;
        result_.bytes += static_cast<std::uint64_t>(std::max<std::int32_t>(entry.size, 0));
    }
    window_.setStatusText(progressText(index + 1, result_.members));
    window_.progressChanged(index + 1, result_.members, result_.bytes);
    return true;
}

}  // namespace

RunResult actClick(RunWindow& window, bool& busy, bool& stopRequested, const RunOptions& options) {
    if (busy) {
        stopRequested = true;
        return {RunOutcome::StopClick};
    }
    busy = true;
    bool reachedRunning = false;
    RunResult result = Run(window, stopRequested, options)(reachedRunning);
    busy = false;
    if (reachedRunning) {
        stopRequested = false;
        window.setActCaption(IdleCaption);
    }
    return result;
}

}  // namespace vct
