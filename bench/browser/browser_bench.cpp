// Times opening an archive of many members in the browser until the table's first paint, then
// sorting and filtering it, against `quillmere-cli list --long` of the same archive; the memory
// the open browser takes for small and for large members; and Extract All against
// `quillmere-cli extract` with its default workers, on tiny members and on mixed ones, each into
// a fresh directory, in alternating order; and the peak resident memory while the rows of large
// pictures are arrowed through, against its target.
//
// vct_bench_browser --cli PATH [--dir DIR] [--members N] [--runs N] [--extract-runs N]
//                   [--pictures N] [--results FILE]
#include <malloc.h>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/preview_pane.h"
#include "browser/window.h"
#include "common/Application.h"
#include "support/archive_builder.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string cli;
    fs::path dir;
    int members = 0;
    int runs = 0;
    int extractRuns = 0;
    int pictures = 0;
    std::string results;
};

Options parse(const QCoreApplication& app) {
    QCommandLineParser parser;
    const QCommandLineOption cli("cli", "quillmere-cli to time beside the browser", "PATH");
    const QCommandLineOption dir("dir", "where the archives go", "DIR",
                                 "/tmp/quillmere-bench-browser");
    const QCommandLineOption members("members", "members in each archive", "N", "8191");
    const QCommandLineOption runs("runs", "timed rounds", "N", "7");
    // Extractions take a tenth of a second, which a busy neighbour's burst can double.
    const QCommandLineOption extractRuns("extract-runs", "timed rounds of each extraction", "N",
                                         "15");
    const QCommandLineOption pictures("pictures", "large pictures arrowed through", "N", "16");
    const QCommandLineOption results("results", "a copy of the table", "FILE");
    parser.addOptions({cli, dir, members, runs, extractRuns, pictures, results});
    parser.process(app);
    if (!parser.isSet(cli)) throw std::runtime_error("--cli is required");
    return {parser.value(cli).toStdString(),    parser.value(dir).toStdString(),
            parser.value(members).toInt(),      parser.value(runs).toInt(),
            parser.value(extractRuns).toInt(),  parser.value(pictures).toInt(),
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

// Mixed members: each power of two from 16 B to 4 MiB in turn, up to `total` bytes, each member
// filled with a byte of its own.
fs::path buildMixed(const Options& o, std::uint64_t total) {
    std::vector<std::int32_t> sizes;
    for (std::uint64_t sum = 0; sum < total; sum += std::uint64_t(sizes.back()))
        sizes.push_back(std::int32_t(16) << (sizes.size() % 19));
    vct::testing::ArchiveBuilder b;
    auto at = static_cast<std::int32_t>(b.headerLength() + (sizes.size() + 1) * vct::DirEntrySize);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string digits = std::to_string(i);
        b.member("X" + std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits,
                 "BIN", "", at, sizes[i]);
        at += sizes[i];
    }
    const fs::path archive = o.dir / "mixed.vct";
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file << b.bytes();
    for (std::size_t i = 0; i < sizes.size(); ++i)
        file << std::string(static_cast<std::size_t>(sizes[i]), static_cast<char>('a' + i % 26));
    if (!file.flush()) throw std::runtime_error("cannot write " + archive.string());
    return archive;
}

// A timing of a wrong extraction is worthless.
void verify(const fs::path& out, std::size_t members) {
    const auto n = std::size_t(std::distance(fs::directory_iterator(out), {}));
    if (n != members)
        throw std::runtime_error("extracted " + std::to_string(n) + " of " +
                                 std::to_string(members) + " members");
}

// Extract All into a fresh `out`, timed from the moment the user accepts the dialog with the
// directory typed in, until the extraction has ended.
double extractAll(TBrowser& browser, const fs::path& out, std::size_t members) {
    fs::remove_all(out);
    QElapsedTimer clock;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) qFatal("vct_bench_browser: no extract dialog");
        dialog->findChild<QLineEdit*>("ExtractDirectory")
            ->setText(QString::fromStdString(out.string()));
        clock.start();
        dialog->accept();
    });
    browser.findChild<QAction*>("ActionExtractAll")->trigger();
    // The job reports back to the window thread when it has ended.
    while (browser.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    verify(out, members);
    return seconds;
}

double cliExtract(const Options& o, const fs::path& archive, const fs::path& out,
                  std::size_t members) {
    fs::remove_all(out);
    QElapsedTimer clock;
    clock.start();
    const int code =
        QProcess::execute(QString::fromStdString(o.cli),
                          {"extract", "--quiet", "-o", QString::fromStdString(out.string()),
                           QString::fromStdString(archive.string())});
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (code != 0) throw std::runtime_error("quillmere-cli extract failed");
    verify(out, members);
    return seconds;
}

