// What both forms need: their font, and the pictures linked in from the static library.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

// The font the forms are designed in, asked for by name.
extern const QString DesignedFamily;

// The designed font, or a font made to its metrics, with the platform's CJK UI font behind them.
QFont windowFont(int pixelSize);

// The heart on its tile in every size the desktop asks for (16, 32, 48, 256, and 32 at 2x), so
// title bars, task switchers and the About box draw it without scaling a 32-pixel image.
QIcon applicationIcon();

// The linker drops an unreferenced resource object from a static library; this references it.
void loadFormResources();
