// How gtest prints Qt values in a failure: as text, not as the bytes of the object.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << " x " << s.height();
}

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QImage& i, std::ostream* os) {
    *os << "image " << i.width() << " x " << i.height() << " at " << i.devicePixelRatio() << "x";
}

inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}
