/*
 * Writes members out as private files, watches those files and offers each settled change back for
 * the member it came from. `write` starts the job that makes the file and `watch` follows it under
 * an id. A file system notice then goes through a timer to `look`, which copies the file on the
 * document's pool, and `copied` emits `changed` when the bytes differ. The listener has to call
 * `answer`, because until then `looking` holds back further copies of that file. Document signals
 * keep the rows right, and `saving` must come before the reset of a save, or that reset closes
 * every entry.
 */
#include "open_member.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <vector>

namespace browser {

namespace {

// Reading 1 MiB at a time keeps memory flat whatever the member's size, and lets a stop be noticed
// between chunks.
constexpr std::size_t ChunkBytes = 1 << 20;
// The digest only tells one save of the user's file from another: BLAKE2b hashes a 256 MiB
// member in a fifth of the time SHA-256 takes in Qt, which was most of the time to open it.
constexpr auto Digest = QCryptographicHash::Blake2b_256;
// Counted in UTF-8 bytes, not characters: 85 kana of three bytes each fill it.
constexpr qsizetype MaxNameBytes = 255;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

}  // namespace

// Makes a single path component of the name: no slash is left to name a directory, and the result
// is never empty, `.` or `..`.
QString safeFileName(const QString& name) {
    QString safe = visibleName(name);
    safe.replace(QLatin1Char('/'), QChar(0x2215));  // DIVISION SLASH
    if (safe.isEmpty()) safe = QStringLiteral("member");
    if (safe == QLatin1String(".") || safe == QLatin1String("..")) safe.prepend(QLatin1Char('_'));
    // Too long for the file system: the stem gives way, the extension stays.
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts the stem, not an extension, so `.profile` is all stem.
    const QString ext = dot > 0 ? safe.mid(dot) : QString();
    QString stem = dot > 0 ? safe.left(dot) : safe;
    // A surrogate pair is cut as a whole, since half of one is no character. 100 kana and `.txt`
    // are 304 bytes; 17 kana go and 83 * 3 + 4 = 253 remain.
    while (!stem.isEmpty() && (stem + ext).toUtf8().size() > MaxNameBytes)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    // The extension alone was too long, so the name is cut without regard to it: 63 UTF-16 units,
    // at most three bytes each, stay under the limit.
    return stem.isEmpty() ? safe.left(MaxNameBytes / 4) : stem + ext;
}

namespace {

// On failure `error` holds an errno value, and on a stop `stopped` is set; in both cases the file
// begun here is removed again.
WrittenMember writeMember(const OpenArchive& archive, const Member& member, const QString& path,
                          const std::atomic<bool>& stop, const Job::Progress& progress) {
    WrittenMember out{path};
    vct::Io& io = archive.io;
    // With O_EXCL a file or link already at `path` makes the open fail instead of being written
    // over, and that early return leaves it in place.
    const int fd = io.open(encoded(path).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    std::vector<std::uint8_t> buffer(ChunkBytes);
    // A negative size counts as empty: the loop is skipped, an empty file results, and the
    // percentage is never divided by zero.
    const std::int64_t size = std::max<std::int64_t>(member.size, 0);
    int error = 0;
    for (std::int64_t done = 0; done < size && !error;) {
        if (stop) {
            out.stopped = true;
            break;
        }
        std::size_t got = 0;
        error = readMember(archive, member, done, buffer.data(), ChunkBytes, got);
        // A read of nothing would leave `done` where it is and repeat forever, so it becomes an
        // error.
        if (!error && got == 0) error = EIO;  // shorter than its size says
        if (!error) error = vct::writeAll(io, fd, buffer.data(), got);
        done += static_cast<std::int64_t>(got);
        progress(static_cast<int>(done * 100 / size));
    }
    // Closing can report a write that failed late, so it counts too, but an earlier error is kept
    // as the cause.
    if (io.close(fd) != 0 && !error) error = errno;
    if (error || out.stopped) {
        (void)io.unlink(encoded(path).constData());  // nothing half written is opened
        out.error = error;
    }
    return out;
}

// The digest of the member's bytes; empty when they cannot be read.
QByteArray digestOf(const OpenArchive& archive, const Member& member,
                    const std::atomic<bool>& stop) {
    QCryptographicHash hash(Digest);
    std::vector<std::uint8_t> buffer(ChunkBytes);
    const std::int64_t size = std::max<std::int64_t>(member.size, 0);
    for (std::int64_t done = 0; done < size;) {
        std::size_t got = 0;
        // A stop, a failed read and an early end all give an empty digest. It equals no real one,
        // so `copied` then takes the first new save as a change.
        if (stop || readMember(archive, member, done, buffer.data(), ChunkBytes, got) != 0 ||
            got == 0)
            return {};
        hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(got)));
        done += static_cast<std::int64_t>(got);
    }
    return hash.result();
}

}  // namespace

