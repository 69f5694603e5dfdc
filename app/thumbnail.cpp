/*
 * Turns an archive into one small image without unpacking it. render() opens the archive, reads
 * its directory and hands both to firstPictures(), which walks the entries in directory order:
 * isPicture() sniffs the leading bytes, decode() runs Qt's reader over a MemberRange. The decoded
 * images then go through fitted(), alone or cell by cell in grid(). Reads share the archive's one
 * descriptor at explicit offsets, so it must stay open until decoding ends.
 */
#include "thumbnail.h"

#include <QIODevice>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "browser/member_type.h"
#include "vct/archive_file.h"

namespace thumbnail {

namespace {

// A member's bytes as a device that reads through the core only what is asked of it.
class MemberRange : public QIODevice {
public:
    MemberRange(vct::Io& io, int fd, const vct::DirEntry& entry)
        : io_(io), fd_(fd), offset_(entry.offset), size_(entry.size) {}
    qint64 size() const override { return size_; }
    bool isSequential() const override { return false; }

protected:
    // Clamped to the member's end, so a decoder cannot run on into the bytes of the next one: at
    // pos() 90 of a 100-byte member, a request for 64 gets 10.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, size_ - pos());
        if (count <= 0) return 0;
        std::size_t got = 0;
        if (vct::readFully(io_, fd_, data, static_cast<std::size_t>(count), offset_ + pos(), got))
            return -1;
        return static_cast<qint64>(got);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Borrowed, as is the descriptor: the device closes neither.
    vct::Io& io_;
    int fd_;
    qint64 offset_;
    qint64 size_;
};

bool isPicture(vct::Io& io, const vct::ArchiveFile& file, const vct::DirEntry& entry) {
    // Checked before any read, since MemberRange takes the offset and size as they are.
    if (entry.size <= 0 || !vct::fits(file.size(), entry.offset, entry.size)) return false;
    QByteArray leading(std::min<qsizetype>(entry.size, browser::SniffLength), Qt::Uninitialized);
    std::size_t got = 0;
    if (vct::readFully(io, file.fd(), leading.data(), leading.size(), entry.offset, got))
        return false;
    // The buffer starts uninitialized, so what a short read left unfilled must not be sniffed.
    leading.truncate(static_cast<qsizetype>(got));
    using browser::MemberType;
    const MemberType type = browser::sniffType(leading, entry.size);
    return type == MemberType::Bmp || type == MemberType::Png || type == MemberType::Jpeg;
}

// The reader's own limit stays: what the browser would refuse to show is not shown here either.
// Scaled as ARGB: smooth scaling keeps a one-bit picture one bit, and turns it black.
QImage decode(vct::Io& io, int fd, const vct::DirEntry& entry) {
    MemberRange device(io, fd, entry);
    // Unbuffered, or QIODevice would read ahead of what the decoder asks for.
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    QImageReader reader(&device);
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<QImage> firstPictures(vct::Io& io, const vct::ArchiveFile& file,
                                  const vct::Directory& directory) {
    std::vector<QImage> pictures;
    for (const vct::DirEntry& entry : directory.entries) {
        if (!isPicture(io, file, entry)) continue;
        QImage picture = decode(io, file.fd(), entry);
        if (!picture.isNull()) pictures.push_back(std::move(picture));
        if (pictures.size() == GridPictures) break;
    }
    return pictures;
}

QImage fitted(const QImage& picture, int side) {
    if (picture.width() <= side && picture.height() <= side) return picture;
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Needs at least GridPictures pictures. With size 256 a cell is 128: a 640 × 480 picture shrinks
// to 128 × 96 and, as the third, lands at (0, 144). An odd size leaves its last row and column
// transparent.
QImage grid(const std::vector<QImage>& pictures, int size) {
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const int cell = size / 2;
    for (int i = 0; i < GridPictures; ++i) {
        const QImage picture = fitted(pictures[i], cell);
        const QPoint corner((i % 2) * cell + (cell - picture.width()) / 2,
                            (i / 2) * cell + (cell - picture.height()) / 2);
        painter.drawImage(corner, picture);
    }
    return canvas;
}

}  // namespace

Outcome render(const std::string& archive, int size, vct::Io& io) {
    vct::ArchiveFile file(io);
    bool recognised = false;
    vct::Directory directory;
    vct::FileError error = file.open(archive);
    // Each step runs only if the one before left no error, so `recognised` counts only without
    // one.
    if (!error) error = vct::FileError::system(file.recognise(recognised));
    if (!error && !recognised) return {{}, QStringLiteral("not a VCT archive")};
    if (!error) error = vct::FileError::system(file.readDirectory(directory));
    if (error) return {{}, QString::fromStdString(vct::describe(error))};
    const std::vector<QImage> pictures = firstPictures(io, file, directory);
    if (pictures.empty()) return {{}, QStringLiteral("no picture that can be shown")};
    // At size 1 a cell would be 0 pixels wide, so the first picture is shown alone.
    if (pictures.size() == GridPictures && size >= 2) return {grid(pictures, size), {}};
    return {fitted(pictures.front(), size), {}};
}

}  // namespace thumbnail
