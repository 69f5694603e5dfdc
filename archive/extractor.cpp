#include "vct/extractor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "cpus.h"
#include "extraction_pool.h"
#include "member_file.h"
#include "vct/cp932.h"
#include "vct/names.h"

namespace vct {

namespace {

// A failed read names where the bytes come from, a failed create or write the output file.
Message memberFailure(const WriteOutcome& w, const std::string& source, const std::string& output,
                      const std::string& shown) {
    switch (w.status) {
        case WriteStatus::ReadFailed:
            return {Stage::WriteMember, Problem::ReadFailed, w.error, source, shown};
        case WriteStatus::ShortRead:
            return {Stage::WriteMember, Problem::ShortRead, 0, source, shown};
        case WriteStatus::CreateFailed:
        case WriteStatus::WriteFailed:
        case WriteStatus::ReplaceFailed:
        case WriteStatus::Written:
        case WriteStatus::Skipped:
            break;
    }
    return {Stage::WriteMember, Problem::WriteFailed, w.error, output, shown};
}

bool succeeded(WriteStatus s) {
    return s == WriteStatus::Written || s == WriteStatus::Skipped;
}

std::uint64_t bytesOf(const ExtractMember& m) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(m.size, 0));
}

// Whether the member's bytes lie inside the archive. A record's size is a 32-bit value.
bool inside(const ArchiveFile& archive, const ExtractMember& m) {
    constexpr std::int64_t Largest = std::numeric_limits<std::int32_t>::max();
    return fits(archive.size(), m.offset, static_cast<std::int32_t>(std::min(m.size, Largest)));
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

// The path of a member's file: `path` itself, or with `besideName` in place of its file's name
// when it was kept beside a file standing there.
std::string besideWritten(const std::string& path, const std::string& besideName) {
    if (besideName.empty()) return path;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? besideName : path.substr(0, slash + 1) + besideName;
}

// What one member is called: its file's name, the name shown for it, the path messages give.
struct Named {
    CheckedName name;
    std::string shown, path;
};

class Extraction {
public:
    Extraction(const ArchiveFile& archive, const std::string& archivePath,
               const RunOptions& options, const RunCallbacks& callbacks)
        : archive_(archive),
          archivePath_(archivePath),
          options_(options),
          callbacks_(callbacks),
          io_(options.io ? *options.io : Io::system()),
          outDir_(io_) {}

    RunResult operator()(const std::vector<ExtractMember>& members);

private:
    std::string directoryText() const {
        return callbacks_.directory ? callbacks_.directory() : std::string();
    }
    bool stopRequested() const {
        return (callbacks_.stop && callbacks_.stop()) ||
               (options_.stopSignal && options_.stopSignal->load()) || answeredStop_.load();
    }
    // Whether what stands at a member's name from before the run is decided about.
    bool decides() const { return options_.keepExisting || bool(options_.existing); }
    Existing ask(std::size_t index, const std::string& path) {
        const Existing answer = options_.existing({index, path});
        if (answer == Existing::Stop) answeredStop_ = true;
        return answer;
    }
    bool outputDirectoryReady();
    // 0, or the errno value; the directory's handle is taken even when it cannot be opened.
    int createDirectory(const std::string& dir);
    void removeStaleTemporaries(const std::string& dir);
    // False when the run must end; the message has been given, or kept for the end of the pool.
    bool extractMember(const ExtractMember& m);
    // A member refused before anything is written for it: left out, or the end of the run.
    bool refuse(std::size_t index, Message message);
    bool fail(std::size_t index, Message message);
    // What ends the run: its problem and stage are the run's, and it is said.
    void endWith(const Message& message);
    bool writeHere(const ExtractMember& m, int dirFd, const Named& n);
    // Whether the member's file would replace the archive being read, as a member named like it
    // in its own directory would. What stands at the name is looked at, not followed: a link
    // there is replaced, never written through.
    bool replacesTheArchive(int dirFd, const std::string& name);
    void count(std::size_t index, WriteStatus status, std::uint64_t bytes, const std::string& path);
    // The pool's side: members handed over, what came back, the wait for those in flight.
    bool queue(const ExtractMember& m, int dirFd, const Named& n);
    void ended(const std::vector<PoolResult>& results);
    void waitForPool();
    bool drainPool();
    // The question as a worker asks it; the directory is the one of the members in flight.
    std::function<Existing(const PoolMember&)> poolQuestion() {
        if (!options_.existing) return {};
        return [this](const PoolMember& p) {
            return ask(p.index, poolDirText_.empty() ? p.name : poolDirText_ + '/' + p.name);
        };
    }

    const ArchiveFile& archive_;
    const std::string& archivePath_;
    const RunOptions& options_;
    const RunCallbacks& callbacks_;
    Io& io_;
    OutputDirectory outDir_;
    std::optional<MemberFileWriter> files_;  // its buffer only once there is a member to copy
    // When it decides about existing files, what this run wrote itself: a later member of the
    // same name replaces it.
    std::unordered_set<std::string> writtenHere_;
    std::unordered_set<std::string> keptHere_;  // the paths of existing files left as they stood
    std::unordered_set<std::string> filesWritten_;  // the paths of the files members went to
    // The archive, and whether the directory open as `dirChecked_` could hold a name of it: only
    // one of its own device can, and only the archive's own directory unless it has other links.
    struct stat archiveStat_ {};
    int dirChecked_ = -1;
    bool dirMayHoldArchive_ = true;
    RunResult result_;
    bool stopped_ = false;
    std::optional<ExtractionPool> pool_;  // with jobs > 1
    struct InFlight {
        std::string path, shown;
    };
    std::map<std::size_t, InFlight> inFlight_;  // by index
    std::string poolDirText_;                   // the directory the members in flight go to
    std::optional<std::pair<std::size_t, Message>> failure_;  // the first, by index
    // A question about an existing file was answered Stop, perhaps on a worker.
    std::atomic<bool> answeredStop_{false};
};

RunResult Extraction::operator()(const std::vector<ExtractMember>& members) {
    std::vector<const ExtractMember*> picked;
    for (const ExtractMember& m : members) {
        if (!options_.picks) {
            picked.push_back(&m);
            continue;
        }
        DirEntry entry;
        entry.name = m.field;
        if (options_.picks(m.index, cp932::toUtf8Lossy(memberName(entry)))) picked.push_back(&m);
    }
    result_.members = picked.size();
    // Short of descriptors for the pool, the run goes one member after the other, which takes
    // what it needs before it creates anything.
    const bool pooled = options_.jobs > 1 && !options_.keepGoing &&
                        freeDescriptors() >= descriptorsFor(options_.jobs);
    if (!outputDirectoryReady()) return result_;
    if (pooled)
        pool_.emplace(io_, archive_.fd(),
                      PoolOptions{.workers = options_.jobs,
                                  .keepExisting = decides(),
                                  .existing = poolQuestion(),
                                  .stopSignal = options_.stopSignal});
    bool failed = false;
    for (std::size_t k = 0; k < picked.size() && !failed; ++k) {
        failed = !extractMember(*picked[k]);
        if ((stopped_ = stopRequested())) break;
    }
    if (pool_ && !drainPool()) failed = true;
    if (failed) return result_;
    const std::size_t ended =
        result_.written + result_.skipped + result_.leftOut + result_.failedMembers;
    if (ended != result_.members) result_.problem = Problem::Stopped;
    return result_;
}

bool Extraction::outputDirectoryReady() {
    const auto failed = [&](const Message& m) {
        endWith(m);
        return false;
    };
    struct stat st {};
    const std::string looked = directoryText();
    if (io_.stat(looked.c_str(), &st) == 0) {
        outDir_.open(looked);
        removeStaleTemporaries(looked);
        return true;
    }
    int e = errno;
    // A link to nothing is not a missing directory: creating one there would fail.
    if (e == ENOENT && io_.fstatat(AT_FDCWD, looked.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return failed({Stage::CreateDirectory, Problem::DanglingLink, ENOENT, looked});
    if (e != ENOENT) return failed({Stage::CreateDirectory, Problem::WriteFailed, e, looked});
    if (callbacks_.notice) callbacks_.notice({Stage::CreateDirectory, Problem::None, 0, looked});
    const std::string dir = directoryText();
    if ((e = createDirectory(dir)) == 0) return true;
    return failed({Stage::CreateDirectory, Problem::WriteFailed, e, dir});
}

// The run holds the archive, the directory and one member's file at a time: the descriptors for
// all of them are taken before the directory is made, so that a short supply creates nothing.
int Extraction::createDirectory(const std::string& dir) {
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

void Extraction::removeStaleTemporaries(const std::string& dir) {
    int error = 0;
    const int fd = outDir_.handleFor(dir, error);
    if (fd >= 0) result_.temporariesRemoved = removeAbandonedTemporaries(io_, fd);
}

bool Extraction::extractMember(const ExtractMember& m) {
    DirEntry entry;
    entry.name = m.field;
    const std::string raw = memberName(entry);
    Named n{checkName(raw), {}, {}};
    // A valid name is already converted; only a refused one needs the lossy form for display.
    const bool refused = n.name.problem != NameProblem::None;
    n.shown = refused ? cp932::toUtf8Lossy(raw) : n.name.fileName;
    if (callbacks_.listed) callbacks_.listed({m.index, n.shown, bytesOf(m)});
    const std::string dirText = directoryText();
    n.path = dirText.empty() ? n.shown : dirText + '/' + n.shown;
    if (refused)
        return refuse(
            m.index,
            {Stage::WriteMember, Problem::RefusedName, 0, n.path, n.shown, n.name.problem, m.index,
             std::string(m.field.begin(), m.field.begin() + BaseNameLength + ExtensionLength)});
    if (m.file.empty() && !inside(archive_, m))
        return refuse(m.index,
                      {Stage::WriteMember, Problem::OutsideArchive, 0, archivePath_, n.shown});
    // The members in flight use the handle: a changed text may replace it only once they are
    // done. A member from a file of its own is written here, after those before it.
    if (pool_ && (dirText != poolDirText_ || !m.file.empty())) {
        waitForPool();
        poolDirText_ = dirText;
        if (failure_) return false;
    }
    int dirError = 0;
    const int dirFd = outDir_.handleFor(dirText, dirError);
    if (dirFd < 0)
        return fail(m.index, {Stage::WriteMember, Problem::WriteFailed, dirError, n.path, n.shown});
    if (!options_.keepExisting && replacesTheArchive(dirFd, n.name.fileName))
        return refuse(m.index,
                      {Stage::WriteMember, Problem::ReplacesTheArchive, 0, n.path, n.shown});
    if (pool_ && m.file.empty()) return queue(m, dirFd, n);
    return writeHere(m, dirFd, n);
}

bool Extraction::replacesTheArchive(int dirFd, const std::string& name) {
    if (dirFd != dirChecked_) {
        dirChecked_ = dirFd;
        struct stat dir {
        }, home{};
        const std::string own = parentAndName(archivePath_).first;
        dirMayHoldArchive_ = io_.fstat(archive_.fd(), &archiveStat_) != 0 ||
                             io_.fstat(dirFd, &dir) != 0 ||
                             (dir.st_dev == archiveStat_.st_dev &&
                              (archiveStat_.st_nlink != 1 || io_.stat(own.c_str(), &home) != 0 ||
                               (home.st_dev == dir.st_dev && home.st_ino == dir.st_ino)));
    }
    struct stat st {};
    return dirMayHoldArchive_ && io_.fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == archiveStat_.st_dev && st.st_ino == archiveStat_.st_ino;
}

bool Extraction::refuse(std::size_t index, Message message) {
    if (!options_.leaveOutRefused) return fail(index, std::move(message));
    ++result_.leftOut;
    if (callbacks_.leftOut) callbacks_.leftOut(message);
    return true;
}

bool Extraction::fail(std::size_t index, Message message) {
    if (options_.keepGoing && !pool_) {
        ++result_.failedMembers;
        if (result_.problem == Problem::None) {
            result_.problem = message.problem;
            result_.stage = message.stage;
        }
        if (callbacks_.failed) callbacks_.failed(message);
        return true;
    }
    if (!pool_) {
        endWith(message);
    } else if (!failure_ || index < failure_->first) {
        failure_.emplace(index, std::move(message));
    }
    return false;
}

void Extraction::endWith(const Message& message) {
    result_.problem = message.problem;
    result_.stage = message.stage;
    if (callbacks_.failed) callbacks_.failed(message);
}

bool Extraction::writeHere(const ExtractMember& m, int dirFd, const Named& n) {
    bool keep = decides() && !writtenHere_.contains(n.path);
    bool beside = false;
    if (keep && options_.existing) {
        const Existing answer =
            keptAsItStands(io_, dirFd, n.name.fileName) ? ask(m.index, n.path) : Existing::Replace;
        if (answer == Existing::Stop) return true;  // the run ends before this member
        keep = answer == Existing::Keep;
        beside = answer == Existing::KeepBoth;
    }
    if (!files_) files_.emplace(io_);
    const bool own = m.file.empty();
    const int source = own ? archive_.fd() : io_.open(m.file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string besideName;
    WriteOutcome w{WriteStatus::ReadFailed, errno};
    if (source >= 0 && beside) {
        PendingFile file(io_);
        w = files_->fill(file, dirFd, source, own ? m.offset : 0, m.size);
        if (w.status == WriteStatus::Written) w = file.publishBeside(n.name.fileName, besideName);
    } else if (source >= 0) {
        w = files_->write(dirFd, n.name.fileName, source, own ? m.offset : 0, m.size, keep);
    }
    if (!own && source >= 0) static_cast<void>(io_.close(source));  // only read from
    // A later member of the same name asks again about the file kept at its name.
    const std::string path = besideWritten(n.path, besideName);
    if (decides() && w.status == WriteStatus::Written) writtenHere_.insert(path);
    if (!succeeded(w.status))
        return fail(m.index, memberFailure(w, own ? archivePath_ : m.file, path, n.shown));
    count(m.index, w.status, bytesOf(m), path);
    return true;
}

// The members before it are all done when one runs on its own; in the pool, this counts those
// that finished, in the order they did.
void Extraction::count(std::size_t index, WriteStatus status, std::uint64_t bytes,
                       const std::string& path) {
    if (status == WriteStatus::Skipped) {
        ++result_.skipped;
        if (keptHere_.insert(std::string(path)).second) ++result_.kept;
    } else {
        ++result_.written;
        result_.bytes += bytes;
        if (!filesWritten_.insert(path).second) ++result_.rewritten;
    }
    if (callbacks_.done)
        callbacks_.done({index, status == WriteStatus::Skipped, path,
                         result_.written + result_.skipped + result_.leftOut, result_.members,
                         result_.bytes});
}

bool Extraction::queue(const ExtractMember& m, int dirFd, const Named& n) {
    inFlight_.emplace(m.index, InFlight{n.path, n.shown});
    if (!pool_->submit({m.index, dirFd, n.name.fileName, m.offset, m.size}))
        inFlight_.erase(m.index);
    ended(pool_->collect(false));
    return !failure_;
}

void Extraction::ended(const std::vector<PoolResult>& results) {
    for (const PoolResult& r : results) {
        const auto f = inFlight_.find(r.index);
        if (succeeded(r.outcome.status))
            count(r.index, r.outcome.status, r.bytes, besideWritten(f->second.path, r.besideName));
        else
            fail(r.index, memberFailure(r.outcome, archivePath_, f->second.path, f->second.shown));
        inFlight_.erase(f);
    }
}

void Extraction::waitForPool() {
    for (std::vector<PoolResult> r; !(r = pool_->collect(true)).empty();) ended(r);
}

// Waits for the members handed over: after a stop for those started only. The members before a
// failure are written, as one after the other; the pool starts none after it. Then gives the
// first failure.
bool Extraction::drainPool() {
    if (stopped_) pool_->stop();
    waitForPool();
    pool_.reset();
    if (!failure_) return true;
    endWith(failure_->second);
    return false;
}

}  // namespace

unsigned defaultJobs() {
    unsigned cpus = allowedCpus();
    if (const unsigned quota = cgroupCpus(); quota > 0) cpus = std::min(cpus, quota);
    return std::clamp(cpus, 1u, 4u);
}

std::vector<ExtractMember> membersOf(const Directory& directory) {
    std::vector<ExtractMember> members;
    members.reserve(directory.entries.size());
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const DirEntry& e = directory.entries[i];
        members.push_back({i, e.name, e.offset, e.size, {}});
    }
    return members;
}

OpenResult openForExtraction(ArchiveFile& archive, const std::string& path, Directory& directory,
                             const std::function<void()>& recognised) {
    // Before the run holds descriptors, so that a short supply fails on its own files.
    cp932::loadConverters();
    const auto failure = [&](Message message) {
        archive.close();
        return OpenResult{std::move(message)};
    };
    if (const FileError e = archive.open(path))
        return failure({Stage::Open, e.problem, e.error, path});
    bool isVct = false;
    if (const int e = archive.recognise(isVct))
        return failure({Stage::Read, Problem::ReadFailed, e, path});
    if (!isVct) return failure({Stage::Read, Problem::NotAnArchive, 0, path});
    if (recognised) recognised();
    if (const int e = archive.readDirectory(directory))
        return failure({Stage::Read, Problem::ReadFailed, e, path});
    return {};
}

RunResult extractMembers(const ArchiveFile& archive, const std::string& archivePath,
                         const std::vector<ExtractMember>& members, const RunOptions& options,
                         const RunCallbacks& callbacks) {
    return Extraction(archive, archivePath, options, callbacks)(members);
}

int copyMemberBytes(const ArchiveFile& archive, const DirEntry& member, int outFd) {
    if (!fits(archive.size(), member.offset, member.size)) return EIO;
    MemberFileWriter writer(Io::system());
    const WriteOutcome w = writer.copy(archive.fd(), member.offset, member.size, outFd);
    if (w.status == WriteStatus::Written) return 0;
    return w.error ? w.error : EIO;
}

}  // namespace vct
