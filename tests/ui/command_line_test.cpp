// The window program's command line, and the one version number everything shows.
#include <QProcess>
#include <QRegularExpression>

#include "form_fixture.h"
#include "modal.h"
#include "quillmere_version.h"

namespace uitest {
namespace {

// Checks what the programs print and return when run as child processes, and what the main window
// does with an archive named to it. Each command line case runs the window program and matches its
// exit code and both output streams. The later tests compare one version macro with the caption,
// the About box and both programs, and pass paths to the form to see how its fields are filled.
struct Outcome {
    int code = -1;
    QString out, err;
};

Outcome runProgram(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome o;
    // A program that does not start, does not end in time or crashes leaves the code at -1 and
    // both texts empty, which no case expects.
    if (!p.waitForFinished(PatienceMs) || p.exitStatus() != QProcess::NormalExit) return o;
    o.code = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

const QString ProjectVersion = QStringLiteral(QUILLMERE_VERSION);

struct ArgsCase {
    const char* name;
    QStringList args;
    bool display;  // false: no display at all, not even the offscreen one
    int code;
    // Patterns are searched for anywhere in the output: "^$" lets no text through, while an empty
    // pattern accepts everything.
    const char* out;  // a pattern stdout must match
    const char* err;  // a pattern stderr must match
};
void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, PrintsAndEndsBeforeAnyWindow) {
    const ArgsCase& c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display to reach and xcb forced over the inherited offscreen platform, creating the
    // application object would abort. Such a case passes only if the program answers before that.
    if (!c.display) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    const Outcome o = runProgram(QStringLiteral(QUILLMERE_PROGRAM), c.args, env);
    EXPECT_EQ(o.code, c.code);
    EXPECT_TRUE(o.out.contains(QRegularExpression(QString::fromUtf8(c.out))))
        << o.out.toStdString();
    EXPECT_TRUE(o.err.contains(QRegularExpression(QString::fromUtf8(c.err))))
        << o.err.toStdString();
}

// Questions end with 0 and answer on stdout, even without a display; misuse ends with 2, nothing
// on stdout and a message on stderr. Each case's name becomes part of the test's name, so it may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Program, CommandLine,
    ::testing::Values(
        ArgsCase{"version", {"--version"}, false, 0, "^quillmere " QUILLMERE_VERSION "\n$", "^$"},
        ArgsCase{"shortVersion", {"-V"}, false, 0, "^quillmere " QUILLMERE_VERSION "\n$", "^$"},
        ArgsCase{
            "help", {"--help"}, false, 0, "Usage: \\S*quillmere \\[options\\] \\[FILE\\]\n", ""},
        ArgsCase{"twoFiles", {"a.vct", "b.vct"}, true, 2, "^$", "quillmere: one archive at a time"},
        ArgsCase{"unknownOption", {"--bogus"}, true, 2, "^$", "quillmere: Unknown option 'bogus'"},
        // -v is quillmere-cli's --verbose, so not the version here either.
        ArgsCase{"lowerCaseV", {"-v"}, true, 2, "^$", "quillmere: Unknown option 'v'"}),
    [](const auto& info) { return std::string(info.param.name); });

class Version : public FormTest {};

TEST_F(Version, CaptionAboutBoxAndBothProgramsSayTheProjectsVersion) {
    // The two spaces end the number, so a longer version that merely begins with this one does not
    // pass.
    EXPECT_TRUE(
        form.windowTitle().startsWith(QStringLiteral("Quillmere Ver") + ProjectVersion + "  "));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
              QStringLiteral("Version ") + ProjectVersion);
    EXPECT_EQ(runProgram(QStringLiteral(QUILLMERE_PROGRAM), {"--version"}).out,
              QStringLiteral("quillmere ") + ProjectVersion + "\n");
    EXPECT_EQ(runProgram(QStringLiteral(QUILLMERE_CLI_PROGRAM), {"--version"}).out,
              QStringLiteral("quillmere-cli ") + ProjectVersion + "\n");
}

class Opening : public FormTest {};

// A file named on the command line fills the fields as choosing it in the dialog does.
TEST_F(Opening, AnArchiveFillsBothFieldsWithItsFullPath) {
    std::filesystem::create_directory(dir / "sub");
    // Puts the working directory back even when an ASSERT returns early, as later tests share the
    // process. Being a local, it does so before the fixture removes the scratch directory.
    struct Cwd {
        QString before = QDir::currentPath();
        ~Cwd() { QDir::setCurrent(before); }
    } cwd;
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    // No archive is written, so the results rest on the names alone. Relative names resolve
    // against the working directory, and only the last extension is dropped, in either case of
    // letters: VOICE.PACK.VCT proposes VOICE.PACK, and a bare .vct leaves just its directory.
    const std::tuple<QString, QString, QString> cases[] = {
        {path("BG.VCT"), path("BG.VCT"), path("BG")},
        {QStringLiteral("BG.VCT"), path("BG.VCT"), path("BG")},
        {QStringLiteral("sub/../VOICE.PACK.VCT"), path("VOICE.PACK.VCT"), path("VOICE.PACK")},
        {QStringLiteral("./sub/.vct"), path("sub/.vct"), path("sub/")},
    };
    // One form serves all cases, so each call must also replace what the previous one filled in.
    for (const auto& [given, full, proposed] : cases) {
        EXPECT_EQ(form.openArchive(given), full);
        EXPECT_EQ(input()->text(), full);
        EXPECT_EQ(outDir()->text(), proposed);
    }
}

}  // namespace
}  // namespace uitest