// A copy of an opened file as it stood, with its digest; `unsettled` when it changed while it
// was read (the program was still writing it).
struct OpenedFiles::Copied {
    int error = 0;
    bool unsettled = false;
    std::int64_t size = 0;
    QByteArray digest;
    // Taken before the first byte was read, so a later save still differs from it.
    FileIdentity identity;
};

namespace {

// `size` is both the count of bytes copied and the next read offset, so it must come in as 0.
// Reading goes on to the end of the file, not to a length asked for beforehand. Returns 0 or an
// errno value.
int copyOut(vct::Io& io, int in, int out, QCryptographicHash& hash, std::int64_t& size) {
    std::vector<std::uint8_t> buffer(ChunkBytes);
    for (;;) {
        const ssize_t got = io.pread(in, buffer.data(), buffer.size(), static_cast<off_t>(size));
        // A signal broke in before anything was read; the offset has not moved, so the same read
        // is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        hash.addData(QByteArrayView(buffer.data(), got));
        size += got;
        if (const int e = vct::writeAll(io, out, buffer.data(), std::size_t(got))) return e;
    }
}

// The file at `path` itself, a link not followed.
int lstatOf(vct::Io& io, const QString& path, struct stat& st) {
    return io.fstatat(AT_FDCWD, encoded(path).constData(), &st, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

OpenedFiles::OpenedFiles(Document& document, QObject* parent)
    : QObject(parent), document_(document) {
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        // The set is emptied before the walk, so an id noticed from here on waits for the next
        // timeout.
        const QSet<int> ids = std::exchange(pending_, {});
        for (const int id : ids) look(id);
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &OpenedFiles::noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &OpenedFiles::noticed);
    // Rows shift before the insertion, but a returning member can be recognised only after it,
    // once `members()` holds the new rows. `inserting_` carries the range from one signal to the
    // other.
    connect(&document, &Document::aboutToInsert, this, &OpenedFiles::followInsert);
    connect(&document, &Document::inserted, this, [this] {
        // Undoing a removal brings the member back.
        const auto [first, last] = inserting_.value_or(std::pair{0, -1});
        inserting_.reset();
        for (auto& [id, o] : opened_)
            for (int r = first; r <= last && !o.row && !o.closed; ++r) {
                const Member& m = document_.members()[std::size_t(r)];
                // A member of the archive is known by its `original`, any other by its file. Empty
                // files are not compared, or two members without one would match.
                if (o.original != vct::NoMember ? m.original == o.original
                                                : !o.file.empty() && m.file == o.file)
                    o.row = std::size_t(r);
            }
    });
    connect(&document, &Document::aboutToRemove, this, &OpenedFiles::followRemove);
    connect(&document, &Document::reset, this, &OpenedFiles::followReset);
}

OpenedFiles::~OpenedFiles() {
    clear();
}

void OpenedFiles::clear() {
    // Running copies use the document's Io by reference and write below the root, so they must end
    // before either goes.
    for (QFuture<void>& f : copying_) f.waitForFinished();
    copying_.clear();
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    settle_.stop();
    pending_.clear();
    // The finished signal of a copy may still arrive. `lastId_` is not set back, so its id finds
    // no entry, and never a newer one.
    opened_.clear();
    root_.reset();
}

// Made at the first need and then reused. Numbered directories below it hold the opened files,
// `kept` the copies read back from them; without `kept` the root is given up as well.
bool OpenedFiles::makeRoot(int& error) {
    if (root_) return true;
    // Cleared so that a failure that sets no errno is reported as EIO, not as some older error.
    errno = 0;
    root_ = DragDirectory::create(QDir::tempPath(), document_.io());
    if (root_ && document_.io().mkdir(encoded(root_->path() + QStringLiteral("/kept")).constData(),
                                      0700) == 0)
        return true;
    error = errno ? errno : EIO;
    root_.reset();
    return false;
}

// Names the members still followed, leaving out removed ones and closed entries. Two files opened
// under the same name are listed once.
QStringList OpenedFiles::watched() const {
    QStringList names;
    for (const auto& [id, o] : opened_)
        if (!o.closed && o.row && !names.contains(o.name)) names << o.name;
    return names;
}

QMimeType OpenedFiles::typeOf(std::size_t row) const {
    const Member& member = document_.members().at(row);
    // As much as the MIME database's content rules look at.
    QByteArray head(4096, '\0');
    std::size_t got = 0;
    // A failed read leaves an empty head, not 4096 zero bytes that would pass for content, so the
    // name is what remains to go by.
    if (readMember(*document_.archive(), member, 0, head.data(), head.size(), got) != 0) got = 0;
    head.resize(static_cast<qsizetype>(got));
    return QMimeDatabase().mimeTypeForFileNameAndData(safeFileName(member.name), head);
}

void OpenJob::start(QThreadPool& pool,
                    std::function<WrittenMember(const std::atomic<bool>&, const Progress&)> work) {
    run<WrittenMember>(pool, std::move(work), [this](const WrittenMember& w) { emit finished(w); });
}

// Always returns a job. `row` must be valid, as `at` throws otherwise.
OpenJob* OpenedFiles::write(std::size_t row, const QString& label) {
    const Member& member = document_.members().at(row);
    auto* job = new OpenJob(label, &document_);
    int error = 0;
    const QString dir =
        makeRoot(error) ? root_->path() + QLatin1Char('/') + QString::number(++dirs_) : QString();
    // A directory of its own: the file keeps its name beside any other opened one.
    if (!dir.isEmpty() && document_.io().mkdir(encoded(dir).constData(), 0700) != 0) error = errno;
    // A directory that could not be made is also reported by a job, so the caller hears of it
    // through `finished` like any other failure.
    if (error) {
        job->start(document_.pool(), [error](const auto&, const auto&) {
            return WrittenMember{{}, error};
        });
        return job;
    }
    const QString path = dir + QLatin1Char('/') + safeFileName(member.name);
    // Hashed beside the writing, not in its way: the digest is wanted only once the file changes.
    QFuture<QByteArray> digest = QtConcurrent::run(
        &document_.pool(), [archive = document_.archive(), member, stop = job->stopFlag()] {
            return digestOf(*archive, member, *stop);
        });
    // Both tasks capture a copy of the member, not the reference above, which a change to the
    // member list could leave dangling while they wait or run.
    job->start(document_.pool(), [archive = document_.archive(), member, path, digest](
                                     const auto& stop, const auto& progress) {
        WrittenMember written = writeMember(*archive, member, path, stop, progress);
        // The digest may not be ready yet; the future itself is passed on, and `copied` waits for
        // it at the first change.
        written.digest = digest;
        return written;
    });
    return job;
}

// `row` must be where the member stands now, not where it stood when `write` was called.
// `original` and `file` let it be found again after a removal is undone, and `field` tells whether
// it was renamed.
void OpenedFiles::watch(std::size_t row, const WrittenMember& written) {
    const Member& m = document_.members().at(row);
    Opened o;
    o.path = written.path;
    o.dir = QFileInfo(written.path).path();
    o.row = row;
    o.original = m.original;
    o.file = m.file;
    o.field = m.field;
    o.name = visibleName(m.name);
    o.firstDigest = written.digest;
    struct stat st {};
    if (lstatOf(document_.io(), o.path, st) == 0) o.identity = identityOf(st);
    // The directory too: a program that saves by writing a new file and renaming it over the
    // old one leaves the watch on the old file behind.
    watcher_.addPaths({o.path, o.dir});
    opened_.emplace(++lastId_, std::move(o));
}

void OpenedFiles::noticed(const QString& path) {
    for (const auto& [id, o] : opened_)
        if (o.path == path || o.dir == path) pending_.insert(id);
    // Each notice starts the wait anew, so a burst of them from one save ends in a single look
    // after the last.
    settle_.start();
}

void OpenedFiles::lookSoon(int id) {
    pending_.insert(id);
    settle_.start();
}

void OpenedFiles::look(int id) {
    const auto it = opened_.find(id);
    if (it == opened_.end()) return;
    Opened& o = it->second;
    // One copy or open question at a time for each file. The notice is remembered, and `copied` or
    // `answer` takes it up.
    if (o.looking) {
        o.again = true;
        return;
    }
    struct stat st {};
    if (lstatOf(document_.io(), o.path, st) != 0 || !S_ISREG(st.st_mode))
        return;  // between the steps of a save; its end is heard in the directory
    // The watcher drops a path whose file was deleted or replaced, so after a save by rename the
    // new file has to be added again.
    if (!watcher_.files().contains(o.path)) watcher_.addPath(o.path);
    // An unchanged identity ends the look without reading the file.
    if (identityOf(st) == o.identity) return;
    o.looking = true;
    // The counter gives each copy a name of its own, which O_EXCL in `copyFile` depends on.
    const QString copy = root_->path() + QStringLiteral("/kept/") + QString::number(++copies_);
    auto* watcher = new QFutureWatcher<Copied>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, id, copy, watcher] {
        watcher->deleteLater();
        copied(id, copy, watcher->result());
    });
    const QFuture<Copied> future = QtConcurrent::run(&document_.pool(), &OpenedFiles::copyFile,
                                                     std::ref(document_.io()), o.path, copy);
    // Kept so that `clear` can wait for it.
    copying_.push_back(QFuture<void>(future));
    // Set after the connection, so that even a copy that ends at once is heard.
    watcher->setFuture(future);
}

