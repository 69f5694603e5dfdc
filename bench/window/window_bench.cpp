// Times an extraction started by clicking BtnAct against `quillmere-cli extract` of the same
// archive, in the same run, both into a fresh directory; prints the medians and their ratio.
//
// vct_bench_window --cli PATH [--dir DIR] [--members N] [--runs N] [--results FILE]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "UnitMain.h"
#include "common/Application.h"
#include "support/archive_builder.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string cli;
    fs::path dir = "/tmp/quillmere-bench-window";
    int members = 8191;
    int runs = 7;
    std::string results;
};

// Takes the words after the program's name in pairs of option and value. A number that std::stoi
// cannot read throws, and main() reports it like the errors thrown here.
Options parse(const QStringList& args) {
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const std::string value = args[i + 1].toStdString();
        if (key == "--cli")
            o.cli = value;
        else if (key == "--dir")
            o.dir = value;
        else if (key == "--members")
            o.members = std::stoi(value);
        else if (key == "--runs")
            o.runs = std::stoi(value);
        else if (key == "--results")
            o.results = value;
        else
            throw std::runtime_error("unknown option " + key.toStdString());
    }
    if (o.cli.empty()) throw std::runtime_error("--cli is required");
    return o;
}

// Members differ in name and are filled with one letter each, going round the alphabet: M00000
// holds 100 times "a", M00027 100 times "b".
fs::path buildArchive(const Options& o) {
    vct::testing::ArchiveBuilder b;
    for (int i = 0; i < o.members; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "M%05d", i);
        b.member(stem, "DAT", std::string(100, static_cast<char>('a' + i % 26)));
    }
    const fs::path archive = o.dir / "tiny.vct";
    b.write(archive);
    return archive;
}

// Both methods call this before starting their clock, so deleting the previous run's files is not
// timed. create_directory makes one level only; main() has made the parent.
fs::path freshOut(const Options& o) {
    const fs::path out = o.dir / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    return out;
}

// A timing of a wrong extraction is worthless.
void verify(const fs::path& out, int members) {
    // Counts the entries directly in `out`; their contents are not compared.
    const auto n = std::distance(fs::directory_iterator(out), fs::directory_iterator());
    if (n != members)
        throw std::runtime_error("extracted " + std::to_string(n) + " of " +
                                 std::to_string(members) + " members");
}

// Runs either method on the same archive and checks what it extracted. The window is built and
// shown once and serves all the runs, so its start-up is not in the times, while the command
// line's process start is. `o_` is a reference: the options must outlive this object.
class Methods {
public:
    Methods(const Options& o, const fs::path& archive) : o_(o), archive_(archive) {
        form_.show();
        // The painting is part of what is timed, so the window has to be on the screen before the
        // first run.
        if (!QTest::qWaitForWindowExposed(&form_)) throw std::runtime_error("window not shown");
        form_.findChild<QLineEdit*>("EditInput")->setText(QString::fromStdString(archive.string()));
    }

    // `frame` goes to the form as its frame interval; main() passes 33 ms for the ordinary case
    // and 0 for the one reported as painted per member.
    double window(std::chrono::milliseconds frame) {
        const fs::path out = freshOut(o_);
        form_.setFrameInterval(frame);
        form_.findChild<QLineEdit*>("EditOutDir")->setText(QString::fromStdString(out.string()));
        QElapsedTimer clock;
        clock.start();
        // The time is right only if the extraction is over once this call and the one round of
        // events below have returned; verify() then finds the full count.
        form_.findChild<QPushButton*>("BtnAct")->click();
        QCoreApplication::processEvents();  // the last frame's painting belongs to the run
        const double seconds = clock.nsecsElapsed() / 1e9;
        verify(out, o_.members);
        return seconds;
    }

    double cli() {
        const fs::path out = freshOut(o_);
        QElapsedTimer clock;
        clock.start();
        // Blocks until the process ends. A process that cannot start or that crashes gives a
        // negative code, so the test for nonzero below catches those too.
        const int code = QProcess::execute(QString::fromStdString(o_.cli),
                                           {"extract", QString::fromStdString(archive_.string()),
                                            "-o", QString::fromStdString(out.string()), "--quiet"});
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (code != 0) throw std::runtime_error("quillmere-cli failed");
        verify(out, o_.members);
        return seconds;
    }

private:
    const Options& o_;
    fs::path archive_;
    TFormMain form_;
};

// Needs at least one value. With an even count it takes the upper of the middle two: of 1, 2, 3, 4
// it returns 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `times` is not const because operator[] may insert. A ratio above 1 means slower than the
// command line: 0.250 s against 0.200 s prints 1.25.
std::string report(const Options& o, std::map<std::string, std::vector<double>>& times) {
    const double cli = median(times["cli"]);
    char line[160];
    std::string text;
    std::snprintf(line, sizeof line, "%d members of 100 bytes, %d runs, medians\n", o.members,
                  o.runs);
    text += line;
    for (const char* name : {"cli", "window", "window, painted per member"}) {
        const double m = median(times[name]);
        std::snprintf(line, sizeof line, "%-28s %8.3f s   ratio to cli %5.2f\n", name, m, m / cli);
        text += line;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    describeApplication();
    try {
        const Options o = parse(app.arguments());
        fs::create_directories(o.dir);
        // The archive is built once, before any clock starts, and each run reads the same file.
        Methods methods(o, buildArchive(o));
        std::map<std::string, std::vector<double>> times;
        for (int run = 0; run < o.runs; ++run) {
            // Alternating the order keeps a warming cache from favouring one side.
            if (run % 2) times["cli"].push_back(methods.cli());
            times["window"].push_back(methods.window(std::chrono::milliseconds(33)));
            times["window, painted per member"].push_back(
                methods.window(std::chrono::milliseconds(0)));
            if (!(run % 2)) times["cli"].push_back(methods.cli());
        }
        const std::string text = report(o, times);
        std::fputs(text.c_str(), stdout);
        if (!o.results.empty()) std::ofstream(o.results) << text;
        // Only the extracted files go; the archive stays in the directory.
        fs::remove_all(o.dir / "out");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vct_bench_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
