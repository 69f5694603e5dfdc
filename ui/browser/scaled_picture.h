// A picture decoded no larger than a square, for thumbnails.
#pragma once

#include <QIODevice>
#include <QImage>

#include "member_type.h"

namespace browser {

// The types whose members are decoded as pictures.
bool isPicture(MemberType type);

// The picture `device` holds, fitted into a square of `side` and never enlarged, as premultiplied
// ARGB; null when it does not decode. `device` is opened already.
QImage scaledPicture(QIODevice& device, int side);

// `picture` fitted into a square of `side`, never enlarged.
QImage fitted(const QImage& picture, int side);

}  // namespace browser