// Runs on a pool thread and is handed paths and the Io, so it touches none of the entries, which
// may change meanwhile.
OpenedFiles::Copied OpenedFiles::copyFile(vct::Io& io, const QString& from, const QString& copy) {
    Copied c;
    const int in = io.open(encoded(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat before {};
    if (in < 0 || io.fstat(in, &before) != 0) {
        // Read before the close below, which could overwrite it.
        c.error = errno;
        if (in >= 0) (void)io.close(in);
        return c;
    }
    // Read-only: what goes into the archive is not changed by anyone afterwards.
    const int out = io.open(encoded(copy).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
    QCryptographicHash hash(Digest);
    c.error = out < 0 ? errno : copyOut(io, in, out, hash, c.size);
    if (out >= 0 && io.close(out) != 0 && !c.error) c.error = errno;
    struct stat after {};
    // Both identities come from the open descriptor, so the file that was read is compared with
    // itself even if the path names another by now.
    c.unsettled = io.fstat(in, &after) != 0 || identityOf(after) != identityOf(before);
    (void)io.close(in);  // only read from
    c.identity = identityOf(before);
    c.digest = hash.result();
    return c;
}

void OpenedFiles::copied(int id, const QString& copy, const Copied& c) {
    // Finished copies need no waiting for; dropping them keeps the list short.
    std::erase_if(copying_, [](const QFuture<void>& f) { return f.isFinished(); });
    const auto it = opened_.find(id);
    if (it == opened_.end()) return;
    Opened& o = it->second;
    o.looking = false;
    // The first change needs the digest begun in `write`, and this blocks until it is ready. Later
    // ones compare with the digest last answered.
    if (o.firstDigest) o.digest = std::exchange(o.firstDigest, std::nullopt)->result();
    const bool offered = !c.error && !c.unsettled && c.digest != o.digest;
    if (!offered) {
        (void)document_.io().unlink(encoded(copy).constData());
        // With the new identity stored, another notice of this same save ends in `look` without a
        // copy.
        if (!c.error && !c.unsettled) o.identity = c.identity;  // saved again as it was
        // An unsettled copy is taken again after the wait. A failed one is not, unless a notice
        // came meanwhile, but its old identity stays, so the next notice tries again.
        if (c.unsettled || std::exchange(o.again, false)) lookSoon(id);
        return;
    }
    o.looking = true;  // until answered
    emit changed({id, o.path, copy, c.size, o.name, c.digest, c.identity});
}

// `row` and `name` are set only for Present and Renamed. An unknown id, as after `clear`, counts
// as Closed.
OpenedFiles::Whereabouts OpenedFiles::find(int id, std::size_t& row, QString& name) const {
    const auto it = opened_.find(id);
    if (it == opened_.end() || it->second.closed) return Whereabouts::Closed;
    const Opened& o = it->second;
    if (!o.row) return Whereabouts::Removed;
    const Member& m = document_.members().at(*o.row);
    name = visibleName(m.name);
    row = *o.row;
    return m.field == o.field ? Whereabouts::Present : Whereabouts::Renamed;
}

// The member is replaced only if `put` is set and `find` still reports it Present; otherwise it is
// left alone and the copy is removed.
Refusal OpenedFiles::answer(const ChangedFile& change, bool put) {
    Refusal refusal;
    std::size_t row = 0;
    QString name;
    bool replaced = false;
    if (put && find(change.id, row, name) == Whereabouts::Present) {
        refusal = document_.replace(row, change.copy);
        replaced = !refusal;
    }
    // The copy stays while the Replace may be undone and done again: it is the member's bytes.
    if (!replaced) (void)document_.io().unlink(encoded(change.copy).constData());
    const auto it = opened_.find(change.id);
    if (it == opened_.end()) return refusal;
    Opened& o = it->second;
    o.looking = false;
    // Stored whether or not the member was replaced, so bytes once declined are not asked about
    // again until they change.
    o.digest = change.digest;
    o.identity = change.identity;
    // Saved again while the question was open: looked at once more, and asked about only if
    // the bytes differ from those just answered.
    if (std::exchange(o.again, false))
        lookSoon(change.id);
    else
        look(change.id);
    return refusal;
}

// Called before the rows exist. Inserting rows 2 to 4 moves an entry at 2 to 5 and leaves one at
// 1.
void OpenedFiles::followInsert(int first, int last) {
    inserting_ = std::pair{first, last};
    const auto count = std::size_t(last - first + 1);
    for (auto& [id, o] : opened_)
        if (o.row && *o.row >= std::size_t(first)) *o.row += count;
}

// Removing rows 2 to 4 takes the row from an entry at 3, moves one at 6 to 3 and leaves one at 1.
// The entry without a row stays, so undoing the removal can find its member.
void OpenedFiles::followRemove(int first, int last) {
    const auto count = std::size_t(last - first + 1);
    for (auto& [id, o] : opened_) {
        if (!o.row || *o.row < std::size_t(first)) continue;
        if (*o.row <= std::size_t(last))
            o.row.reset();
        else
            *o.row -= count;
    }
}

// `leftOut` holds the rows that are not written. It is sorted here because `followReset` searches
// it by halves.
void OpenedFiles::saving(const QString& target, std::vector<std::size_t> leftOut) {
    std::sort(leftOut.begin(), leftOut.end());
    saving_ = Saving{QFileInfo(target).absoluteFilePath(), std::move(leftOut)};
}

// Taking `saving_` out makes it count for one reset only. A reset that is not that save closes
// every entry; after the save, entries whose member was written go on with new rows.
void OpenedFiles::followReset() {
    const std::optional<Saving> saved = std::exchange(saving_, std::nullopt);
    const bool same = saved && document_.isOpen() && document_.path() == saved->target;
    for (auto& [id, o] : opened_) {
        if (!same || !o.row) {
            o.closed = o.closed || !same;
            o.original = vct::NoMember;  // nothing brings it back now
            o.file.clear();
            continue;
        }
        const auto& left = saved->leftOut;
        const std::size_t row = *o.row;
        // Counts the left-out rows before this one. With rows 1 and 4 left out, row 5 has two
        // before it and becomes row 3, while row 4 is itself left out and loses its row.
        const auto before =
            std::size_t(std::lower_bound(left.begin(), left.end(), row) - left.begin());
        if (std::binary_search(left.begin(), left.end(), row)) {
            o.row.reset();
            o.original = vct::NoMember;
            o.file.clear();
            continue;
        }
        // The saved archive holds the kept members in their order, each now one of its own.
        o.row = row - before;
        o.original = row - before;
        o.file.clear();
    }
}

}  // namespace browser
