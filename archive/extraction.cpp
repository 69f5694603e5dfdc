#include "vct/extraction.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/extraction_pool.h"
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

// The output directory, opened once: members are created, named and replaced relative to its
// handle, so that swapping the directory for a link during the run cannot send them elsewhere.
// A changed directory text opens the new directory, with no existence test.
class OutputDirectory {
public:
    explicit OutputDirectory(Io& io) : io_(io) {}
    ~OutputDirectory() { close(); }
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // Takes `fd` (or, when it is -1, the errno value now set) as the handle for `text`.
    void adopt(int fd, const std::string& text) {
        close();
        fd_ = fd;
        error_ = fd < 0 ? errno : 0;
        text_ = text;
    }
    void open(const std::string& text) {
        // An empty text names the current directory, where bare member names go.
        const char* path = text.empty() ? "." : text.c_str();
        adopt(io_.openat(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC), text);
    }
    // The handle for `text`, or -1 with the errno value in `error`; a failure to open is
    // reported by the member that needs the directory.
    int handleFor(const std::string& text, int& error) {
        if (text != text_) open(text);
        error = error_;
        return fd_;
    }

private:
    void close() {
        if (fd_ >= 0) static_cast<void>(io_.close(fd_));
        fd_ = -1;
    }

    Io& io_;
    int fd_ = -1;
    int error_ = 0;
    std::string text_;
};

// Splits a directory's path into the directory holding it and its last component.
std::pair<std::string, std::string> parentAndName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

class Run {
public:
    Run(RunWindow& window, bool& stopRequested, const RunOptions& options)
        : window_(window),
          stopRequested_(stopRequested),
          options_(options),
          io_(options.io ? *options.io : Io::system()),
          archive_(io_),
          outDir_(io_) {}

    // Steps from opening the archive up to the end of the members; the caller resets the state.
    RunResult operator()(bool& reachedRunning);

private:
    bool outputDirectoryReady();
    // 0, or the errno value; the directory's handle is taken even when it cannot be opened.
    int createDirectory(const std::string& dir);
    void removeStaleTemporaries(const std::string& dir);
    // False when the run must end; the message has been shown, or kept for the end of the pool.
    // `index` is the member's place in the directory.
    bool extractMember(std::size_t index, const DirEntry& entry);
    bool fail(std::size_t index, Message message);
    void count(WriteStatus status, std::uint64_t bytes);
    // The pool's side: members handed over, what came back, the wait for those in flight.
    bool queue(std::size_t index, int dirFd, const std::string& name, const DirEntry& entry,
               const std::string& path, const std::string& shown);
    void ended(const std::vector<PoolResult>& results);
    void waitForPool();
    bool drainPool();

    RunWindow& window_;
    bool& stopRequested_;
    const RunOptions& options_;
    Io& io_;
    ArchiveFile archive_;
    OutputDirectory outDir_;
    std::optional<MemberFileWriter> files_;  // its buffer only once there is a member to copy
    // With keepExisting, what this run wrote itself: a later member of the same name replaces it.
    std::unordered_set<std::string> writtenHere_;
    RunResult result_;
    std::string archivePath_;
    std::optional<ExtractionPool> pool_;  // with jobs > 1
    struct InFlight {
        std::string path, shown;
    };
    std::map<std::size_t, InFlight> inFlight_;  // by index
    std::string poolDirText_;                   // the directory the members in flight go to
    std::optional<std::pair<std::size_t, Message>> failure_;  // the first, by index
};

