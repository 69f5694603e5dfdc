#include "applications.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace browser {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("browser", text);
}

QStringList dirsFrom(const char* homeVariable, const QString& homeDefault, const char* listVariable,
                     const QString& listDefault) {
    QString home = qEnvironmentVariable(homeVariable);
    if (!QDir::isAbsolutePath(home)) home = homeDefault;
    QStringList dirs{home};
    QString list = qEnvironmentVariable(listVariable);
    if (list.isEmpty()) list = listDefault;
    // Relative entries are to be ignored, and an entry twice is read once.
    for (const QString& dir : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir) && !dirs.contains(dir)) dirs << dir;
    return dirs;
}

// The general escapes of a desktop entry's values.
QString unescaped(QStringView value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
            case 's':
                out += QLatin1Char(' ');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            default:  // kept for the rules of the key itself
                out += QLatin1Char('\\');
                out += value[i];
        }
    }
    return out;
}

// A list value: items end at an unescaped ';'.
QStringList listValue(QStringView value) {
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() &&
            value[i + 1] == QLatin1Char(';')) {
            item += QLatin1Char(';');
            ++i;
        } else if (value[i] == QLatin1Char(';')) {
            items << unescaped(item).trimmed();
            item.clear();
        } else {
            item += value[i];
        }
    }
    items << unescaped(item).trimmed();
    items.removeAll(QString());
    return items;
}

// The keys of one group of an ini-like file, with their raw values. Files are small; a larger
// one is not a desktop entry anyone wrote.
QHash<QString, QString> groupOf(const QString& path, const QString& wanted) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (file.size() > 1 << 20 || !file.open(QIODevice::ReadOnly)) return keys;
    bool inside = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inside = line == QLatin1Char('[') + wanted + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0 && !keys.contains(line.left(eq).trimmed()))
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// Name[ja_JP], then Name[ja], then Name.
QString localised(const QHash<QString, QString>& keys, const QString& key) {
    const QString locale = QLocale().name();
    for (const QString& suffix : {locale, locale.section(QLatin1Char('_'), 0, 0)}) {
        const auto it = keys.find(key + QLatin1Char('[') + suffix + QLatin1Char(']'));
        if (it != keys.end()) return unescaped(*it);
    }
    return unescaped(keys.value(key));
}

bool programExists(const QString& program) {
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

QString canonicalType(const QMimeDatabase& db, const QString& name) {
    const QMimeType type = db.mimeTypeForName(name);
    return type.isValid() ? type.name() : name;
}

}  // namespace

XdgDirs XdgDirs::fromEnvironment() {
    const QString home = QDir::homePath();
    XdgDirs dirs;
    dirs.data = dirsFrom("XDG_DATA_HOME", home + QStringLiteral("/.local/share"), "XDG_DATA_DIRS",
                         QStringLiteral("/usr/local/share:/usr/share"));
    dirs.config = dirsFrom("XDG_CONFIG_HOME", home + QStringLiteral("/.config"), "XDG_CONFIG_DIRS",
                           QStringLiteral("/etc/xdg"));
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs.desktops << desktop.toLower();
    return dirs;
}

ApplicationIndex::ApplicationIndex(const XdgDirs& dirs) {
    // mimeapps.list files in the order desktops read them: the desktop's own before the
    // common one, configuration before data.
    QStringList lists;
    for (const QString& dir : dirs.config) {
        for (const QString& desktop : dirs.desktops)
            lists << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        lists << dir + QStringLiteral("/mimeapps.list");
    }
    for (const QString& dir : dirs.data) {
        for (const QString& desktop : dirs.desktops)
            lists << dir + QStringLiteral("/applications/") + desktop +
                         QStringLiteral("-mimeapps.list");
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    }
    for (const QString& list : lists)
        if (QFileInfo(list).isFile()) readMimeApps(list);
    for (const QString& dir : dirs.data) readEntries(dir + QStringLiteral("/applications"));
}

void ApplicationIndex::readEntries(const QString& applicationsDir) {
    QStringList files;
    QDirIterator it(applicationsDir, {QStringLiteral("*.desktop")}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) files << it.next();
    std::sort(files.begin(), files.end());
    const QMimeDatabase db;
    const QDir base(applicationsDir);
    for (const QString& path : files) {
        const QString id = base.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
        // An entry in a more important directory hides those of the same id after it.
        if (byId_.contains(id)) continue;
        const QHash<QString, QString> keys = groupOf(path, QStringLiteral("Desktop Entry"));
        const auto flag = [&](const char* key) {
            return keys.value(QLatin1String(key)) == QLatin1String("true");
        };
        const QString tryExec = unescaped(keys.value(QStringLiteral("TryExec")));
        Application app{id,
                        localised(keys, QStringLiteral("Name")),
                        unescaped(keys.value(QStringLiteral("Exec"))),
                        localised(keys, QStringLiteral("Icon")),
                        unescaped(keys.value(QStringLiteral("Path"))),
                        flag("Terminal"),
                        !flag("NoDisplay")};
        if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || flag("Hidden") ||
            app.exec.isEmpty() || app.name.isEmpty() ||
            (!tryExec.isEmpty() && !programExists(tryExec))) {
            byId_.insert(id, -1);
            continue;
        }
        byId_.insert(id, entries_.size());
        entries_ << app;
        for (const QString& type : listValue(keys.value(QStringLiteral("MimeType"))))
            declaring_[canonicalType(db, type)] << id;
    }
}

