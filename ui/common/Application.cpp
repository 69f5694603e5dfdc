#include "Application.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

#include "quillmere_version.h"
#include "translations.h"

void describeApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    describeApplication();
    installQtTranslations(QLocale());
    loadTranslation();
}

QTranslator* installQtTranslations(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
        return false;
    }
}

QString applicationTitle(const QString& programFile) {
    const QString name = QFileInfo(programFile).fileName();
    QString title = name.left(name.indexOf(QLatin1Char('.'))).toLower();
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title;
}

void showException(const std::exception& error) {
    QMessageBox::critical(nullptr, applicationTitle(QCoreApplication::applicationFilePath()),
                          QString::fromUtf8(error.what()), QMessageBox::Ok);
}
