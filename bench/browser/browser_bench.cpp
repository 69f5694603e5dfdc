// Times opening an archive of many members in the browser until the table's first paint, then
// sorting and filtering it, against `quillmere-cli list --long` of the same archive; the memory
// the open browser takes for small and for large members; and Extract All against
// `quillmere-cli extract` with its default workers, on tiny members and on mixed ones, each into
// a fresh directory, in alternating order; and the peak resident memory while the rows of large
// pictures are arrowed through, against its target; and scrolling the thumbnail grid through an
// archive of many pictures: the longest frame and the peak resident memory.
//
// vct_bench_browser --cli PATH [--dir DIR] [--members N] [--runs N] [--extract-runs N]
//                   [--pictures N] [--grid-pictures N] [--results FILE]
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
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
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
#include "browser/thumbnail_view.h"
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
    int gridPictures = 0;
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
    const QCommandLineOption gridPictures("grid-pictures", "pictures the thumbnail grid scrolls",
                                          "N", "2000");
    const QCommandLineOption results("results", "a copy of the table", "FILE");
    parser.addOptions({cli, dir, members, runs, extractRuns, pictures, gridPictures, results});
    parser.process(app);
    if (!parser.isSet(cli)) throw std::runtime_error("--cli is required");
    return {parser.value(cli).toStdString(),    parser.value(dir).toStdString(),
            parser.value(members).toInt(),      parser.value(runs).toInt(),
            parser.value(extractRuns).toInt(),  parser.value(pictures).toInt(),
            parser.value(gridPictures).toInt(), parser.value(results).toStdString()};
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

// Sixteen pictures of 640 x 480 of a game's kind (a gradient, shapes, a number), as PNG.
std::vector<std::string> gamePictures() {
    std::vector<std::string> pictures;
    for (int i = 0; i < 16; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, QColor::fromHsv(i * 22, 120, 250));
        sky.setColorAt(1, QColor::fromHsv((i * 22 + 90) % 360, 200, 90));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor::fromHsv((i * 40) % 360, 255, 200));
        painter.drawEllipse(QPoint(100 + i * 25, 300), 60 + i * 3, 40);
        painter.setFont(QFont(QString(), 96));
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot make a PNG");
        pictures.push_back(bytes.toStdString());
    }
    return pictures;
}

// One pass over the thumbnail grid: what its frames took and what it decoded.
struct GridPass {
    const char* how;
    std::vector<double> frames;  // ms from one tick of the frame clock to the next
    double seconds = 0, settledMs = 0;
    int requested = 0, cancelled = 0;
};

// Scrolls `grid` by `step` pixels a frame at 60 frames a second until it reaches the end, then
// waits until the last screen's thumbnails are shown. A frame ends at the next tick of the frame
// clock: all the window thread did in between (the paint, the decodes' results) delays it.
void scrollGrid(browser::ThumbnailView& grid, int step, GridPass& pass) {
    QScrollBar* bar = grid.verticalScrollBar();
    const int requested = grid.decodesRequested(), cancelled = grid.decodesCancelled();
    QElapsedTimer clock, frame;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (frame.isValid()) pass.frames.push_back(frame.nsecsElapsed() / 1e6);
        frame.start();
        const int end = step > 0 ? bar->maximum() : bar->minimum();
        if (bar->value() == end) return loop.quit();
        bar->setValue(step > 0 ? std::min(end, bar->value() + step)
                               : std::max(end, bar->value() + step));
        grid.viewport()->repaint();
    });
    clock.start();
    tick.start();
    loop.exec();
    pass.seconds = clock.nsecsElapsed() / 1e9;
    clock.start();
    while (grid.decodesPending() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pass.settledMs = clock.nsecsElapsed() / 1e6;
    pass.requested = grid.decodesRequested() - requested;
    pass.cancelled = grid.decodesCancelled() - cancelled;
}

// The thumbnail grid of an archive of many pictures dragged down by its scroll bar (a page a
// frame), then scrolled back up as a wheel does (half a row a frame), each pass with no
// thumbnail kept at its start; the peak resident memory over both.
std::string thumbnailScroll(const Options& o) {
    vct::testing::ArchiveBuilder b;
    std::size_t bytes = 0;
    {
        const std::vector<std::string> pictures = gamePictures();
        // Each member its own bytes, so that each is decoded on its own.
        for (int i = 0; i < o.gridPictures; ++i) {
            const std::string& png = pictures[std::size_t(i) % pictures.size()];
            bytes += png.size();
            char stem[16];
            std::snprintf(stem, sizeof stem, "CG%05d", i);
            b.member(stem, "PNG", png);
        }
    }
    const fs::path archive = o.dir / "grid.vct";
    b.write(archive);
    resetPeakRss();
    const long before = peakRssKiB();
    GridPass drag{"scroll bar, a page a frame, down"}, wheel{"wheel, half a row a frame, up"};
    qint64 cacheBytes = 0;
    {
        TBrowser browser;
        browser.resize(1280, 800);
        browser.show();
        if (!QTest::qWaitForWindowExposed(&browser)) throw std::runtime_error("browser not shown");
        if (!browser.openArchive(QString::fromStdString(archive.string())))
            throw std::runtime_error("cannot open " + archive.string());
        browser.findChild<QAction*>("ActionThumbnails")->trigger();
        auto* grid = browser.findChild<browser::ThumbnailView*>("ThumbnailView");
        scrollGrid(*grid, grid->verticalScrollBar()->pageStep(), drag);
        cacheBytes = grid->cache().bytes();
        grid->cache().clear();  // the wheel's pass starts cold too
        scrollGrid(*grid, -std::max(1, grid->gridSize().height() / 2), wheel);
        cacheBytes = std::max(cacheBytes, grid->cache().bytes());
    }
    const long peak = peakRssKiB();
    fs::remove(archive);
    char line[400];
    std::snprintf(line, sizeof line,
                  "thumbnail grid, %d PNGs of 640 x 480 (%zu MiB) in 1280 x 800\n", o.gridPictures,
                  bytes >> 20);
    std::string text = line;
    for (GridPass* pass : {&drag, &wheel}) {
        std::vector<double>& f = pass->frames;
        std::sort(f.begin(), f.end());
        const double longest = f.empty() ? 0 : f.back();
        const double p99 = f.empty() ? 0 : f[f.size() * 99 / 100];
        const auto slow = std::count_if(f.begin(), f.end(), [](double ms) { return ms > 33; });
        std::snprintf(line, sizeof line,
                      "  %-34s %5.1f s, %4zu frames of 16 ms: longest %5.1f ms, 99th percentile "
                      "%5.1f ms, %ld over 33 ms (target: none: %s); %4d decodes, %4d cancelled; "
                      "last screen shown %.0f ms after\n",
                      pass->how, pass->seconds, f.size(), longest, p99, long(slow),
                      slow == 0 ? "met" : "missed", pass->requested, pass->cancelled,
                      pass->settledMs);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "  peak RSS %ld MB, %ld MB before, thumbnails kept %lld KiB (target < 300 MB: "
                  "%s)\n",
                  peak / 1024, before / 1024, cacheBytes / 1024,
                  peak < 300 * 1024 ? "met" : "missed");
    return text + line;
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
    // The archives it opens are not the user's recent ones.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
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
            firstPaintRatio(o, small) + extractionRatios(o, small) + previewWalk(o) +
            thumbnailScroll(o);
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