void ApplicationIndex::readMimeApps(const QString& file) {
    const QMimeDatabase db;
    QHash<QString, Associations> list;
    const auto read = [&](const char* group, QStringList Associations::*field) {
        const QHash<QString, QString> keys = groupOf(file, QString::fromLatin1(group));
        for (auto it = keys.begin(); it != keys.end(); ++it)
            list[canonicalType(db, it.key())].*field << listValue(*it);
    };
    read("Default Applications", &Associations::defaults);
    read("Added Associations", &Associations::added);
    read("Removed Associations", &Associations::removed);
    lists_ << list;
}

std::optional<Application> ApplicationIndex::installed(const QString& id) const {
    const qsizetype at = byId_.value(id, -1);
    if (at < 0) return std::nullopt;
    return entries_[at];
}

QStringList ApplicationIndex::candidates(const QString& type) const {
    QStringList ids;
    QSet<QString> removed;
    // A file's removals hold for the files after it and for the entries themselves.
    for (const auto& list : lists_) {
        const Associations a = list.value(type);
        for (const QString& id : a.added)
            if (!removed.contains(id) && !ids.contains(id)) ids << id;
        for (const QString& id : a.removed) removed.insert(id);
    }
    for (const QString& id : declaring_.value(type))
        if (!removed.contains(id) && !ids.contains(id)) ids << id;
    return ids;
}

namespace {

QStringList typeAndParents(const QString& mimeType) {
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeType);
    QStringList types{type.isValid() ? type.name() : mimeType};
    if (type.isValid()) types << type.allAncestors();
    return types;
}

}  // namespace

std::optional<Application> ApplicationIndex::defaultFor(const QString& mimeType) const {
    for (const QString& type : typeAndParents(mimeType)) {
        for (const auto& list : lists_)
            for (const QString& id : list.value(type).defaults)
                if (auto app = installed(id)) return app;
        for (const QString& id : candidates(type))
            if (auto app = installed(id)) return app;
    }
    return std::nullopt;
}

QList<Application> ApplicationIndex::forType(const QString& mimeType) const {
    QList<Application> apps;
    QSet<QString> seen;
    const auto offer = [&](const std::optional<Application>& app) {
        if (app && app->listed && !seen.contains(app->id)) {
            seen.insert(app->id);
            apps << *app;
        }
    };
    offer(defaultFor(mimeType));
    for (const QString& type : typeAndParents(mimeType))
        for (const QString& id : candidates(type)) offer(installed(id));
    return apps;
}

std::optional<QStringList> execArguments(const QString& exec, const QString& file) {
    QStringList args;
    QString arg;
    bool inArg = false, quoted = false, fileGiven = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        const bool last = i + 1 == exec.size();
        if (quoted) {
            // Field codes are not allowed inside quotes: a '%' there is taken as it stands, so a
            // file name never becomes part of a string some program parses again.
            if (c == QLatin1Char('"'))
                quoted = false;
            else
                arg += c == QLatin1Char('\\') && !last ? exec[++i] : c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg) args << std::exchange(arg, {});
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = inArg = true;
        } else if (c == QLatin1Char('%')) {
            if (last) return std::nullopt;
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                arg += code;
                inArg = true;
            } else if (QStringLiteral("fFuU").contains(code)) {
                arg += file;
                inArg = fileGiven = true;
            }  // the others (%i %c %k and the deprecated ones) are dropped
        } else {
            arg += c == QLatin1Char('\\') && !last ? exec[++i] : c;
            inArg = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArg) args << arg;
    if (args.isEmpty() || args.front().isEmpty()) return std::nullopt;
    if (!fileGiven) args << file;
    return args;
}

namespace {

// Split as a shell splits words, but nothing is expanded or run: $VAR, globs, ";" and "|" stay in
// the arguments as typed. `badQuoting` tells a quote left open from a line of no words.
std::optional<QStringList> splitCommand(const QString& command, const QString& file,
                                        bool& badQuoting) {
    int count = 0;
    char** argv = nullptr;
    GError* error = nullptr;
    badQuoting = false;
    if (!g_shell_parse_argv(command.toUtf8().constData(), &count, &argv, &error)) {
        badQuoting = g_error_matches(error, G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING);
        g_error_free(error);
        return std::nullopt;
    }
    QStringList args;
    for (int i = 0; i < count; ++i) args << QString::fromUtf8(argv[i]);
    g_strfreev(argv);
    if (args.isEmpty() || args.front().isEmpty()) return std::nullopt;
    return args << file;
}

}  // namespace

std::optional<QStringList> commandArguments(const QString& command, const QString& file) {
    bool badQuoting = false;
    return splitCommand(command, file, badQuoting);
}