RunResult Run::operator()(bool& reachedRunning) {
    // The converter loads a module of the C library: let it do so before the run holds
    // descriptors, so that a short supply fails on the run's own files, with their error.
    static_cast<void>(cp932::toUtf8({}));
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
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const DirEntry& e = directory.entries[i];
        if (!options_.picks || options_.picks(i, cp932::toUtf8Lossy(memberName(e))))
            picked.push_back(i);
    }
    result_.members = picked.size();
    window_.clearList();
    // Short of descriptors for the pool, the run goes one member after the other, which takes
    // what it needs before it creates anything.
    const bool pooled = options_.jobs > 1 && freeDescriptors() >= descriptorsFor(options_.jobs);
    if (!outputDirectoryReady()) return {RunOutcome::CannotCreateDir, result_.members};
    if (pooled)
        pool_.emplace(io_, archive_.fd(),
                      PoolOptions{.workers = options_.jobs,
                                  .keepExisting = options_.keepExisting,
                                  .stopSignal = options_.stopSignal});
    bool failed = false;
    for (std::size_t k = 0; k < picked.size() && !failed; ++k) {
        failed = !extractMember(picked[k], directory.entries[picked[k]]);
        if (stopRequested_ || (options_.stopSignal && *options_.stopSignal)) break;
    }
    if (pool_ && !drainPool()) failed = true;
    if (failed) {
        result_.outcome = RunOutcome::MemberFailed;
        return result_;
    }
    const bool all = result_.written + result_.skipped == result_.members;
    result_.outcome = all ? RunOutcome::Completed : RunOutcome::Interrupted;
    return result_;
}

