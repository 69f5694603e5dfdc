/*
 * Sorts member types into four kinds and supplies one plain and one edited icon for each. The
 * constructor takes each plain icon from the icon theme or, where that has none, paints a mark on
 * the style's file icon; it then copies each plain icon with a dot added for the edited set. All
 * painting happens there, so a QApplication must exist first, and a lookup afterwards only indexes
 * an array by the kind's value.
 */
#include "type_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <algorithm>

namespace browser {

namespace {

// QIcon shrinks a larger pixmap but does not enlarge a smaller one, so the last size bounds how
// big these icons can appear; 128 equals ThumbnailView::Side.
constexpr int Sizes[] = {16, 24, 32, 48, 64, 128};

// The style's file icon with a mark of the kind drawn on it, at every size: the styles have no
// icon of a picture or a text, and their sound icon is too small for the thumbnail grid.
QIcon drawn(TypeKind kind) {
    const QIcon file = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    QIcon icon;
    for (const int side : Sizes) {
        QPixmap pixmap = file.pixmap(side, side);
        // A style whose file icon ends at 32 pixels returns 32 for a side of 128, so it is
        // enlarged here.
        if (pixmap.width() < side)
            pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter works in device-independent units; width() would be twice too large on a
        // pixmap with a ratio of 2.
        const QSizeF size = pixmap.deviceIndependentSize();
        const QRectF mark(size.width() * 0.25, size.height() * 0.4, size.width() * 0.5,
                          size.height() * 0.45);
        // The pen grows with the icon but stays at least 1 wide: 1 at side 16, 4 at side 64.
        const qreal pen = std::max(1.0, side / 16.0);
        switch (kind) {
            case TypeKind::Picture: {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0x3D, 0x8E, 0xD0));
                painter.drawRect(mark);
                painter.setBrush(QColor(0x4C, 0xA6, 0x4C));
                const QPointF hill[] = {
                    mark.bottomLeft(), {mark.center().x(), mark.center().y()}, mark.bottomRight()};
                painter.drawPolygon(hill, 3);
                painter.setBrush(QColor(0xF2, 0xC0, 0x30));
                painter.drawEllipse(
                    QPointF(mark.right() - mark.width() / 4, mark.top() + mark.height() / 4),
                    mark.width() / 8, mark.width() / 8);
                break;
            }
            case TypeKind::Sound: {
                painter.setPen(QPen(QColor(0x8E, 0x3D, 0xC0), pen));
                painter.setBrush(QColor(0x8E, 0x3D, 0xC0));
                // At side 48 the mark is 24 wide and r is 4, so the head's centre lies 4 above the
                // mark's bottom and the head just touches it.
                const qreal r = mark.width() / 6;
                const QPointF head(mark.left() + r * 1.5, mark.bottom() - r);
                painter.drawEllipse(head, r * 1.2, r);
                const QPointF stemTop(head.x() + r * 1.1, mark.top());
                painter.drawLine(QPointF(head.x() + r * 1.1, head.y()), stemTop);
                painter.drawLine(stemTop, QPointF(mark.right(), mark.top() + r));
                break;
            }
            case TypeKind::Text:
                painter.setPen(QPen(QColor(0x50, 0x50, 0x50), pen));
                for (int line = 0; line < 4; ++line) {
                    const qreal y = mark.top() + mark.height() * line / 4 + pen;
                    const qreal end = line == 3 ? mark.center().x() : mark.right();
                    painter.drawLine(QPointF(mark.left(), y), QPointF(end, y));
                }
                break;
            case TypeKind::Other:
                break;
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The icon theme's, where it has one.
QIcon themed(const char* name, TypeKind kind) {
    const QIcon fromTheme = QIcon::fromTheme(QLatin1String(name));
    return fromTheme.isNull() ? drawn(kind) : fromTheme;
}

// `base` with a filled dot in the highlight colour at its bottom right, at each size it is drawn.
QIcon marked(const QIcon& base) {
    QIcon icon;
    for (const int side : Sizes) {
        QPixmap pixmap = base.pixmap(side, side);
        // A painter cannot start on a null pixmap; an empty one still lets the dot show.
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE0, 0x8A, 0x00));
        const qreal dot = side * 0.4;
        const QSizeF size = pixmap.deviceIndependentSize();
        painter.drawEllipse(QRectF(size.width() - dot, size.height() - dot, dot, dot));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// There is no default case, so a compiler can warn when MemberType gains a value that is not
// sorted here.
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

// The order of the four icons must follow the enumerators of TypeKind, because of() uses the
// kind's value as the index.
TypeIcons::TypeIcons()
    : plain_{themed("image-x-generic", TypeKind::Picture),
             themed("audio-x-generic", TypeKind::Sound), themed("text-x-generic", TypeKind::Text),
             themed("application-octet-stream", TypeKind::Other)} {
    for (std::size_t k = 0; k < Kinds; ++k) edited_[k] = marked(plain_[k]);
}

// The reference points into this object and is valid only as long as it lives.
const QIcon& TypeIcons::of(TypeKind kind, bool edited) const {
    const auto k = static_cast<std::size_t>(kind);
    return edited ? edited_[k] : plain_[k];
}

}  // namespace browser
