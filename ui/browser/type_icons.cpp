#include "type_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace browser {

namespace {

QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// `base` with a filled dot in the highlight colour at its bottom right, at each size it is drawn.
QIcon marked(const QIcon& base) {
    QIcon icon;
    for (const int side : {16, 24, 32, 48}) {
        QPixmap pixmap = base.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE0, 0x8A, 0x00));
        const qreal dot = side * 0.5;
        const QSizeF size = pixmap.deviceIndependentSize();
        painter.drawEllipse(QRectF(size.width() - dot, size.height() - dot, dot, dot));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

TypeKind kindOf(MemberType type) {
    switch (type) {
        case MemberType::Bmp:
        case MemberType::Png:
        case MemberType::Jpeg:
            return TypeKind::Picture;
        case MemberType::Wav:
        case MemberType::Ogg:
            return TypeKind::Sound;
        case MemberType::Text:
            return TypeKind::Text;
        case MemberType::Other:
            break;
    }
    return TypeKind::Other;
}

TypeIcons::TypeIcons()
    : plain_{themed("image-x-generic", QStyle::SP_DesktopIcon),
             themed("audio-x-generic", QStyle::SP_MediaVolume),
             themed("text-x-generic", QStyle::SP_FileDialogContentsView),
             themed("application-octet-stream", QStyle::SP_FileIcon)} {
    for (std::size_t k = 0; k < Kinds; ++k) edited_[k] = marked(plain_[k]);
}

const QIcon& TypeIcons::of(TypeKind kind, bool edited) const {
    const auto k = static_cast<std::size_t>(kind);
    return edited ? edited_[k] : plain_[k];
}

}  // namespace browser
