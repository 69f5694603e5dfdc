#include "scaled_picture.h"

#include <QImageReader>

namespace browser {

namespace {

constexpr int JpegScaledQuality = 49;

// The largest size that fits a square of `side`, never enlarged.
QSize fittedSize(const QSize& size, int side) {
    if (size.width() <= side && size.height() <= side) return size;
    return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1});
}

}  // namespace

bool isPicture(MemberType type) {
    return type == MemberType::Bmp || type == MemberType::Png || type == MemberType::Jpeg;
}

QImage fitted(const QImage& picture, int side) {
    if (picture.width() <= side && picture.height() <= side) return picture;
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The reader's own limit stays: what the browser would refuse to show is not shown here either.
// Where the format can, the reader decodes at the shown size (JPEG while decoding); otherwise the
// full picture lives only until it is scaled. A picture with a colour table is scaled as ARGB by
// us: smooth scaling keeps a one-bit picture one bit and turns it black, and the reader's own
// scaling of one turns it white.
QImage scaledPicture(QIODevice& device, int side) {
    QImageReader reader(&device);
    const QSize full = reader.size();
    const QImage::Format format = reader.imageFormat();
    const bool coloured = format != QImage::Format_Invalid && format != QImage::Format_Mono &&
                          format != QImage::Format_MonoLSB && format != QImage::Format_Indexed8;
    if (full.isValid() && coloured && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const QSize shown = fittedSize(full, side);
        if (shown != full) {
            reader.setScaledSize(shown);
            // Below this quality Qt's JPEG reader lets the decoder scale, so the full picture
            // is never held.
            if (reader.format() == "jpeg") reader.setQuality(JpegScaledQuality);
        }
    }
    QImage picture = reader.read();
    if (picture.colorCount() > 0 || picture.depth() < 8)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    picture = fitted(picture, side);
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

}  // namespace browser
