/*
 * Makes one image out of an archive and guards the file it is saved to. render reads the directory
 * and walks the members in order: each is sniffed from its first bytes, then decoded, until four
 * pictures are found or the limits run out. Output opens its destination in the constructor but
 * leaves existing contents alone, so problem() can be asked before any decoding; write() then
 * empties, fills and closes the file. The device and inode noted at opening tell later whether the
 * name still means that file.
 */
#include "thumbnail.h"

#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "browser/member_device.h"
#include "browser/member_type.h"
#include "browser/scaled_picture.h"
#include "vct/archive_file.h"

namespace thumbnail {

namespace {

// Judges by content, not by the member's name, so that members of other types are not counted as
// failed decodes.
bool isPicture(vct::Io& io, const vct::ArchiveFile& file, const vct::DirEntry& entry) {
    if (entry.size <= 0 || !vct::fits(file.size(), entry.offset, entry.size)) return false;
    QByteArray leading(std::min<qsizetype>(entry.size, browser::SniffLength), Qt::Uninitialized);
    std::size_t got = 0;
    if (vct::readFully(io, file.fd(), leading.data(), leading.size(), entry.offset, got))
        return false;
    // The array starts uninitialized: what a short read did not fill must not reach the sniffing.
    leading.truncate(static_cast<qsizetype>(got));
    return browser::isPicture(browser::sniffType(leading, entry.size));
}

QImage decode(vct::Io& io, int fd, const vct::DirEntry& entry, int side) {
    browser::MemberDevice device(io, fd, entry.offset, entry.size);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    return browser::scaledPicture(device, side);
}

// Decodes the pictures to show, within the run's limits. Many members may share one byte range,
// so each range is decoded once.
class Pictures {
public:
    Pictures(vct::Io& io, int fd, int side, const Limits& limits)
        : io_(io), fd_(fd), side_(side), limits_(limits) {
        clock_.start();
    }
    // Asked between members only: a decode already running is not cut off by the deadline.
    bool exhausted() const {
        return failures_ >= limits_.failedDecodes ||
               std::chrono::milliseconds(clock_.elapsed()) >= limits_.deadline;
    }
    // The member's picture, null when it does not decode.
    QImage of(const vct::DirEntry& entry) {
        // Null results are kept too, so a damaged range shared by many members is tried once and
        // counts as one failure.
        const std::pair<std::int32_t, std::int32_t> range{entry.offset, entry.size};
        const auto known = decoded_.find(range);
        if (known != decoded_.end()) return known->second;
        ++attempts_;
        QImage picture = decode(io_, fd_, entry, side_);
        if (picture.isNull()) ++failures_;
        decoded_.emplace(range, picture);
        return picture;
    }
    int attempts() const { return attempts_; }

private:
    vct::Io& io_;
    int fd_;
    int side_;
    const Limits& limits_;
    QElapsedTimer clock_;
    std::map<std::pair<std::int32_t, std::int32_t>, QImage> decoded_;
    int attempts_ = 0, failures_ = 0;
};

std::vector<QImage> firstPictures(Pictures& decoder, vct::Io& io, const vct::ArchiveFile& file,
                                  const vct::Directory& directory) {
    std::vector<QImage> pictures;
    for (const vct::DirEntry& entry : directory.entries) {
        if (decoder.exhausted()) break;
        if (!isPicture(io, file, entry)) continue;
        // Four members on one range fill the grid with four copies from a single decode.
        QImage picture = decoder.of(entry);
        if (!picture.isNull()) pictures.push_back(std::move(picture));
        if (pictures.size() == GridPictures) break;
    }
    return pictures;
}

// Needs at least GridPictures pictures. They come decoded for the whole square, as their number
// was not known then, and are fitted again to a cell.
QImage grid(const std::vector<QImage>& pictures, int size) {
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // An odd size leaves the last row and column transparent: 257 gives cells of 128, covering
    // 256.
    const int cell = size / 2;
    for (int i = 0; i < GridPictures; ++i) {
        const QImage picture = browser::fitted(pictures[i], cell);
        // Column i % 2, row i / 2, centred by half the spare room: with cells of 128, a 128 × 60
        // picture at i = 3 is drawn at (128, 162).
        const QPoint corner((i % 2) * cell + (cell - picture.width()) / 2,
                            (i / 2) * cell + (cell - picture.height()) / 2);
        painter.drawImage(corner, picture);
    }
    return canvas;
}

}  // namespace

Outcome render(const std::string& archive, int size, vct::Io& io, const Limits& limits) {
    vct::ArchiveFile file(io);
    bool recognised = false;
    vct::Directory directory;
    vct::FileError error = file.open(archive);
    // Each step runs only while there is no error, so the first failure is the one described.
    if (!error) error = vct::FileError::system(file.recognise(recognised));
    if (!error && !recognised) return {{}, QStringLiteral("not a VCT archive")};
    if (!error) error = vct::FileError::system(file.readDirectory(directory));
    if (error) return {{}, QString::fromStdString(vct::describe(error))};
    Pictures decoder(io, file.fd(), size, limits);
    const std::vector<QImage> pictures = firstPictures(decoder, io, file, directory);
    if (pictures.empty())
        return {{}, QStringLiteral("no picture that can be shown"), decoder.attempts()};
    // Two or three pictures make no grid: the first is shown alone. At size 1 a cell would have no
    // pixels.
    if (pictures.size() == GridPictures && size >= 2)
        return {grid(pictures, size), {}, decoder.attempts()};
    return {pictures.front(), {}, decoder.attempts()};
}

Output::Output(const std::string& path, const std::string& archive, vct::Io& io)
    : io_(io), path_(path) {
    struct stat st {};
    if (io_.fstatat(AT_FDCWD, path_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            fail(errno);
            return;
        }
        // O_EXCL fails on any link left at the name, dangling or not: it is never followed.
        fd_ = io_.open(path_.c_str(), vct::CreateNewFlags | O_NOFOLLOW, 0666);
        created_ = fd_ >= 0;
    } else if (S_ISREG(st.st_mode)) {
        // Not O_TRUNC: what stands there is only known to be a regular file once it is open.
        fd_ = io_.open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else {
        problem_ = QStringLiteral("not a regular file");
        return;
    }
    if (fd_ < 0) {
        // EEXIST means something took the name since the look above, ELOOP that a link stands
        // there; fail(0) words both as not a regular file.
        fail(errno == EEXIST || errno == ELOOP ? 0 : errno);
        return;
    }
    struct stat input {};
    // Looked at again through the descriptor, since the name may have changed hands before the
    // open.
    if (io_.fstat(fd_, &st) != 0) {
        fail(errno);
    } else if (!S_ISREG(st.st_mode)) {
        fail(0);
    } else if (io_.stat(archive.c_str(), &input) == 0 && input.st_dev == st.st_dev &&
               input.st_ino == st.st_ino) {
        // Device and inode also catch a hard link or another spelling of the archive's path.
        problem_ = QStringLiteral("is the archive itself");
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

// Without a write(), as when no picture was found, a file created here is removed and an older one
// keeps its contents.
Output::~Output() {
    if (fd_ >= 0) (void)io_.close(fd_);
    if (!written_) removeCreated();
}

QString Output::fail(int error) {
    problem_ =
        error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("not a regular file");
    return problem_;
}

// Only the file this run made goes, not one that took its name since.
void Output::removeCreated() {
    struct stat st {};
    if (created_ && io_.fstatat(AT_FDCWD, path_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == device_ && st.st_ino == inode_)
        (void)io_.unlink(path_.c_str());
    created_ = false;
}

QString Output::write(const QByteArray& bytes) {
    if (!problem_.isEmpty()) return problem_;
    // Emptied first, or a shorter picture would leave the old one's tail: 5000 bytes over 8000
    // would keep 3000.
    int error = io_.ftruncate(fd_, 0) != 0 ? errno : 0;
    if (!error)
        error = vct::writeAllAt(io_, fd_, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()), 0);
    if (error) (void)io_.ftruncate(fd_, 0);
    // Set to -1 whatever close says, so that the destructor does not close the number again; the
    // object is good for one write.
    const bool closed = io_.close(std::exchange(fd_, -1)) == 0;
    if (!closed && !error) {
        // Some file systems report a failed write only at close. errno is taken before
        // emptyAgain's own calls can change it.
        error = errno;
        emptyAgain();
    }
    if (error) {
        removeCreated();
        written_ = true;  // nothing of this run's is left to remove
        return fail(error);
    }
    written_ = true;
    return {};
}

// After a failed close the descriptor is gone: the file is opened again by name only to be
// emptied, if it is still the one written.
void Output::emptyAgain() {
    // Without O_CREAT, a name that is gone stays gone.
    const int fd = io_.open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (io_.fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
        (void)io_.ftruncate(fd, 0);
    (void)io_.close(fd);
}

}  // namespace thumbnail