Started startProgram(QStringList arguments, const QString& workingDirectory) {
    if (arguments.isEmpty()) return {tr("No program is named.")};
    const QString program = arguments.takeFirst();
    const QString found =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty() || !programExists(found))
        return {tr("There is no program %1.").arg(program)};
    QProcess process;
    process.setProgram(found);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its first words on its error output, kept only while it is watched: the file is unlinked
    // then, and what it writes later is not ours to keep.
    auto errors = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                   QStringLiteral("/quillmere-start-XXXXXX"));
    if (errors->open())
        process.setStandardErrorFile(errors->fileName());
    else
        errors.reset();
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return {tr("%1 cannot be started: %2").arg(program, process.errorString())};
    return {{}, program, pid, std::move(errors)};
}

namespace {

// The last few lines of what a program wrote on its error output, trimmed.
QString lastWords(QTemporaryFile& errors) {
    constexpr qint64 Most = 4096;
    const qint64 size = errors.size();
    if (!errors.seek(std::max<qint64>(0, size - Most))) return {};
    QStringList lines = QString::fromUtf8(errors.read(Most)).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.mid(std::max<qsizetype>(0, lines.size() - 5)).join(QLatin1Char('\n')).trimmed();
}

// A process's descriptor that becomes readable when it ends, watched until then or a deadline.
class StartWatch : public QObject {
public:
    StartWatch(int pidFd, const Started& started, QObject* context,
               std::function<void(const QString&)> ended)
        : QObject(context),
          pidFd_(pidFd),
          errors_(started.errors),
          ended_(std::move(ended)),
          notifier_(pidFd, QSocketNotifier::Read, this) {
        // Off before `ended` is called: it may show a box, and the descriptor stays readable.
        connect(&notifier_, &QSocketNotifier::activated, this, [this] {
            notifier_.setEnabled(false);
            deleteLater();
            const QString said = lastWords(*errors_);
            if (!said.isEmpty()) ended_(said);
        });
        QTimer::singleShot(StartWatchMs, this, [this] {
            notifier_.setEnabled(false);
            deleteLater();
        });
    }
    ~StartWatch() override { ::close(pidFd_); }

private:
    int pidFd_;
    std::shared_ptr<QTemporaryFile> errors_;
    std::function<void(const QString&)> ended_;
    QSocketNotifier notifier_;
};

}  // namespace

void watchStart(const Started& started, QObject* context,
                std::function<void(const QString& said)> endedAtOnce) {
    if (!started || started.pid <= 0 || !started.errors) return;
    const int pidFd = int(::syscall(SYS_pidfd_open, pid_t(started.pid), 0));
    if (pidFd >= 0) {
        new StartWatch(pidFd, started, context, std::move(endedAtOnce));
        return;
    }
    // Already ended and gone.
    if (errno != ESRCH) return;
    const QString said = lastWords(*started.errors);
    if (!said.isEmpty()) endedAtOnce(said);
}

Started startApplication(const Application& application, const QString& file) {
    std::optional<QStringList> args = execArguments(application.exec, file);
    if (!args)
        return {tr("The desktop entry %1 has an Exec line that cannot be read: %2")
                    .arg(application.id, application.exec)};
    if (application.terminal) {
        const QStringList terminals{QStringLiteral("x-terminal-emulator"), QStringLiteral("xterm")};
        const auto found = std::find_if(terminals.begin(), terminals.end(), programExists);
        if (found == terminals.end())
            return {tr("%1 runs in a terminal, and no terminal program is installed.")
                        .arg(application.name)};
        *args = QStringList{*found, QStringLiteral("-e")} + *args;
    }
    return startProgram(*args, application.workingDirectory);
}

Started startCommand(const QString& command, const QString& file) {
    bool badQuoting = false;
    const std::optional<QStringList> args = splitCommand(command, file, badQuoting);
    if (badQuoting)
        return {tr("The command %1 cannot be split into arguments: a quote is not closed.")
                    .arg(command.trimmed())};
    if (!args) return {tr("No program is named.")};
    return startProgram(*args);
}

Handed openByDefault(const QString& file, const QString& mimeType, const ApplicationIndex& index,
                     const DesktopOpener& desktop) {
    const std::optional<Application> app = index.defaultFor(mimeType);
    if (!app) return {Handed::Outcome::NoApplication};
    if (desktop(QUrl::fromLocalFile(file))) return {};
    const Started started = startApplication(*app, file);
    if (!started) return {Handed::Outcome::Failed, started.failure};
    return {};
}

Started startChosen(const QString& file, const std::optional<Application>& application,
                    const QString& command) {
    return application ? startApplication(*application, file) : startCommand(command, file);
}

Started startDefault(const QString& file, const QString& mimeType, const DesktopOpener& desktop) {
    const Handed handed = openByDefault(file, mimeType, ApplicationIndex(), desktop);
    if (handed.outcome == Handed::Outcome::NoApplication)
        return {tr("No application is registered for files of the type %1.").arg(mimeType)};
    return {handed.failure};
}

}  // namespace browser
