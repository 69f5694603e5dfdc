/*
 * Builds the forms' font and registers their linked-in pictures.
 */
#include "forms.h"

#include <QStringList>

QFont windowFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

void loadFormResources() {
    // The static's initializer runs on the first call only.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(quillmere);
        return true;
    }();
    (void)loaded;
}
