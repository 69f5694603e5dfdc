// What both forms need: their font, and the pictures linked in from the static library.
#pragma once

#include <QFont>

// Asked for by name, with the platform's CJK UI font behind it.
QFont windowFont(int pixelSize);

// The linker drops an unreferenced resource object from a static library; this references it.
void loadFormResources();
