// The applications the desktop has registered for a type of file, and starting one on a file. No
// shell is ever involved: a program gets its arguments as a vector.
#pragma once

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
    QString exec;  // the command line, as shown
    QString icon;
    QString workingDirectory;  // Path=
    bool terminal = false;
    bool listed = true;  // NoDisplay is not set: it may be offered in a list
};

// The applications as the desktop registers them, through GIO: desktop entries,
// mimeapps.list files and mimeinfo.cache, localised names, OnlyShowIn and NotShowIn. GIO reads
// the XDG variables once a process.
class ApplicationIndex {
public:
    // The applications for files of `mimeType` that may be offered, the default one first, then
    // those for its parent types (text/plain for a C source).
    QList<Application> forType(const QString& mimeType) const;
    // What opens such a file by default; nothing when no application is registered for it or
    // its parents.
    std::optional<Application> defaultFor(const QString& mimeType) const;
    // Makes `applicationId` what opens files of `mimeType` from now on, in the user's own
    // mimeapps.list as every desktop reads it; why not, when it cannot.
    QString setDefault(const QString& applicationId, const QString& mimeType) const;
};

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
