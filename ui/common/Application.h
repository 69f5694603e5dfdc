// The application object: shows exceptions that escape an event handler and lets the loop go on.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>
#include <exception>

class QTranslator;

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's name, organization and version, for the application object and the
// command line. Its settings live in $XDG_CONFIG_HOME/quillmere/.
void describeApplication();

// Copies the settings a version without an organization kept under "Unknown Organization" in
// `configHome` to where they live now, once: only while there are none there yet. True when
// something was carried over.
bool carryOverOldSettings(const QString& configHome);

// Qt's own texts (the file dialog's labels and buttons) in the language of `locale`, from Qt's
// installed translations; the program's own texts stay as they are. Null when there are none.
QTranslator* installQtTranslations(const QLocale& locale);

// The program file's name up to its first dot, capitalised: "quillmere" gives "Quillmere".
QString applicationTitle(const QString& programFile);

// The standard exception box: the message, OK and the stop icon, titled with the application title.
void showException(const std::exception& error);
