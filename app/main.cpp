// The window's entry: the application object, the main window, the hidden About box, the loop.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "About.h"
#include "UnitMain.h"
#include "browser/start.h"
#include "common/Application.h"
#include "vct/io.h"

namespace {

constexpr int ExitUsage = 2;  // as quillmere-cli

// `quillmere [FILE]` or `quillmere --browse [FILE]`. Gives the exit code when the program ends here
// (--help, --version, a wrong command line), before any window exists.
std::optional<int> readCommandLine(const QCoreApplication& application, QString& file,
                                   bool& browse) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Unpacks VCT game data archives."));
    const QCommandLineOption help = parser.addHelpOption();
    // -V, as quillmere-cli has it, whose -v is --verbose.
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption browser(
        QStringLiteral("browse"),
        QStringLiteral("Open the archive browser instead, on FILE when given, to look inside, "
                       "preview and repack it."));
    parser.addOption(browser);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("The archive to open; the directory beside it is proposed for its files."),
        QStringLiteral("[FILE]"));
    if (!parser.parse(application.arguments())) {
        std::fprintf(stderr, "quillmere: %s\n", qPrintable(parser.errorText()));
        return ExitUsage;
    }
    if (parser.isSet(help)) parser.showHelp(0);
    if (parser.isSet(version)) {
        std::printf("quillmere %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    browse = parser.isSet(browser);
    if (files.size() > 1) {
        std::fputs("quillmere: one archive at a time (see --help)\n", stderr);
        return ExitUsage;
    }
    file = files.value(0);
    return std::nullopt;
}

// Those two print and end the program, so they need no display: a window application could not
// even start without one.
bool onlyPrints(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        // -v too: it was the version once, and now is only a usage error to say.
        for (const char* option : {"-h", "--help", "--help-all", "-?", "-V", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

int run(std::unique_ptr<TApplication>& application, int& argc, char** argv) {
    QString file;
    bool browse = false;
    if (onlyPrints(argc, argv)) {
        describeApplication();
        const QCoreApplication printer(argc, argv);
        return readCommandLine(printer, file, browse).value_or(ExitUsage);
    }
    application = std::make_unique<TApplication>(argc, argv);
    carryOverOldSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (const std::optional<int> code = readCommandLine(*application, file, browse)) return *code;
    // Each window is its own desktop entry, so the desktop groups and names it by that entry.
    if (browse) {
        QGuiApplication::setDesktopFileName(QStringLiteral("quillmere_browser"));
        // The browser alone, empty without a file (File ▸ Open then).
        browser::browse(file);
        return application->exec();
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
    TFormMain FormMain;
    TAboutBox AboutBox;
    FormMain.setAboutBox(&AboutBox);
    if (!file.isEmpty()) FormMain.openArchive(file);
    FormMain.show();
    return application->exec();
}

}  // namespace

int main(int argc, char** argv) {
    // A full disk or a file-size limit is then reported by the run instead of ending the program.
    vct::ignoreFileSizeSignal();
    std::unique_ptr<TApplication> application;
    try {
        return run(application, argc, argv);
    } catch (const std::exception& error) {
        if (application)
            showException(error);
        else
            std::fprintf(stderr, "quillmere: %s\n", error.what());
    }
    return 0;
}
