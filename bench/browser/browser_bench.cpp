// Times opening an archive of many members in the browser until the table's first paint, then
// sorting and filtering it, against `quillmere-cli list --long` of the same archive; and the
// memory the open browser takes for small and for large members.
//
// vct_bench_browser --cli PATH [--dir DIR] [--members N] [--runs N] [--results FILE]
#include <malloc.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Browser.h"
#include "support/archive_builder.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string cli;
    fs::path dir;
    int members = 0;
    int runs = 0;
    std::string results;
};

Options parse(const QCoreApplication& app) {
    QCommandLineParser parser;
    const QCommandLineOption cli("cli", "quillmere-cli to time beside the browser", "PATH");
    const QCommandLineOption dir("dir", "where the archives go", "DIR",
                                 "/tmp/quillmere-bench-browser");
    const QCommandLineOption members("members", "members in each archive", "N", "8191");
    const QCommandLineOption runs("runs", "timed rounds", "N", "7");
    const QCommandLineOption results("results", "a copy of the table", "FILE");
    parser.addOptions({cli, dir, members, runs, results});
    parser.process(app);
    if (!parser.isSet(cli)) throw std::runtime_error("--cli is required");
    return {parser.value(cli).toStdString(), parser.value(dir).toStdString(),
            parser.value(members).toInt(), parser.value(runs).toInt(),
            parser.value(results).toStdString()};
}

// Members of `size` bytes each. Large ones share one sparse stretch of the file, so that the
// archive is big without being written: what the browser reads of it is only what it shows.
fs::path buildArchive(const Options& o, const std::string& name, std::int32_t size) {
    vct::testing::ArchiveBuilder b;
    const std::int32_t dataAt = static_cast<std::int32_t>(20 + (o.members + 1) * 32);
    for (int i = 0; i < o.members; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "M%05d", i);
        const char* ext = i % 3 == 0 ? "BMP" : i % 3 == 1 ? "TXT" : "DAT";
        b.member(stem, ext, "", dataAt + (i % 16) * 4096, size);
    }
    const fs::path archive = o.dir / name;
    b.write(archive);
    fs::resize_file(archive, std::uintmax_t(dataAt) + 16 * 4096 + std::uintmax_t(size));
    return archive;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The heap in use: freed memory that the allocator keeps would hide growth from a count of
// resident pages.
long heapKiB() {
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

// Counts the table's paints, so that a timing can end at the first one.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Opened {
    double seconds;
    long kib;  // heap the open browser holds
};

Opened openAndPaint(const fs::path& archive, int members) {
    const long before = heapKiB();
    QElapsedTimer clock;
    clock.start();
    TBrowser browser;
    auto* table = browser.findChild<QTableView*>("MemberTable");
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);
    if (!browser.openArchive(QString::fromStdString(archive.string())))
        throw std::runtime_error("cannot open " + archive.string());
    browser.show();
    while (watch.paints == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (table->model()->rowCount() != members) throw std::runtime_error("rows missing");
    return {seconds, heapKiB() - before};
}

// Sorting by every column and filtering, each until the table has painted again.
std::map<std::string, double> sortAndFilter(const fs::path& archive) {
    TBrowser browser;
    browser.openArchive(QString::fromStdString(archive.string()));
    browser.show();
    if (!QTest::qWaitForWindowExposed(&browser)) throw std::runtime_error("browser not shown");
    auto* table = browser.findChild<QTableView*>("MemberTable");
    auto* filter = browser.findChild<QLineEdit*>("FilterEdit");
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);
    std::map<std::string, double> times;
    const auto timed = [&](const std::string& what, const std::function<void()>& step) {
        const int paints = watch.paints;
        QElapsedTimer clock;
        clock.start();
        step();
        table->viewport()->update();  // a step that moves nothing still ends with a paint
        while (watch.paints == paints) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        times[what] = clock.nsecsElapsed() / 1e9;
    };
    const char* columns[] = {"#", "name", "size", "offset", "type", "findings"};
    for (int c = 0; c < 6; ++c)
        timed(std::string("sort by ") + columns[c],
              [&] { table->sortByColumn(c, c % 2 ? Qt::DescendingOrder : Qt::AscendingOrder); });
    timed("filter \"m01\"", [&] { filter->setText("m01"); });
    timed("filter \"*.bmp\"", [&] { filter->setText("*.bmp"); });
    timed("filter cleared", [&] { filter->clear(); });
    return times;
}

double listLong(const Options& o, const fs::path& archive) {
    QElapsedTimer clock;
    clock.start();
    QProcess list;
    list.start(QString::fromStdString(o.cli),
               {"list", "--long", QString::fromStdString(archive.string())});
    if (!list.waitForFinished(60000) || list.exitCode() != 0)
        throw std::runtime_error("quillmere-cli list failed");
    list.readAllStandardOutput();
    return clock.nsecsElapsed() / 1e9;
}

std::string report(const Options& o, const std::map<std::string, std::vector<double>>& times,
                   const std::map<std::string, double>& steps, long smallKiB, long largeKiB) {
    char line[200];
    std::string text;
    std::snprintf(line, sizeof line, "%d members, %d runs, medians\n", o.members, o.runs);
    text += line;
    const double open = median(times.at("open"));
    const double list = median(times.at("list"));
    std::snprintf(line, sizeof line, "%-36s %8.1f ms   (target <= 100 ms: %s)\n",
                  "browser: open and first paint", open * 1e3, open <= 0.1 ? "met" : "missed");
    text += line;
    std::snprintf(line, sizeof line, "%-36s %8.1f ms   ratio of the browser to it %5.2f\n",
                  "quillmere-cli list --long", list * 1e3, open / list);
    text += line;
    for (const auto& [what, seconds] : steps) {
        std::snprintf(line, sizeof line, "%-36s %8.1f ms\n", what.c_str(), seconds * 1e3);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "heap of the open browser: %ld KiB with members of 100 bytes, %ld KiB with "
                  "members of 64 MiB\n",
                  smallKiB, largeKiB);
    text += line;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    describeApplication();
    try {
        const Options o = parse(app);
        fs::create_directories(o.dir);
        const fs::path small = buildArchive(o, "small.vct", 100);
        const fs::path large = buildArchive(o, "large.vct", 64 << 20);
        openAndPaint(small, o.members);  // the first window of a process pays for fonts and styles
        std::map<std::string, std::vector<double>> times;
        std::vector<double> smallKiB, largeKiB;
        for (int run = 0; run < o.runs; ++run) {
            const Opened s = openAndPaint(small, o.members);
            times["open"].push_back(s.seconds);
            smallKiB.push_back(double(s.kib));
            largeKiB.push_back(double(openAndPaint(large, o.members).kib));
            times["list"].push_back(listLong(o, small));
        }
        const std::string text =
            report(o, times, sortAndFilter(small), long(median(smallKiB)), long(median(largeKiB)));
        std::fputs(text.c_str(), stdout);
        if (!o.results.empty()) std::ofstream(o.results) << text;
        fs::remove(small);
        fs::remove(large);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vct_bench_browser: %s\n", e.what());
        return 1;
    }
    return 0;
}
