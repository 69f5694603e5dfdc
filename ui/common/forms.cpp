#include "forms.h"

#include <QStringList>

const QString DesignedFamily = QStringLiteral("ＭＳ Ｐゴシック");

QFont windowFont(int pixelSize) {
    // Debian's IPAPGothic is drawn to the designed font's metrics, so the forms keep their
    // proportions where it is installed. Substitutes, not more families: Qt tries every family
    // asked for before any substitute, and a fontconfig alias never reaches a family it names.
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            DesignedFamily, {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
        return true;
    }();
    (void)substituted;
    QFont font;
    font.setFamilies({DesignedFamily});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

QIcon applicationIcon() {
    loadFormResources();
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/quillmere-%1.png").arg(size), QSize(size, size));
    // The 32-pixel drawing at 2x, as a size of its own: among sizes Qt picks the nearest, where a
    // 2x image of 32 would lose to the 256-pixel one scaled down.
    icon.addFile(QStringLiteral(":/icons/quillmere-32@2x.png"), QSize(64, 64));
    return icon;
}

void loadFormResources() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(quillmere);
        return true;
    }();
    (void)loaded;
}