bool Run::outputDirectoryReady() {
    struct stat st {};
    const std::string looked = window_.outDirText();
    if (io_.stat(looked.c_str(), &st) == 0) {
        outDir_.open(looked);
        removeStaleTemporaries(looked);
        return true;
    }
    int e = errno;
    // A link to nothing is not a missing directory: creating one there would fail.
    if (e == ENOENT && io_.fstatat(AT_FDCWD, looked.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        window_.showMessage({MessageId::CannotCreateDir, Problem::DanglingLink, ENOENT, looked});
        return false;
    }
    if (e != ENOENT) {
        window_.showMessage({MessageId::CannotCreateDir, Problem::System, e, looked});
        return false;
    }
    window_.showMessage({MessageId::WillCreateDir, Problem::None, 0, looked});
    const std::string dir = window_.outDirText();
    if ((e = createDirectory(dir)) == 0) return true;
    window_.showMessage({MessageId::CannotCreateDir, Problem::System, e, dir});
    return false;
}

// The run holds the archive, the directory and one member's file at a time: the descriptors for
// all of them are taken before the directory is made, so that a short supply creates nothing.
int Run::createDirectory(const std::string& dir) {
    const auto [parentPath, name] = parentAndName(dir);
    const int parent = io_.openat(AT_FDCWD, parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return errno;
    const int forHandle = io_.openat(parent, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int e = forHandle < 0 ? errno : 0;
    if (e == 0 && io_.mkdirat(parent, name.c_str(), 0777) != 0) e = errno;
    if (forHandle >= 0) static_cast<void>(io_.close(forHandle));
    if (e == 0)
        outDir_.adopt(io_.openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir);
    static_cast<void>(io_.close(parent));
    return e;
}

void Run::removeStaleTemporaries(const std::string& dir) {
    int error = 0;
    const int fd = outDir_.handleFor(dir, error);
    if (fd >= 0) result_.temporariesRemoved = removeAbandonedTemporaries(io_, fd);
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
    const std::string dirText = window_.outDirText();
    std::string path = dirText;
    if (!path.empty()) path += '/';
    if (refused)
        return fail(index, {MessageId::CannotWrite, Problem::RefusedName, 0, path + shown, shown,
                            name.problem, index,
                            std::string(entry.name.begin(),
                                        entry.name.begin() + BaseNameLength + ExtensionLength)});
    path += name.fileName;
    if (!fits(archive_.size(), entry.offset, entry.size))
        return fail(index,
                    {MessageId::CannotRead, Problem::OutsideArchive, 0, archivePath_, shown});
    // The members in flight use the handle: a changed text may replace it only once they are done.
    if (pool_ && dirText != poolDirText_) {
        waitForPool();
        poolDirText_ = dirText;
    }
    int dirError = 0;
    const int dirFd = outDir_.handleFor(dirText, dirError);
    if (dirFd < 0)
        return fail(index, {MessageId::CannotWrite, Problem::System, dirError, path, shown});
    if (pool_) return queue(index, dirFd, name.fileName, entry, path, shown);
    if (!files_) files_.emplace(io_);
    const bool keep = options_.keepExisting && !writtenHere_.contains(path);
    const WriteOutcome w =
        files_->write(dirFd, name.fileName, archive_.fd(), entry.offset, entry.size, keep);
    if (options_.keepExisting && w.status == WriteStatus::Written) writtenHere_.insert(path);
    if (w.status != WriteStatus::Written && w.status != WriteStatus::Skipped) {
        window_.showMessage(memberFailure(w, archivePath_, path, shown));
        return false;
    }
    count(w.status, static_cast<std::uint64_t>(std::max<std::int32_t>(entry.size, 0)));
    return true;
}

bool Run::fail(std::size_t index, Message message) {
    if (!pool_)
        window_.showMessage(message);
    else if (!failure_ || index < failure_->first)
        failure_.emplace(index, std::move(message));
    return false;
}

// The members before it are all done when one runs on its own; in the pool, this counts those
// that finished, in the order they did.
void Run::count(WriteStatus status, std::uint64_t bytes) {
    if (status == WriteStatus::Skipped) {
        ++result_.skipped;
    } else {
        ++result_.written;
        result_.bytes += bytes;
    }
    const std::size_t done = result_.written + result_.skipped;
    if (window_.showsStatusText()) window_.setStatusText(progressText(done, result_.members));
    window_.progressChanged(done, result_.members, result_.bytes);
}

bool Run::queue(std::size_t index, int dirFd, const std::string& name, const DirEntry& entry,
                const std::string& path, const std::string& shown) {
    inFlight_.emplace(index, InFlight{path, shown});
    if (!pool_->submit({index, dirFd, name, entry.offset, entry.size})) inFlight_.erase(index);
    ended(pool_->collect(false));
    return !failure_;
}

void Run::ended(const std::vector<PoolResult>& results) {
    for (const PoolResult& r : results) {
        const auto f = inFlight_.find(r.index);
        const WriteStatus s = r.outcome.status;
        if (s == WriteStatus::Written || s == WriteStatus::Skipped)
            count(s, r.bytes);
        else
            fail(r.index, memberFailure(r.outcome, archivePath_, f->second.path, f->second.shown));
        inFlight_.erase(f);
    }
}

void Run::waitForPool() {
    for (std::vector<PoolResult> r; !(r = pool_->collect(true)).empty();) ended(r);
}

// Waits for the members handed over: after a stop for those started only. The members before a
// failure are written, as one after the other; the pool starts none after it. Then shows the
// first failure.
bool Run::drainPool() {
    if (stopRequested_) pool_->stop();
    waitForPool();
    pool_.reset();
    if (!failure_) return true;
    window_.showMessage(failure_->second);
    return false;
}

}  // namespace

RunResult actClick(RunWindow& window, bool& busy, bool& stopRequested, const RunOptions& options) {
    if (busy) {
        stopRequested = true;
        return {RunOutcome::StopClick};
    }
    busy = true;
    bool reachedRunning = false;
    const auto backToIdle = [&] {
        busy = false;
        if (reachedRunning) {
            stopRequested = false;
            window.setActCaption(IdleCaption);
        }
    };
    // An exception (memory, a code page the C library lacks) is the front end's to show; the
    // window must still be idle afterwards, or every later click would only ask to stop.
    try {
        RunResult result = Run(window, stopRequested, options)(reachedRunning);
        backToIdle();
        return result;
    } catch (...) {
        backToIdle();
        throw;
    }
}

}  // namespace vct