// Browser and command line by turns, the first of each round alternating, so that a warming cache
// or a neighbour's load favours neither.
std::string extractionRatios(const Options& o, const fs::path& tiny) {
    const std::uint64_t mixedBytes = (std::uint64_t(300) << 20) * std::uint64_t(o.members) / 8191;
    const fs::path mixed = buildMixed(o, mixedBytes);
    std::string text;
    for (const auto& [name, archive] : {std::pair{"tiny", tiny}, std::pair{"mixed", mixed}}) {
        TBrowser browser;
        if (!browser.openArchive(QString::fromStdString(archive.string())))
            throw std::runtime_error("cannot open " + archive.string());
        browser.show();
        const std::size_t members =
            std::size_t(browser.findChild<QTableView*>("MemberTable")->model()->rowCount());
        const fs::path out = o.dir / "out";
        std::vector<double> inBrowser, cli;
        for (int run = 0; run < o.extractRuns; ++run) {
            if (run % 2) cli.push_back(cliExtract(o, archive, out, members));
            inBrowser.push_back(extractAll(browser, out, members));
            if (!(run % 2)) cli.push_back(cliExtract(o, archive, out, members));
        }
        fs::remove_all(out);
        std::sort(inBrowser.begin(), inBrowser.end());
        char line[200];
        std::snprintf(line, sizeof line,
                      "Extract All, %-5s (%zu members): browser %7.3f s, quillmere-cli extract "
                      "%7.3f s, ratio %5.2f (rounds %.2f to %.2f; target <= 1.1)\n",
                      name, members, median(inBrowser), median(cli),
                      median(inBrowser) / median(cli), inBrowser.front() / median(cli),
                      inBrowser.back() / median(cli));
        text += line;
    }
    fs::remove(mixed);
    return text;
}

// The process's peak resident memory since the last reset, from the kernel's own count.
long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

void resetPeakRss() {
    malloc_trim(0);
    if (!(std::ofstream("/proc/self/clear_refs") << "5"))
        throw std::runtime_error("cannot reset the peak resident memory");
}

// A picture of 5,700 x 5,700 pixels, just under the image reader's allocation limit in 32 bits,
// that compresses to about 92 KiB.
std::string largePng() {
    QImage image(5700, 5700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, 2850, 2850, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot make a PNG");
    return bytes.toStdString();
}

// Arrowing down through the pictures' rows as a held key repeats (one row every 30 ms, faster
// than one decodes), then back up waiting for each preview: the peak resident memory meanwhile.
std::string previewWalk(const Options& o) {
    vct::testing::ArchiveBuilder b;
    std::size_t pngBytes = 0;
    {
        const std::string png = largePng();
        pngBytes = png.size();
        for (int i = 0; i < o.pictures; ++i) b.member("P" + std::to_string(i + 100), "PNG", png);
    }
    const fs::path archive = o.dir / "pictures.vct";
    b.write(archive);
    resetPeakRss();
    const long before = peakRssKiB();
    int decodes = 0;
    {
        TBrowser browser;
        browser.resize(browser.sizeHint());
        browser.show();
        if (!QTest::qWaitForWindowExposed(&browser)) throw std::runtime_error("browser not shown");
        if (!browser.openArchive(QString::fromStdString(archive.string())))
            throw std::runtime_error("cannot open " + archive.string());
        auto* table = browser.findChild<QTableView*>("MemberTable");
        auto* pane = browser.findChild<browser::PreviewPane*>("Preview");
        table->setFocus();
        table->selectRow(0);
        const auto settle = [&] {
            QSignalSpy shown(pane, &browser::PreviewPane::shown);
            if (pane->loading() && !shown.wait(60000)) throw std::runtime_error("no preview shown");
        };
        for (int i = 1; i < o.pictures; ++i) {
            QTest::keyClick(table, Qt::Key_Down);
            QTest::qWait(30);
        }
        settle();
        for (int i = 1; i < o.pictures; ++i) {
            QTest::keyClick(table, Qt::Key_Up);
            settle();
        }
        decodes = pane->decodes();
    }
    const long peak = peakRssKiB();
    fs::remove(archive);
    char line[200];
    std::snprintf(line, sizeof line,
                  "preview walk, %d PNGs of 5,700 x 5,700 (%zu KiB each), %d decodes: peak RSS "
                  "%ld MB, %ld MB before (target <= 450 MB: %s)\n",
                  o.pictures, pngBytes / 1024, decodes, peak / 1024, before / 1024,
                  peak <= 450 * 1024 ? "met" : "missed");
    return line;
}

double execUntilExit(const QString& program, const QStringList& args) {
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed");
    return clock.nsecsElapsed() / 1e9;
}

// Exec to first paint, each a process of its own, in alternating order: the browser opening the
// archive against a minimal Qt program showing a table of as many rows.
std::string firstPaintRatio(const Options& o, const fs::path& archive) {
    std::vector<double> browser, table;
    const QString rows = QString::number(o.members);
    for (int run = 0; run <= o.runs; ++run) {
        const double b = execUntilExit(FIRST_PAINT_BROWSER, {QString::fromStdString(archive)});
        const double t = execUntilExit(FIRST_PAINT_TABLE, {rows});
        if (run == 0) continue;  // the first of each fills the page cache
        browser.push_back(b);
        table.push_back(t);
    }
    const double ratio = median(browser) / median(table);
    char line[200];
    std::snprintf(line, sizeof line,
                  "exec to first paint: browser %.1f ms, a minimal Qt table %.1f ms, ratio %.2f "
                  "(target <= 1.3: %s)\n",
                  median(browser) * 1e3, median(table) * 1e3, ratio,
                  ratio <= 1.3 ? "met" : "missed");
    return line;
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
            report(o, times, sortAndFilter(small), long(median(smallKiB)), long(median(largeKiB))) +
            firstPaintRatio(o, small) + extractionRatios(o, small) + previewWalk(o);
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
