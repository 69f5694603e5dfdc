// An archive's thumbnail for file managers: its first picture, or its first four in a grid. Needs
// no display.
#pragma once

#include <QImage>
#include <QString>
#include <string>

#include "vct/io.h"

namespace thumbnail {

// Four pictures or more are shown two by two.
constexpr int GridPictures = 4;
constexpr int MaxSize = 4096;

struct Outcome {
    QImage image;     // null when there is nothing to show
    QString problem;  // then why: the archive cannot be read, or holds no picture to show
};

// The first picture member that decodes, scaled down to fit a square of `size` pixels (never
// enlarged); with four or more, the first four side by side in a 2 × 2 grid of that square.
// Pictures that Qt's image reader refuses (damaged, or beyond its allocation limit, as in the
// browser's preview) are passed over. Reads the header, the directory, the first bytes of the
// members up to the last picture shown, and of each picture only what its reader asks for.
Outcome render(const std::string& archive, int size, vct::Io& io = vct::Io::system());

}  // namespace thumbnail
