#include "translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <array>

// Outside any namespace, as Qt asks: the translations are linked in from a static library.
static void loadTranslationResources() {
    Q_INIT_RESOURCE(translations);
}

// The window's and browser's texts (quillmere_*.qm) and the core's (vct_*.qm, converted from the
// catalogue the command line is built with).
void loadTranslation() {
    static std::array<QTranslator*, 2> translators{};
    static QString loadedFor;
    const QLocale locale;
    if (translators[0] && loadedFor == locale.name()) return;
    if (!translators[0]) {
        loadTranslationResources();
        for (QTranslator*& t : translators) t = new QTranslator(QCoreApplication::instance());
    }
    loadedFor = locale.name();
    const std::array<QString, 2> names{QStringLiteral("quillmere"), QStringLiteral("vct")};
    for (std::size_t i = 0; i < translators.size(); ++i) {
        QCoreApplication::removeTranslator(translators[i]);
        if (translators[i]->load(locale, names[i], QStringLiteral("_"), QStringLiteral(":/i18n")))
            QCoreApplication::installTranslator(translators[i]);
    }
}
