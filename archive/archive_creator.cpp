#include "vct/archive_creator.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "enum_table.h"
#include "text_mark.h"
#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/directory.h"

namespace vct {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BufferSize = 1 << 20;
constexpr std::size_t NoSource = static_cast<std::size_t>(-1);

struct Planned {
    NameField field{};
    std::int64_t size = 0;  // bytes the member gets
    int fd = -1;            // a file opened when it was planned, kept for its copy
};

// The planned members, closing the files kept open when the archive is done or abandoned.
class Plan {
public:
    explicit Plan(Io& io) : io_(io) {}
    ~Plan() {
        for (const Planned& p : members)
            if (p.fd >= 0) static_cast<void>(io_.close(p.fd));  // only read from
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    // Opening each file once instead of twice is a third of create's system calls on small
    // files; half of what the process may open is left for everything else.
    bool mayKeepOpen() {
        if (kept_ >= budget_) return false;
        ++kept_;
        return true;
    }

    std::vector<Planned> members;

private:
    static std::size_t openFileBudget() {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512;
        return static_cast<std::size_t>(limit.rlim_cur / 2);
    }

    Io& io_;
    std::size_t kept_ = 0, budget_ = openFileBudget();
};

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void putLe32(std::string& out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

CreateResult failure(Problem problem, int error, const MemberSource& s, std::size_t i) {
    CreateResult r{problem, error, s.label};
    r.member = i;
    return r;
}

}  // namespace

FileIdentity identityOf(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,         st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_nlink == 0};
}

bool FileIdentity::operator==(const FileIdentity& o) const {
    const bool sameChange =
        unlinked || o.unlinked ||
        (changeSeconds == o.changeSeconds && changeNanoseconds == o.changeNanoseconds);
    return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
           nanoseconds == o.nanoseconds && sameChange;
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the archive goes: `target`, or the file a symbolic link there names; and the regular file
// it replaces, if there is one.
struct Destination {
    std::string path;
    std::optional<struct stat> old;
};

// Only a regular file is ever replaced: renaming over a device, a FIFO or a socket would put an
// archive where the system expects the node, and over a link would cut the link.
CreateResult findDestination(Io& io, const std::string& target, Destination& d) {
    d.path = target;
    struct stat st {};
    // Nothing there, or nothing that can be looked at: creating the temporary says why.
    if (io.fstatat(AT_FDCWD, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
        // Resolved once: the temporary goes beside the file named, and is renamed over it.
        char* resolved = ::realpath(target.c_str(), nullptr);
        if (!resolved)
            return errno == ENOENT ? CreateResult{Problem::DanglingLink, 0, target}
                                   : CreateResult{Problem::WriteFailed, errno, target};
        d.path = resolved;
        ::free(resolved);
        if (io.stat(d.path.c_str(), &st) != 0) return {Problem::WriteFailed, errno, target};
    }
    if (!S_ISREG(st.st_mode)) return {Problem::NotRegularArchive, 0, target};
    d.old = st;
    return {};
}

// Whether what stands at the destination may be replaced: only a regular file, and with
// `expected`, only that file as it was. Renaming a file moves its change time: one our own swap
// has just renamed is compared without it, having been compared whole before the swap.
Problem replaceable(const struct stat& st, const std::optional<FileIdentity>& expected,
                    bool swapped = false) {
    if (!S_ISREG(st.st_mode)) return Problem::NotRegularArchive;
    FileIdentity found = identityOf(st);
    if (expected && swapped) {
        found.changeSeconds = expected->changeSeconds;
        found.changeNanoseconds = expected->changeNanoseconds;
    }
    if (expected && found != *expected) return Problem::ArchiveChanged;
    return Problem::None;
}

// What was put at the path while the archive was written is not replaced either, unless it is a
// regular file; with `expected`, the path must still name that file.
Problem stillReplaceable(Io& io, const Destination& d,
                         const std::optional<FileIdentity>& expected) {
    struct stat st {};
    if (io.fstatat(AT_FDCWD, d.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !expected ? Problem::None : Problem::ArchiveChanged;
    return replaceable(st, expected);
}

// A file system where renameat2 cannot swap two names.
bool cannotSwap(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Opening the file now, not only looking at it, means one that cannot be read is refused before
// anything is written. O_NONBLOCK keeps a FIFO from hanging the open.
CreateResult openFile(Io& io, const MemberSource& s, std::size_t i, Planned& p, bool keep,
                      const Destination& d) {
    const int fd = io.open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        return isSocket(io, s.path, e) ? failure(Problem::NotRegularFile, 0, s, i)
                                       : failure(Problem::ReadFailed, e, s, i);
    }
    struct stat st {};
    const int e = io.fstat(fd, &st) == 0 ? 0 : errno;
    const bool regular = e == 0 && S_ISREG(st.st_mode);
    if (keep && regular)
        p.fd = fd;
    else
        static_cast<void>(io.close(fd));  // only read from: its close has nothing to report
    if (e) return failure(Problem::ReadFailed, e, s, i);
    if (!regular) return failure(Problem::NotRegularFile, 0, s, i);
    // Under another name (a hard link, another spelling of the path), it would be packed into
    // itself: the old archive's bytes into the new one.
    if (d.old && sameFile(st, *d.old)) return failure(Problem::IsTheArchive, 0, s, i);
    p.size = st.st_size;
    return {};
}

CreateResult planOne(Io& io, const MemberSource& s, std::size_t i, Plan& plan,
                     const Destination& d) {
    Planned& p = plan.members[i];
    // A file that is not there says so, not what its name lacks.
    if (s.from == MemberSource::From::File)
        if (CreateResult r = openFile(io, s, i, p, plan.mayKeepOpen(), d);
            r.problem != Problem::None)
            return r;
    if (s.field) {
        p.field = *s.field;
        // Any other byte there makes the record the directory's end.
        if (p.field[TerminatorByte] != Pad) {
            CreateResult r = failure(Problem::RefusedName, 0, s, i);
            r.name = NameProblem::StemTooLong;
            return r;
        }
    } else if (const NameProblem name = makeNameField(s.name, p.field); name != NameProblem::None) {
        CreateResult r = failure(Problem::RefusedName, 0, s, i);
        r.name = name;
        return r;
    }
    switch (s.from) {
        case MemberSource::From::Archive:
            if (!fits(s.archiveSize, s.offset, s.size))
                return failure(Problem::OutsideArchive, 0, s, i);
            p.size = std::max<std::int32_t>(s.size, 0);
            return {};
        case MemberSource::From::File:
            return {};
        case MemberSource::From::Bytes:
            p.size = s.bytes ? static_cast<std::int64_t>(s.bytes->size()) : 0;
            return {};
    }
    return {};
}

// Names and sizes of every member, so that nothing is written when one of them cannot be packed.
CreateResult plan(Io& io, const std::vector<MemberSource>& members, std::size_t headerLength,
                  const Destination& d, Plan& planned) {
    auto end = static_cast<std::int64_t>(headerLength + (members.size() + 1) * DirEntrySize);
    planned.members.resize(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (CreateResult r = planOne(io, members[i], i, planned, d); r.problem != Problem::None)
            return r;
        end += planned.members[i].size;
        // Every byte must lie below the largest offset a record can hold.
        if (end > MaxOffset) return failure(Problem::TooLarge, 0, members[i], i);
    }
    return {};
}

std::string directoryBytes(const ArchiveHeader& header, const std::vector<Planned>& planned) {
    const std::size_t headerLength = HeaderSizes[header.kind];
    std::string out(reinterpret_cast<const char*>(Signatures[header.kind].data()), SignatureLength);
    std::string rest = header.rest;
    rest.resize(headerLength - SignatureLength, '\0');
    out += rest;
    auto offset = static_cast<std::int64_t>(headerLength + (planned.size() + 1) * DirEntrySize);
    for (const Planned& p : planned) {
        out.append(reinterpret_cast<const char*>(p.field.data()), p.field.size());
        putLe32(out, offset);
        putLe32(out, p.size);
        offset += p.size;
    }
    out.append(DirEntrySize, '\0');  // byte 19 is not a space: the terminating record
    return out;
}

// The archive being written, through one buffer that gathers small members into large writes.
class Output {
public:
    Output(Io& io, const std::string& target)
        : io_(io),
          target_(target),
          buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)) {}
    // An archive not committed is abandoned: what closing and removing it say changes nothing.
    ~Output() {
        if (fd_ >= 0 && !streamed_) static_cast<void>(io_.close(fd_));
        if (!temporary_.empty()) static_cast<void>(io_.unlink(temporary_.c_str()));
        if (lock_ >= 0) static_cast<void>(io_.close(lock_));
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Writes to `fd`, which stays open and is never renamed: a stream, such as standard output.
    void stream(int fd) {
        fd_ = fd;
        streamed_ = true;
    }
    [[nodiscard]] int finishStream() {
        const int e = flush();
        fd_ = -1;
        return e;
    }
    [[nodiscard]] int create() {
        // What a killed create or Save left here goes first.
        static_cast<void>(removeAbandonedTemporariesBeside(io_, target_));
        const int e = createTemporaryBeside(io_, target_, temporary_, fd_, &lock_);
        if (e) temporary_.clear();
        return e;
    }
    [[nodiscard]] int keep(const struct stat& old) { return keepOwnerAndMode(io_, fd_, old); }
    // Where the next bytes go, and how many fit before the buffer must be written.
    std::uint8_t* tail() { return buffer_.get() + used_; }
    std::size_t room() const { return BufferSize - used_; }
    // `n` bytes were placed at tail(). 0, or errno of writing the full buffer.
    [[nodiscard]] int advance(std::size_t n) {
        used_ += n;
        return used_ == BufferSize ? flush() : 0;
    }
    [[nodiscard]] int append(const char* p, std::size_t n) {
        while (n > 0) {
            // Whole buffers' worth go straight from the caller's memory.
            if (used_ == 0 && n >= BufferSize) {
                const std::size_t whole = n - n % BufferSize;
                if (const int e =
                        writeAll(io_, fd_, reinterpret_cast<const std::uint8_t*>(p), whole))
                    return e;
                p += whole, n -= whole;
                continue;
            }
            const std::size_t part = std::min(n, room());
            std::memcpy(tail(), p, part);
            if (const int e = advance(part)) return e;
            p += part, n -= part;
        }
        return 0;
    }
    // Writes what is left, closes and puts the archive in place of what `d` found there (see
    // writeArchive); `target` is what results name. On failure the temporary is removed.
    [[nodiscard]] CreateResult commit(const Destination& d,
                                      const std::optional<FileIdentity>& expected,
                                      const std::string& target) {
        if (const int e = flush()) return {Problem::WriteFailed, e, target};
        const int fd = std::exchange(fd_, -1);
        if (io_.close(fd) != 0) return {Problem::WriteFailed, errno, target};
        if (!d.old && !expected) {
            if (io_.renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                              RENAME_NOREPLACE) == 0) {
                temporary_.clear();
                return {};
            }
            const int e = errno;
            // EEXIST: something was put there meanwhile, and the swap looks at it.
            if (e != EEXIST && !cannotSwap(e)) return {Problem::WriteFailed, e, target};
        }
        struct stat current {};
        const int held = lockCurrent(current);
        if (held >= 0 && expected && replaceable(current, expected) != Problem::None) {
            static_cast<void>(io_.close(held));
            return {Problem::ArchiveChanged, 0, target};
        }
        const int swapError = io_.exchange(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno;
        std::optional<CreateResult> in;
        if (swapError == 0) in = swappedIn(expected, target);
        if (held >= 0) static_cast<void>(io_.close(held));
        if (in) return *in;
        if (swapError != ENOENT && !cannotSwap(swapError))
            return {Problem::WriteFailed, swapError, target};
        if (const Problem p = stillReplaceable(io_, d, expected); p != Problem::None)
            return {p, 0, target};
        if (io_.rename(temporary_.c_str(), target_.c_str()) != 0)
            return {Problem::WriteFailed, errno, target};
        temporary_.clear();
        return {};
    }

private:
    [[nodiscard]] int flush() {
        const std::size_t n = std::exchange(used_, 0);
        return writeAll(io_, fd_, buffer_.get(), n);
    }

    // A descriptor holding the lock of the file now at the target, or -1. Swapped out, it has a
    // temporary's name until it is looked at: unlocked, a sweep beside us would take it for one
    // that a killed writer left.
    int lockCurrent(struct stat& st) {
        const int fd =
            io_.open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return -1;
        // One that another holds is as safe from sweeps.
        if (io_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (io_.flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != EWOULDBLOCK)) {
            static_cast<void>(io_.close(fd));
            return -1;
        }
        return fd;
    }

    // The temporary's name now holds what the archive replaced: removed if it could be replaced,
    // else swapped back.
    CreateResult swappedIn(const std::optional<FileIdentity>& expected, const std::string& target) {
        struct stat st {};
        Problem wrong = Problem::None;
        int error = 0;
        if (io_.fstatat(AT_FDCWD, temporary_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            wrong = Problem::WriteFailed, error = errno;
        else
            wrong = replaceable(st, expected, true);
        if (wrong == Problem::None) {
            // Left behind, it is unlocked under a temporary's name: the next sweep removes it.
            static_cast<void>(io_.unlink(temporary_.c_str()));
            temporary_.clear();
            return {};
        }
        if (io_.exchange(temporary_.c_str(), target_.c_str()) != 0) {
            // The other file stays under the temporary's name rather than be removed.
            const int e = errno;
            temporary_.clear();
            return {Problem::WriteFailed, e, target};
        }
        return {wrong, error, target};
    }

    Io& io_;
    const std::string& target_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    std::string temporary_;
    int fd_ = -1;
    int lock_ = -1;  // keeps the temporary from sweeps until it has its name
    bool streamed_ = false;
};

class Copier {
public:
    Copier(Io& io, Output& out, const std::string& target, const WriteCallbacks& callbacks,
           std::size_t members)
        : io_(io), out_(out), target_(target), callbacks_(callbacks), members_(members) {}

    CreateResult copy(const MemberSource& s, std::size_t i, Planned& p) {
        if (stopped()) return {Problem::Stopped, 0, target_};
        CreateResult r;
        if (s.from == MemberSource::From::Bytes) {
            if (const int e = out_.append(s.bytes ? s.bytes->data() : "", p.size))
                return {Problem::WriteFailed, e, target_};
            bytes_ += static_cast<std::uint64_t>(p.size);
        } else if (s.from == MemberSource::From::Archive) {
            r = read(s, i, s.archiveFd, s.offset, p.size, false);
        } else {
            r = copyFile(s, i, p);
        }
        if (r.problem == Problem::None && callbacks_.progress)
            callbacks_.progress(i + 1, members_, bytes_);
        return r;
    }

private:
    bool stopped() const { return callbacks_.stopRequested && callbacks_.stopRequested(); }

    CreateResult copyFile(const MemberSource& s, std::size_t i, Planned& p) {
        const int fd = p.fd >= 0 ? std::exchange(p.fd, -1)
                                 : io_.open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return failure(Problem::ReadFailed, errno, s, i);
        CreateResult r = read(s, i, fd, 0, p.size, true);
        static_cast<void>(io_.close(fd));  // only read from: its close has nothing to report
        return r;
    }

    // Copies `size` bytes from `from` on. With `probe`, the last read asks for one byte more:
    // getting it means the file grew, which would otherwise cut it short without a word.
    CreateResult read(const MemberSource& s, std::size_t i, int fd, std::int64_t from,
                      std::int64_t size, bool probe) {
        for (std::int64_t done = 0; done < size || probe;) {
            const std::int64_t left = size - done;
            const auto room = static_cast<std::int64_t>(out_.room());  // never 0
            const bool last = probe && left < room;
            const auto want = static_cast<std::size_t>(last ? left + 1 : std::min(left, room));
            ssize_t got = 0;
            do {
                got = io_.pread(fd, out_.tail(), want, from + done);
            } while (got < 0 && errno == EINTR);
            if (stopped()) return {Problem::Stopped, 0, target_};
            if (got < 0) return failure(Problem::ReadFailed, errno, s, i);
            if (got > left || (got == 0 && left > 0)) return failure(Problem::FileChanged, 0, s, i);
            if (last && got == left) probe = false;  // the end is where it was planned
            if (const int e = out_.advance(static_cast<std::size_t>(got)))
                return {Problem::WriteFailed, e, target_};
            done += got;
            bytes_ += static_cast<std::uint64_t>(got);
            if (done < size && callbacks_.progress) callbacks_.progress(i, members_, bytes_);
        }
        return {};
    }

    Io& io_;
    Output& out_;
    const std::string& target_;
    const WriteCallbacks& callbacks_;
    std::size_t members_;
    std::uint64_t bytes_ = 0;
};

}  // namespace

MemberSource MemberSource::member(const ArchiveFile& archive, const Directory& directory,
                                  std::size_t index) {
    const DirEntry& e = directory.entries.at(index);
    MemberSource s;
    s.from = From::Archive;
    s.field = e.name;
    s.label = cp932::toUtf8Lossy(memberName(e));
    s.archiveFd = archive.fd();
    s.archiveSize = archive.size();
    s.offset = e.offset;
    s.size = e.size;
    return s;
}

MemberSource MemberSource::file(std::string path) {
    MemberSource s;
    s.from = From::File;
    s.name = std::string(baseName(path));
    s.label = path;
    s.path = std::move(path);
    return s;
}

MemberSource MemberSource::inMemory(std::string utf8Name, std::string bytes) {
    MemberSource s;
    s.from = From::Bytes;
    s.label = utf8Name;
    s.name = std::move(utf8Name);
    s.bytes = std::make_shared<const std::string>(std::move(bytes));
    return s;
}

CreateResult writeArchive(const std::string& target, const ArchiveHeader& header,
                          const std::vector<MemberSource>& members, Io& io,
                          const WriteCallbacks& callbacks,
                          const std::optional<FileIdentity>& onlyReplacing) {
    if (members.size() > MaxMembers) return {Problem::TooManyMembers, 0, target};
    cp932::loadConverters();  // before the plan keeps files open
    Destination destination;
    if (CreateResult r = findDestination(io, target, destination); r.problem != Problem::None)
        return r;
    Plan planned(io);
    if (CreateResult r = plan(io, members, HeaderSizes.at(header.kind), destination, planned);
        r.problem != Problem::None)
        return r;
    Output out(io, destination.path);
    if (const int e = out.create()) return {Problem::WriteFailed, e, target};
    // A new archive gets 0666 under the umask.
    if (destination.old)
        if (const int e = out.keep(*destination.old)) return {Problem::WriteFailed, e, target};
    const std::string directory = directoryBytes(header, planned.members);
    if (const int e = out.append(directory.data(), directory.size()))
        return {Problem::WriteFailed, e, target};
    Copier copier(io, out, target, callbacks, members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (CreateResult r = copier.copy(members[i], i, planned.members[i]);
            r.problem != Problem::None)
            return r;
    }
    if (callbacks.stopRequested && callbacks.stopRequested()) return {Problem::Stopped, 0, target};
    return out.commit(destination, onlyReplacing, target);
}

CreateResult writeArchiveTo(int fd, const std::string& label, const ArchiveHeader& header,
                            const std::vector<MemberSource>& members, Io& io,
                            const WriteCallbacks& callbacks) {
    if (members.size() > MaxMembers) return {Problem::TooManyMembers, 0, label};
    cp932::loadConverters();
    // A stream redirected into a file: that file is not packed into itself.
    Destination destination{label, {}};
    struct stat st {};
    if (io.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) destination.old = st;
    Plan planned(io);
    if (CreateResult r = plan(io, members, HeaderSizes.at(header.kind), destination, planned);
        r.problem != Problem::None)
        return r;
    Output out(io, label);
    out.stream(fd);
    const std::string directory = directoryBytes(header, planned.members);
    if (const int e = out.append(directory.data(), directory.size()))
        return {Problem::WriteFailed, e, label};
    Copier copier(io, out, label, callbacks, members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        if (CreateResult r = copier.copy(members[i], i, planned.members[i]);
            r.problem != Problem::None)
            return r;
    if (const int e = out.finishStream()) return {Problem::WriteFailed, e, label};
    return {};
}

CreateResult writeFile(const std::string& target,
                       const std::function<CreateResult(const AppendBytes&)>& produce, Io& io,
                       const std::optional<FileIdentity>& onlyReplacing) {
    Destination destination;
    if (CreateResult r = findDestination(io, target, destination); r.problem != Problem::None)
        return r;
    Output out(io, destination.path);
    if (const int e = out.create()) return {Problem::WriteFailed, e, target};
    if (destination.old)
        if (const int e = out.keep(*destination.old)) return {Problem::WriteFailed, e, target};
    const AppendBytes append = [&out](const std::uint8_t* p, std::size_t n) {
        return out.append(reinterpret_cast<const char*>(p), n);
    };
    if (CreateResult r = produce(append); r.problem != Problem::None) return r;
    return out.commit(destination, onlyReplacing, target);
}

NameProblem makeNameField(std::string_view utf8BaseName, NameField& field) {
    if (utf8BaseName.find('\0') != std::string_view::npos) return NameProblem::HasNul;
    const auto bytes = cp932::fromUtf8(utf8BaseName);
    if (!bytes) return NameProblem::NotInCp932;
    if (checkName(*bytes).problem == NameProblem::HasSeparator) return NameProblem::HasSeparator;
    const auto dot = bytes->rfind('.');
    if (dot == std::string::npos || bytes->size() - dot - 1 != ExtensionLength)
        return NameProblem::ExtensionNotThree;
    if (dot > MaxStemLength) return NameProblem::StemTooLong;
    if (dot > 0 && (*bytes)[dot - 1] == ' ') return NameProblem::StemTrailingSpace;
    field.fill(Pad);
    std::copy_n(bytes->begin(), dot, field.begin());
    std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(dot) + 1, ExtensionLength,
                field.begin() + BaseNameLength);
    field[NameFieldLength - 1] = 0;
    return NameProblem::None;
}

CreateResult headerLike(const std::string& archive, ArchiveHeader& header, Io& io) {
    ArchiveFile file(io);
    bool recognised = false;
    // Opening never waits on a FIFO; a directory fails at its first read.
    FileError e = file.open(archive);
    if (!e) e = FileError::system(file.recognise(recognised));
    if (e.error == EISDIR) return {Problem::NotRegularArchive, 0, archive};
    if (e) return {e.problem, e.error, archive};
    if (!recognised) return {Problem::NotAnArchive, 0, archive};
    header.kind = file.kind();
    header.rest.assign(HeaderSizes[header.kind] - SignatureLength, '\0');
    std::size_t got = 0;
    if (const int readError =
            readFully(io, file.fd(), header.rest.data(), header.rest.size(), SignatureLength, got))
        return {Problem::ReadFailed, readError, archive};
    return {};
}

namespace {

// The archive being written, when it replaces a file that an input directory may hold.
struct Written {
    struct stat st;
    std::string name;  // of the file replaced, a symbolic link at the target resolved
};

std::optional<Written> archiveWritten(const std::string& target) {
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    char* resolved = ::realpath(target.c_str(), nullptr);
    if (!resolved) return {};
    Written w{st, std::string(baseName(resolved))};
    ::free(resolved);
    return w;
}

// By name first: one more call per file only when the archive has more names than one.
bool isTheArchive(const std::string& path, std::string_view name, const Written& w) {
    if (name != w.name && w.st.st_nlink < 2) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && sameFile(st, w.st);
}

// The regular files of one input directory, sorted by name; the rest is reported, also sorted.
CreateResult filesOf(const std::string& directory, std::vector<std::string>& files,
                     std::vector<SkippedEntry>& skipped, const std::optional<Written>& written) {
    using Why = SkippedEntry::Why;
    const std::string dir = directory.ends_with('/') ? directory : directory + "/";
    std::vector<std::string> names;
    const std::size_t skippedBefore = skipped.size();
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The entry's type as the directory listing gave it: no call per entry. A link is
        // never followed, so only a regular file is what it seems.
        const bool link = it->is_symlink(ec);
        const bool regular = !link && !ec && it->is_regular_file(ec);
        const bool subdirectory = !link && !regular && !ec && it->is_directory(ec);
        if (ec) break;
        const bool temporary = regular && isTemporaryName(name);
        const bool archive =
            regular && !temporary && written && isTheArchive(dir + name, name, *written);
        if (regular && !temporary && !archive) {
            names.push_back(name);
            continue;
        }
        const Why why = link           ? Why::Link
                        : subdirectory ? Why::Directory
                        : temporary    ? Why::Temporary
                        : archive      ? Why::TheArchive
                                       : Why::NotRegularFile;
        skipped.push_back({dir + name, why});
    }
    if (ec) return {Problem::ReadFailed, ec.value(), directory};
    std::sort(skipped.begin() + static_cast<std::ptrdiff_t>(skippedBefore), skipped.end(),
              [](const SkippedEntry& a, const SkippedEntry& b) { return a.path < b.path; });
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.push_back(dir + name);
    return {};
}

}  // namespace

CreateResult gatherFiles(const std::vector<std::string>& arguments, std::vector<std::string>& files,
                         std::vector<SkippedEntry>& skipped, const std::string& target) {
    const std::optional<Written> written = archiveWritten(target);
    for (const std::string& argument : arguments) {
        std::error_code ec;
        if (fs::is_directory(argument, ec)) {
            if (CreateResult r = filesOf(argument, files, skipped, written);
                r.problem != Problem::None)
                return r;
        } else if (ec && ec != std::errc::no_such_file_or_directory) {
            return {Problem::ReadFailed, ec.value(), argument};
        } else if (isTemporaryName(baseName(argument))) {
            skipped.push_back({argument, SkippedEntry::Why::Temporary});
        } else {
            files.push_back(argument);  // checked with the others when the archive is planned
        }
    }
    std::map<std::string_view, const std::string*> firstOf;
    for (const std::string& file : files) {
        const auto [it, fresh] = firstOf.emplace(baseName(file), &file);
        if (fresh) continue;
        CreateResult r{Problem::SameName, 0, file};
        r.other = *it->second;
        return r;
    }
    return {};
}

std::vector<MemberSource> fileSources(const std::vector<std::string>& files) {
    std::vector<MemberSource> sources;
    sources.reserve(files.size());
    for (const std::string& file : files) sources.push_back(MemberSource::file(file));
    return sources;
}

namespace {

// The file name each member leaves, or nothing for a refused one.
std::vector<std::optional<std::string>> fileNamesOf(const std::vector<DirEntry>& entries) {
    std::vector<std::optional<std::string>> names(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CheckedName checked = checkName(memberName(entries[i]));
        if (checked.problem == NameProblem::None) names[i] = std::move(checked.fileName);
    }
    return names;
}

// Extraction writes a later member of a name over the earlier one: the later one is on disk.
std::map<std::string, std::size_t> memberOfEachFile(
    const std::vector<std::optional<std::string>>& names) {
    std::map<std::string, std::size_t> memberOf;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i]) memberOf[*names[i]] = i;
    return memberOf;
}

}  // namespace

CreateResult arrangeLike(const std::string& old, ArchiveHeader& header,
                         std::vector<MemberSource>& sources, Io& io) {
    if (CreateResult r = headerLike(old, header, io); r.problem != Problem::None) return r;
    const DirectoryReadResult read = readArchiveDirectory(old, io);
    if (read.error) return {read.error.problem, read.error.error, old};
    if (!read.recognised) return {Problem::NotAnArchive, 0, old};
    const std::vector<DirEntry>& entries = read.directory.entries;
    const std::map<std::string, std::size_t> memberOf = memberOfEachFile(fileNamesOf(entries));
    std::vector<std::size_t> place(sources.size(), NoSource);
    for (std::size_t k = 0; k < sources.size(); ++k) {
        MemberSource& s = sources[k];
        if (s.field) continue;
        if (const auto it = memberOf.find(s.name); it != memberOf.end()) {
            s.field = entries[it->second].name;
            place[k] = it->second;
        }
    }
    std::vector<std::size_t> order(sources.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (place[a] != place[b]) return place[a] < place[b];  // new ones have NoSource: last
        return place[a] == NoSource && sources[a].name < sources[b].name;
    });
    std::vector<MemberSource> arranged;
    arranged.reserve(sources.size());
    for (const std::size_t k : order) arranged.push_back(std::move(sources[k]));
    sources = std::move(arranged);
    return {};
}

std::vector<MemberSource> arrangeEdited(const ArchiveFile& old, const Directory& directory,
                                        std::vector<MemberSource> files,
                                        std::vector<std::string>& leftOut) {
    const std::vector<std::optional<std::string>> names = fileNamesOf(directory.entries);
    const std::map<std::string, std::size_t> memberOf = memberOfEachFile(names);
    std::map<std::string, MemberSource> byName;
    for (MemberSource& f : files) byName.emplace(f.name, std::move(f));
    std::vector<MemberSource> arranged;
    const auto add = [&](MemberSource s) {
        if (s.from == MemberSource::From::Archive && !fits(s.archiveSize, s.offset, s.size))
            leftOut.push_back(s.label);
        else
            arranged.push_back(std::move(s));
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto edited = names[i] ? byName.find(*names[i]) : byName.end();
        if (!names[i]) {
            add(MemberSource::member(old, directory, i));
        } else if (edited == byName.end()) {
            continue;  // removed, or renamed: its bytes go with the new name
        } else if (memberOf.at(*names[i]) != i) {
            add(MemberSource::member(old, directory, i));  // hidden by the later one, as before
        } else {
            edited->second.field = directory.entries[i].name;
            add(std::move(edited->second));
            byName.erase(edited);
        }
    }
    for (auto& [name, source] : byName) add(std::move(source));  // new names, sorted
    return arranged;
}

std::string describe(const SkippedEntry& skipped, Translate translate) {
    using enum SkippedEntry::Why;
    const std::string_view why =
        skipped.why == Link         ? VCT_TEXT("vct", "skipped, a symbolic link")
        : skipped.why == Directory  ? VCT_TEXT("vct", "skipped, a directory")
        : skipped.why == Temporary  ? VCT_TEXT("vct", "skipped, a temporary file of ours")
        : skipped.why == TheArchive ? VCT_TEXT("vct", "skipped, the archive being written")
                                    : VCT_TEXT("vct", "skipped, not a regular file");
    return skipped.path + ": " + inLanguage(translate, why);
}

std::string reasonOf(const CreateResult& r, Translate translate) {
    const std::string text = inLanguage(translate, textOf(r.problem));
    using enum Problem;
    if (r.problem == None) return "done";
    if (r.problem == ReadFailed || r.problem == WriteFailed)
        return fill(text, {errorText(r.error)});
    if (r.problem == RefusedName) return describe(r.name, translate);
    if (r.problem == SameName) return fill(text, {r.other});
    if (r.problem == TooManyMembers) return fill(text, {std::to_string(MaxMembers)});
    if (r.problem == TooLarge) return fill(text, {std::to_string(MaxOffset)});
    return text;
}

std::string describe(const CreateResult& r, Translate translate) {
    return r.path + ": " + reasonOf(r, translate);
}

}  // namespace vct
