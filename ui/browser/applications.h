// The applications the desktop has registered for a type of file, read from the desktop entries
// and mimeapps.list files of the freedesktop.org directories, and starting one on a file. No
// shell is ever involved: a program gets its arguments as a vector.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTemporaryFile;
class QUrl;

namespace browser {

struct Application {
    QString id;    // the desktop file id, "org.example.Viewer.desktop"
    QString name;  // in the user's language where the entry has it
    QString exec;
    QString icon;
    QString workingDirectory;  // Path=
    bool terminal = false;
    bool listed = true;  // NoDisplay is not set: it may be offered in a list
};

// Where desktop entries and mimeapps.list files are looked for, the most important first.
struct XdgDirs {
    QStringList data;      // XDG_DATA_HOME, then XDG_DATA_DIRS
    QStringList config;    // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS
    QStringList desktops;  // XDG_CURRENT_DESKTOP, lowercased
    static XdgDirs fromEnvironment();
};

// A snapshot of the registered applications, read when made.
class ApplicationIndex {
public:
    explicit ApplicationIndex(const XdgDirs& dirs = XdgDirs::fromEnvironment());

    // The applications for files of `mimeType` that may be offered, the default one first, then
    // those for its parent types (text/plain for a C source).
    QList<Application> forType(const QString& mimeType) const;
    // What opens such a file by default: the one mimeapps.list names, else the first that
    // declares the type; nothing when no application is registered for it or its parents.
    std::optional<Application> defaultFor(const QString& mimeType) const;

private:
    struct Associations {
        QStringList defaults, added, removed;
    };
    void readEntries(const QString& applicationsDir);
    void readMimeApps(const QString& file);
    QStringList candidates(const QString& mimeType) const;  // ids, in order of preference
    std::optional<Application> installed(const QString& id) const;

    QList<Application> entries_;                 // in the order found
    QHash<QString, qsizetype> byId_;             // index into entries_; -1 for a hidden one
    QHash<QString, QStringList> declaring_;      // type → ids whose entry lists it
    QList<QHash<QString, Associations>> lists_;  // per mimeapps.list, most important first
};

// The arguments that start `exec` (a desktop entry's Exec line) on `file`: %f %F %u %U become
// the file as one argument, %% a percent sign, any other field code is dropped, and the file is
// appended when the line has no code for it. Nothing when the line is malformed or empty.
std::optional<QStringList> execArguments(const QString& exec, const QString& file);
// A typed command line split into arguments as a shell splits it (quotes of both kinds,
// backslashes) but never expanded, with `file` appended as the last one; nothing when it names no
// program or a quote is left open.
std::optional<QStringList> commandArguments(const QString& command, const QString& file);

// How starting a program went: no failure when it started, else why not.
struct Started {
    QString failure;
    QString program;                         // as named
    qint64 pid = 0;                          // of the program started
    std::shared_ptr<QTemporaryFile> errors;  // what it writes on its error output, for a while
    explicit operator bool() const { return failure.isEmpty(); }
};

// How long a started program is watched for ending at once.
constexpr int StartWatchMs = 2000;
// Calls `endedAtOnce` with what the program said on its error output when the program `started`
// ends within StartWatchMs and said something there: it did not really open the file (a bad
// option, no display, a library missing). One that ends in silence handed the file on to a
// running instance. Nothing is called once `context` is gone.
void watchStart(const Started& started, QObject* context,
                std::function<void(const QString& said)> endedAtOnce);
// Starts `arguments` (the program first) detached from us, in `workingDirectory` when given.
Started startProgram(QStringList arguments, const QString& workingDirectory = {});
// Starts `application` on `file`, in a terminal when its entry asks for one.
Started startApplication(const Application& application, const QString& file);
// Starts a typed command with `file` as its last argument.
Started startCommand(const QString& command, const QString& file);

// Starts `application` on `file`, or the typed `command` when there is none.
Started startChosen(const QString& file, const std::optional<Application>& application,
                    const QString& command);

struct Handed {
    enum class Outcome { Opened, NoApplication, Failed };
    Outcome outcome = Outcome::Opened;
    QString failure;  // for Failed
};
using DesktopOpener = std::function<bool(const QUrl&)>;
// Opens `file` of `mimeType` with what the desktop opens such files with: through `desktop`,
// the desktop's own opener, or, when that cannot be started, by starting the registered default
// application ourselves. Without a registered application nothing is started: a desktop's
// opener would fail later, where nobody sees why.
Handed openByDefault(const QString& file, const QString& mimeType, const ApplicationIndex& index,
                     const DesktopOpener& desktop);
// The same over the applications registered now, saying when there is none.
Started startDefault(const QString& file, const QString& mimeType, const DesktopOpener& desktop);

}  // namespace browser
