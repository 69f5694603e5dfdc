// GIO's headers first: Qt's `signals` macro would break them.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
// clang-format off
#include "applications.h"
// clang-format on

#include <fcntl.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace browser {

namespace {

// These are free functions with no class tr(), so they share one translation context, "browser".
QString tr(const char* text) {
    return QCoreApplication::translate("browser", text);
}

// Gives back the one reference a GPtr holds. Use it only for objects GIO hands over to the caller;
// a borrowed pointer, such as the icon in iconName, must not go in one.
template <typename T>
struct Unref {
    void operator()(T* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

QString text(const char* utf8) {
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// A string key of the entry; GIO gives it with escapes resolved.
QString keyOf(GDesktopAppInfo* info, const char* key) {
    // GIO allocates the string and the caller owns it, so it is copied before it is freed. A
    // missing key gives null, which text() turns into an empty string.
    char* value = g_desktop_app_info_get_string(info, key);
    const QString out = text(value);
    g_free(value);
    return out;
}

// Gives either a theme icon name or the path of an image file, so a user of the result has to cope
// with both. Only the first of a themed icon's names is kept; no icon, or one of another kind,
// gives an empty string. The icon belongs to `info` and is not released here.
QString iconName(GAppInfo* info) {
    GIcon* icon = g_app_info_get_icon(info);
    if (G_IS_THEMED_ICON(icon)) {
        const char* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    if (G_IS_FILE_ICON(icon)) {
        char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString out = text(path);
        g_free(path);
        return out;
    }
    return {};
}

// `info` must be a GDesktopAppInfo, which callers check first, since the keys read below exist
// only for desktop entries. Every string is copied, so the result outlives `info`.
Application applicationOf(GAppInfo* info) {
    auto* desktop = G_DESKTOP_APP_INFO(info);
    return {text(g_app_info_get_id(info)),
            text(g_app_info_get_name(info)),
            text(g_app_info_get_commandline(info)),
            iconName(info),
            keyOf(desktop, "Path"),
            g_desktop_app_info_get_boolean(desktop, "Terminal") != FALSE,
            g_app_info_should_show(info) != FALSE};
}

// A name without a slash is looked up on PATH, as a shell would; one with a slash is taken as a
// path. isFile() matters because directories usually carry the execute permission too.
bool programExists(const QString& program) {
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

}  // namespace

std::optional<Application> ApplicationIndex::defaultFor(const QString& mimeType) const {
    // FALSE accepts applications that take only file paths as well as those that take URIs.
    GPtr<GAppInfo> info(g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) return std::nullopt;
    return applicationOf(info.get());
}

// An empty string means success; otherwise the text is the reason to show.
QString ApplicationIndex::setDefault(const QString& applicationId, const QString& mimeType) const {
    GPtr<GDesktopAppInfo> info(g_desktop_app_info_new(applicationId.toUtf8().constData()));
    if (!info) return tr("Its desktop entry is gone.");
    GError* error = nullptr;
    if (g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), mimeType.toUtf8().constData(),
                                           &error))
        return {};
    const QString why = QString::fromUtf8(error->message);
    g_error_free(error);
    return why;
}

QList<Application> ApplicationIndex::forType(const QString& mimeType) const {
    QList<Application> apps;
    // Keeps the first appearance of each id, so the order of the calls below sets the order of the
    // list. Unlisted entries are dropped even when one is the default for the type.
    const auto offer = [&apps](const Application& app) {
        const bool known = std::any_of(apps.begin(), apps.end(),
                                       [&](const Application& a) { return a.id == app.id; });
        if (app.listed && !known) apps << app;
    };
    // Offered first to head the list; when GIO's full list names it again, the id check drops it.
    if (const std::optional<Application> preferred = defaultFor(mimeType)) offer(*preferred);
    GList* all = g_app_info_get_all_for_type(mimeType.toUtf8().constData());
    for (GList* it = all; it; it = it->next)
        if (G_IS_DESKTOP_APP_INFO(it->data)) offer(applicationOf(G_APP_INFO(it->data)));
    // Frees both the list and the references in it, which is possible because applicationOf copied
    // what it needed.
    g_list_free_full(all, g_object_unref);
    return apps;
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
    // A line with no words fails here too, but with a different error code, so `badQuoting` stays
    // false for it.
    if (!g_shell_parse_argv(command.toUtf8().constData(), &count, &argv, &error)) {
        badQuoting = g_error_matches(error, G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING);
        g_error_free(error);
        return std::nullopt;
    }
    QStringList args;
    for (int i = 0; i < count; ++i) args << QString::fromUtf8(argv[i]);
    g_strfreev(argv);
    // Typing just "" parses well but gives one empty word, which names no program.
    if (args.isEmpty() || args.front().isEmpty()) return std::nullopt;
    // The file is added after splitting, so spaces or quotes in its name cannot break it up: `view
    // -n "a b"` on /t/my file.txt gives view, -n, a b and /t/my file.txt.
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
    // `found` is what is run, while `program` keeps the name as given for messages and for the
    // result.
    const QString found =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty() || !programExists(found))
        return {tr("There is no program %1.").arg(program)};
    QProcess process;
    process.setProgram(found);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    // The program reads end of file at once instead of sharing our standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Its first words on its error output, kept only while it is watched: the file is unlinked
    // then, and what it writes later is not ours to keep.
    auto errors = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                   QStringLiteral("/quillmere-start-XXXXXX"));
    // Without a temporary file the program still starts; watchStart then sees no `errors` and does
    // nothing.
    if (errors->open())
        process.setStandardErrorFile(errors->fileName());
    else
        errors.reset();
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return {tr("%1 cannot be started: %2").arg(program, process.errorString())};
    // The result shares ownership of the temporary file, which is removed when the last copy of
    // the pointer goes.
    return {{}, program, pid, std::move(errors)};
}

namespace {

// The last few lines of what a program wrote on its error output, trimmed.
QString lastWords(QTemporaryFile& errors) {
    constexpr qint64 Most = 4096;
    const qint64 size = errors.size();
    // Reads only the tail: with 10000 bytes it starts at 5904, with 300 at 0. The first line read
    // may therefore be cut short.
    if (!errors.seek(std::max<qint64>(0, size - Most))) return {};
    QStringList lines = QString::fromUtf8(errors.read(Most)).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    // Of 8 lines that are not blank, mid(3) keeps the last 5; with 3 lines the start is held at 0
    // and all stay.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 5)).join(QLatin1Char('\n')).trimmed();
}

// A process's descriptor that becomes readable when it ends, watched until then or a deadline.
class StartWatch : public QObject {
public:
    // Takes over `pidFd` and closes it when destroyed. `context` is the parent, so the watch goes
    // with it and `ended` cannot be called afterwards. `started.errors` must not be null, since it
    // is read without a check when the process ends.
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
        // The deadline ends the watch without calling `ended`: a program still running by then
        // counts as started. The timer is tied to this object, so it does not fire once the watch
        // is deleted.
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
    // A failed start, one with no process id (over D-Bus, or by the desktop's opener) and one
    // without an error file leave nothing to watch.
    if (!started || started.pid <= 0 || !started.errors) return;
    // A descriptor from pidfd_open can be watched for a process that is not our child, which a
    // detached program is not; waitpid would not serve here.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid_t(started.pid), 0));
    if (pidFd >= 0) {
        new StartWatch(pidFd, started, context, std::move(endedAtOnce));
        return;
    }
    // Already ended and gone.
    if (errno != ESRCH) return;
    // The process ended before it could be watched, so the callback runs inside this call and not
    // later from the event loop.
    const QString said = lastWords(*started.errors);
    if (!said.isEmpty()) endedAtOnce(said);
}

namespace {

// GIO calls this during the launch call itself, so `started` may point to a local variable of
// startApplication.
void launched(GDesktopAppInfo*, GPid pid, gpointer started) {
    static_cast<Started*>(started)->pid = pid;
}

}  // namespace

// GIO starts it as the desktop would: field codes (%f %u %c %i %k), Path=, Terminal= and
// DBusActivatable= as the entry says, never through a shell. One started over D-Bus has no
// process of ours to watch.
Started startApplication(const Application& application, const QString& file) {
    // The entry is looked up again by id, since it may have been removed after the list was made.
    GPtr<GDesktopAppInfo> info(g_desktop_app_info_new(application.id.toUtf8().constData()));
    if (!info)
        return {tr("%1 cannot be started: its desktop entry %2 is gone.")
                    .arg(application.name, application.id)};
    Started started{{}, application.name};
    started.errors = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                      QStringLiteral("/quillmere-start-XXXXXX"));
    if (!started.errors->open()) started.errors.reset();
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const QByteArray path = QFile::encodeName(file);
    char* uri = g_filename_to_uri(path.constData(), nullptr, nullptr);
    // A list of one node on the stack: GIO only reads it, and it must not be passed to
    // g_list_free.
    GList uris{uri, nullptr, nullptr};
    GError* error = nullptr;
    const bool ok =
        g_desktop_app_info_launch_uris_as_manager_with_fds(
            info.get(), &uris, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, launched, &started,
            input, -1, started.errors ? started.errors->handle() : -1, &error) != FALSE;
    g_free(uri);
    // The child has its own copy of the descriptor, so ours is closed whether or not the launch
    // worked.
    if (input >= 0) ::close(input);
    if (ok) return started;
    const QString why = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return {tr("%1 cannot be started: %2").arg(application.name, why)};
}

// Both a quote left open and a line of no words come back without arguments, so `badQuoting` is
// checked first to give the more exact message.
Started startCommand(const QString& command, const QString& file) {
    bool badQuoting = false;
    const std::optional<QStringList> args = splitCommand(command, file, badQuoting);
    if (badQuoting)
        return {tr("The command %1 cannot be split into arguments: a quote is not closed.")
                    .arg(command.trimmed())};
    if (!args) return {tr("No program is named.")};
    return startProgram(*args);
}

// The registered default is looked up before anything is started, and our own launch is tried only
// when `desktop` returns false, so the file is not opened twice.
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
    // Only the failure text is passed on. A success therefore has no process id or error file, and
    // watchStart ignores it.
    return {handed.failure};
}

}  // namespace browser
