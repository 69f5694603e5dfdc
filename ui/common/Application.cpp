/*
 * Gives the program its identity, its translated texts and a last-resort error box. Constructing a
 * TApplication sets the names first, then loads Qt's translations and after them the program's
 * own. Events then pass through notify, which turns an escaping std::exception into a box.
 * carryOverOldSettings builds its paths from the same names, so describeApplication must have run
 * before it.
 */
#include "Application.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QTranslator>
#include <memory>

#include "quillmere_version.h"
#include "translations.h"

void describeApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
}

bool carryOverOldSettings(const QString& configHome) {
    const QString file = QCoreApplication::applicationName() + QStringLiteral(".conf");
    const QString now = configHome + QLatin1Char('/') + QCoreApplication::organizationName() +
                        QLatin1Char('/') + file;
    // Where Qt keeps an application's settings when it names no organization.
    const QString before = configHome + QStringLiteral("/Unknown Organization/") + file;
    // An existing new file wins, even an empty one, so old values never overwrite newer ones.
    if (QFileInfo::exists(now) || !QFileInfo::exists(before)) return false;
    const QSettings old(before, QSettings::IniFormat);
    QSettings fresh(now, QSettings::IniFormat);
    const QStringList keys = old.allKeys();
    for (const QString& key : keys) fresh.setValue(key, old.value(key));
    // Written out here, not in the destructor, so that status() below can report a failed write.
    fresh.sync();
    return fresh.status() == QSettings::NoError && !keys.isEmpty();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    describeApplication();
    installQtTranslations(QLocale());
    loadTranslation();
}

QTranslator* installQtTranslations(const QLocale& locale) {
    // The unique_ptr deletes the translator when loading fails; once released, it belongs to its
    // parent, the application.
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
    // Without a dot indexOf gives -1, and left(-1) keeps the whole name. ".conf" gives an empty
    // title, hence the check before title[0].
    QString title = name.left(name.indexOf(QLatin1Char('.'))).toLower();
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title;
}

void showException(const std::exception& error) {
    QMessageBox::critical(nullptr, applicationTitle(QCoreApplication::applicationFilePath()),
                          QString::fromUtf8(error.what()), QMessageBox::Ok);
}
