// The preview pane: pictures, texts in either encoding, sounds' formats and hex, read off the
// window thread and capped however large the member is.
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>

#include "browser/preview.h"
#include "browser/sound_backend.h"
#include "browser_fixture.h"
#include "support/archive_builder.h"

namespace uitest {
namespace {

using vct::testing::ArchiveBuilder;

class BrowserPreview : public BrowserTest {
protected:
    QString page() { return child<QStackedWidget>("PreviewPages")->currentWidget()->objectName(); }
    QString note() { return child<QLabel>("PreviewNote")->text(); }
    QString text(const char* view) { return child<QPlainTextEdit>(view)->toPlainText(); }
    QSize picture() { return child<QLabel>("PreviewImage")->pixmap().size(); }
};

struct PreviewCase {
    const char* member;
    const char* page;                // the pane's page that shows it
    std::vector<const char*> shows;  // what that page's text, or the note below it, holds
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.member;
}

class BrowserPreviewOf : public BrowserPreview,
                         public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(BrowserPreviewOf, ShowsTheMemberOnItsPage) {
    open(writeSample());
    previewOf(QString::fromUtf8(GetParam().member));
    ASSERT_EQ(page(), QLatin1String(GetParam().page));
    const QString page = this->page();
    QString shown = note();
    if (page == "PreviewText" || page == "PreviewHex") shown += text(GetParam().page);
    if (page == "PreviewAudioPage") shown += child<QLabel>("PreviewAudio")->text();
    for (const char* part : GetParam().shows)
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part)))
            << part << " not in " << shown.toStdString();
    EXPECT_TRUE(
        child<QLabel>("PreviewTitle")->text().startsWith(QString::fromUtf8(GetParam().member)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BrowserPreviewOf,
    ::testing::Values(
        PreviewCase{"BG01.BMP", "PreviewImagePage", {"BMP picture, 8 × 6 pixels"}},
        PreviewCase{"TITLE.PNG", "PreviewImagePage", {"PNG picture, 40 × 30 pixels"}},
        PreviewCase{"PHOTO.JPG", "PreviewImagePage", {"JPEG picture, 16 × 16 pixels"}},
        PreviewCase{"SE1.WAV",
                    "PreviewAudioPage",
                    {"Format: PCM", "Rate: 22,050 Hz", "Channels: 2", "Bits per sample: 16",
                     "Duration: 0:01.000"}},
        PreviewCase{"BGM.OGG",
                    "PreviewAudioPage",
                    {"Format: Vorbis", "Rate: 44,100 Hz", "Channels: 2", "Duration: 0:10.000"}},
        PreviewCase{"README.TXT", "PreviewText", {"Text in UTF-8", "Hello, 世界\nsecond line"}},
        PreviewCase{"表紙.TXT",
                    "PreviewText",
                    {"Text in code page 932", "吾輩は猫である。名前はまだ無い。"}},
        PreviewCase{"DATA.BIN",
                    "PreviewHex",
                    {"00000000  00 01 02 03",
                     // However many bytes a line the pane's width gives.
                     "00000020  20 21 22 23", "*+|"}}));

// The type is told from the first 512 bytes; a character cut at their end is whole only when the
// member goes on. The table and the preview agree either way.
struct SniffCase {
    const char* what;
    std::string bytes;
    const char* type;  // in the table
    const char* page;
    const char* note;  // the preview's
};

void PrintTo(const SniffCase& c, std::ostream* os) {
    *os << c.what;
}

class BrowserSniff : public BrowserPreview, public ::testing::WithParamInterface<SniffCase> {};

TEST_P(BrowserSniff, TypeAndPreviewAgree) {
    const auto archive = dir / "SNIFF.VCT";
    ArchiveBuilder().member("T", "TXT", GetParam().bytes).write(archive);
    open(archive);
    EXPECT_EQ(view()->index(0, browser::MemberModel::TypeColumn).data().toString(),
              GetParam().type);
    previewOf("T.TXT");
    EXPECT_EQ(page(), GetParam().page);
    EXPECT_EQ(note(), GetParam().note);
}

const std::string ascii511(511, 'a');

INSTANTIATE_TEST_SUITE_P(CutOrNot, BrowserSniff,
                         ::testing::Values(SniffCase{"512 bytes ending in a lone lead byte",
                                                     ascii511 + "\x82", "other", "PreviewHex", ""},
                                           SniffCase{"a character across the 512th byte",
                                                     ascii511 + "\x82\xA0", "text", "PreviewText",
                                                     "Text in code page 932"},
                                           SniffCase{"longer, a character across the 512th byte",
                                                     ascii511 + "\x82\xA0" + ascii511, "text",
                                                     "PreviewText", "Text in code page 932"},
                                           SniffCase{"512 bytes of ASCII", ascii511 + "b", "text",
                                                     "PreviewText", "Text in UTF-8"}));

TEST_F(BrowserPreview, APictureSmallerThanThePaneShowsAtItsOwnSizeAndZooms) {
    open(writeSample());
    previewOf("TITLE.PNG");
    EXPECT_EQ(picture(), QSize(40, 30));
    const QImage shown = child<QLabel>("PreviewImage")->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(37, 27), QColor(Qt::white));
    child<QToolButton>("PreviewZoomIn")->click();
    EXPECT_EQ(picture(), QSize(50, 38));
    child<QToolButton>("PreviewZoomOut")->click();
    child<QToolButton>("PreviewZoomOut")->click();
    EXPECT_EQ(picture(), QSize(32, 24));
    child<QToolButton>("PreviewFit")->click();
    EXPECT_EQ(picture(), QSize(40, 30));
}

TEST_F(BrowserPreview, ALargePictureIsDecodedReducedToThePaneAndInFullAtOneToOne) {
    const auto archive = dir / "LARGE.VCT";
    ArchiveBuilder().member("WIDE", "PNG", pngBytes(3000, 1500)).write(archive);
    open(archive);
    previewOf("WIDE.PNG");
    auto* area =
        static_cast<QScrollArea*>(child<QLabel>("PreviewImage")->parentWidget()->parentWidget());
    const QSize room = area->maximumViewportSize();
    const QSize fitted = picture();
    EXPECT_TRUE(fitted.width() == room.width() || fitted.height() == room.height())
        << fitted.width();
    EXPECT_LE(fitted.width(), room.width());
    EXPECT_NEAR(double(fitted.width()) / fitted.height(), 2.0, 0.05);
    EXPECT_EQ(note(), "PNG picture, 3,000 × 1,500 pixels");
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    child<QToolButton>("PreviewActualSize")->click();
    ASSERT_TRUE(shown.wait(PatienceMs));  // decoded again, in full
    EXPECT_EQ(picture(), QSize(3000, 1500));
    EXPECT_EQ(child<QLabel>("PreviewImage")->pixmap().toImage().pixelColor(1499, 749),
              QColor(Qt::red));
}

// The zoom says its mode and percentage; 1:1 stays chosen for the pictures after it, a zoom by a
// factor only for its own picture, and a small picture after a large one at 1:1 is whole.
TEST_F(BrowserPreview, TheZoomSaysItsModeAndAFactorStaysWithItsPicture) {
    const auto archive = dir / "MAPS.VCT";
    ArchiveBuilder()
        .member("MAP", "PNG", pngBytes(3000, 1500))
        .member("ICON", "PNG", pngBytes(40, 30))
        .member("LOGO", "PNG", pngBytes(60, 20))
        .write(archive);
    open(archive);
    const auto zoom = [&] { return child<QLabel>("PreviewZoom")->text(); };
    previewOf("ICON.PNG");
    EXPECT_EQ(zoom(), "Fit, 100%");
    EXPECT_EQ(child<QToolButton>("PreviewFit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_9));
    child<QToolButton>("PreviewZoomIn")->click();
    EXPECT_EQ(zoom(), "Zoom, 125%");
    previewOf("LOGO.PNG");  // the factor was for the icon only
    EXPECT_EQ(picture(), QSize(60, 20));
    EXPECT_EQ(zoom(), "Fit, 100%");
    previewOf("MAP.PNG");
    EXPECT_TRUE(zoom().startsWith("Fit, ")) << zoom().toStdString();
    EXPECT_NE(zoom(), "Fit, 100%");
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    child<QToolButton>("PreviewActualSize")->click();
    ASSERT_TRUE(shown.wait(PatienceMs));
    EXPECT_EQ(zoom(), "1:1, 100%");
    previewOf("ICON.PNG");
    EXPECT_EQ(picture(), QSize(40, 30));
    EXPECT_EQ(zoom(), "1:1, 100%");
    child<QToolButton>("PreviewFit")->click();
    previewOf("MAP.PNG");
    EXPECT_TRUE(zoom().startsWith("Fit, ")) << zoom().toStdString();
}

// Ctrl+wheel over the picture zooms it; a drag moves it in the pane.
TEST_F(BrowserPreview, CtrlWheelZoomsAndDraggingPans) {
    const auto archive = dir / "MAP.VCT";
    ArchiveBuilder().member("MAP", "PNG", pngBytes(3000, 1500)).write(archive);
    open(archive);
    previewOf("MAP.PNG");
    auto* area =
        static_cast<QScrollArea*>(child<QLabel>("PreviewImage")->parentWidget()->parentWidget());
    QWidget* viewport = area->viewport();
    const QSize fitted = picture();
    const QPointF middle = QRectF(viewport->rect()).center();
    QWheelEvent up(middle, viewport->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_NEAR(picture().width(), fitted.width() * 1.25, 1.0);
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    child<QToolButton>("PreviewActualSize")->click();
    ASSERT_TRUE(shown.wait(PatienceMs));
    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    across->setValue(500);
    down->setValue(300);
    const QPoint from = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(120, 40)),
                     viewport->mapToGlobal(QPointF(from - QPoint(120, 40))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(120, 40));
    EXPECT_EQ(across->value(), 620);
    EXPECT_EQ(down->value(), 340);
}

// A one-bit picture in two colours, as paint programs save a drawing. Qt's smooth scaling keeps
// it one bit and loses its colours: a reduced one is scaled in full colour.
TEST_F(BrowserPreview, AOneBitPictureKeepsItsColoursWhenReduced) {
    const auto oneBit = [](int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.setColorTable({QColor(Qt::red).rgb(), QColor(Qt::white).rgb()});
        image.fill(1);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, 0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        EXPECT_EQ(QImage::fromData(bytes).depth(), 1);
        return bytes.toStdString();
    };
    const auto archive = dir / "MONO.VCT";
    ArchiveBuilder()
        .member("LARGE", "PNG", oneBit(3000, 1500))
        .member("SMALL", "PNG", oneBit(40, 30))
        .write(archive);
    open(archive);
    const auto shown = [&] { return child<QLabel>("PreviewImage")->pixmap().toImage(); };
    previewOf("LARGE.PNG");
    ASSERT_LT(picture().width(), 3000);  // decoded reduced to the pane
    QImage image = shown();
    EXPECT_EQ(image.pixelColor(image.width() * 3 / 4, image.height() * 3 / 4), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(image.width() / 4, image.height() / 4), QColor(Qt::red));
    previewOf("SMALL.PNG");
    child<QToolButton>("PreviewZoomOut")->click();  // reduced as shown, not as decoded
    image = shown();
    ASSERT_EQ(image.size(), QSize(32, 24));
    EXPECT_EQ(image.pixelColor(28, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::red));
}

TEST_F(BrowserPreview, PassingRowsDecodesOneAtATimeAndOnlyTheLastOneWaits) {
    const auto archive = dir / "MANY.VCT";
    ArchiveBuilder builder;
    for (int i = 0; i < 8; ++i)
        builder.member("P" + std::to_string(i), "PNG", pngBytes(2000, 2000));
    builder.write(archive);
    open(archive);
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    // Arrowing down faster than a picture decodes.
    for (int i = 0; i < 8; ++i) select({QString("P%1.PNG").arg(i)});
    ASSERT_TRUE(shown.wait(PatienceMs));
    EXPECT_EQ(pane()->decodes(), 2);  // the first, cancelled, and the last
    EXPECT_TRUE(child<QLabel>("PreviewTitle")->text().startsWith("P7.PNG"));
    EXPECT_EQ(page(), "PreviewImagePage");
}

// The table signals a new current row and a new selection for one key; a large picture is still
// decoded once.
TEST_F(BrowserPreview, ArrowingToARowDecodesItOnce) {
    const auto archive = dir / "TWO.VCT";
    ArchiveBuilder()
        .member("P0", "PNG", pngBytes(2000, 2000))
        .member("P1", "PNG", pngBytes(2000, 2000))
        .write(archive);
    open(archive);
    previewOf("P0.PNG");
    const int before = pane()->decodes();
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Down);
    ASSERT_TRUE(shown.wait(PatienceMs));
    EXPECT_TRUE(child<QLabel>("PreviewTitle")->text().startsWith("P1.PNG"));
    QTest::qWait(100);
    EXPECT_EQ(pane()->decodes(), before + 1);
}

TEST_F(BrowserPreview, MemberOutsideTheArchiveIsNotRead) {
    const auto archive = dir / "LOST.VCT";
    ArchiveBuilder().member("LOST", "TXT", "", 5000, 10).write(archive);
    open(archive);
    previewOf("LOST.TXT");
    EXPECT_EQ(page(), "PreviewMessage");
    EXPECT_EQ(child<QLabel>("PreviewMessage")->text(),
              "LOST.TXT cannot be read: its bytes lie outside the archive.");
}

// The hex view keeps its text column in the pane: fewer bytes a line when it is narrow.
TEST_F(BrowserPreview, TheHexViewFitsItsLinesToThePanesWidth) {
    std::string bytes;
    for (int i = 0; i < 64; ++i) bytes += char(i + 0x40);
    const auto archive = dir / "HEX.VCT";
    ArchiveBuilder().member("DATA", "BIN", bytes).write(archive);
    open(archive);
    previewOf("DATA.BIN");
    auto* hex = child<QPlainTextEdit>("PreviewHex");
    const int glyph = hex->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (const int perLine : {16, 8, 4}) {
        // Room for a line of that many bytes, and not for one of twice as many.
        const int room = browser::hexLineLength(perLine) * glyph + glyph;
        pane()->setFixedWidth(room + (pane()->width() - hex->viewport()->width()) +
                              2 * int(hex->document()->documentMargin()));
        QTest::qWait(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hex->toPlainText().isEmpty(); }, PatienceMs));
        const QString first = hex->toPlainText().section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(first.section(QLatin1Char('|'), 1, 1).size(), perLine) << first.toStdString();
        EXPECT_TRUE(first.endsWith(QLatin1Char('|'))) << first.toStdString();
        EXPECT_LE(first.size() * glyph, hex->viewport()->width()) << perLine;
    }
}

// A blank hex view would look like a preview that failed.
TEST_F(BrowserPreview, AnEmptyMemberSaysSo) {
    const auto archive = dir / "EMPTY.VCT";
    ArchiveBuilder().member("EMPTY", "PNG", "").member("NEG", "DAT", "", 20, -7).write(archive);
    open(archive);
    for (const char* name : {"EMPTY.PNG", "NEG.DAT"}) {
        previewOf(name);
        EXPECT_EQ(page(), "PreviewMessage") << name;
        EXPECT_EQ(child<QLabel>("PreviewMessage")->text(), "This member is empty.");
        EXPECT_TRUE(child<QLabel>("PreviewTitle")->text().startsWith(name));
    }
}

TEST_F(BrowserPreview, DamagedPictureShowsAsHexWithTheReason) {
    const auto archive = dir / "BROKEN.VCT";
    std::string png = pngBytes(20, 20);
    png.resize(40);  // the signature and the start of the header only
    ArchiveBuilder().member("CUT", "PNG", png).write(archive);
    open(archive);
    previewOf("CUT.PNG");
    EXPECT_EQ(page(), "PreviewHex");
    EXPECT_TRUE(note().startsWith("The image cannot be decoded")) << note().toStdString();
    EXPECT_TRUE(text("PreviewHex").startsWith("00000000  89 50 4e 47"));
}

// A member of hundreds of MiB: only its first 64 KiB are read, and the window thread is free
// while they are.
TEST_F(BrowserPreview, HugeMemberShowsItsFirstBytesWithoutHoldingTheWindow) {
    const auto archive = dir / "HUGE.VCT";
    constexpr std::int32_t Huge = 512 << 20;
    const std::int32_t at = 20 + 2 * 32;
    ArchiveBuilder().member("HUGE", "DAT", "", at, Huge).write(archive);
    std::filesystem::resize_file(archive, std::uintmax_t(at) + Huge);  // sparse: reads as zeros
    open(archive);
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    select({"HUGE.DAT"});
    EXPECT_TRUE(pane()->loading());
    ASSERT_TRUE(shown.wait(PatienceMs));
    EXPECT_EQ(page(), "PreviewHex");
    // Every byte read, however many the pane's width shows a line.
    const QString lines = text("PreviewHex");
    const auto perLine = lines.section(QLatin1Char('|'), 1, 1).size();
    ASSERT_GT(perLine, 0);
    EXPECT_EQ(lines.count(QLatin1Char('\n')), 65536 / perLine);
    EXPECT_EQ(note(), "Only the first 65,536 bytes are shown.");
}

TEST_F(BrowserPreview, LongTextShowsItsFirstMebibyte) {
    const auto archive = dir / "LONG.VCT";
    std::string text;
    while (text.size() < (2u << 20))
        text += cp932("日本語の文章、");  // 14 bytes: a cut at 1 MiB splits one
    ArchiveBuilder().member("LONG", "TXT", text).write(archive);
    open(archive);
    previewOf("LONG.TXT");
    EXPECT_EQ(page(), "PreviewText");
    EXPECT_TRUE(note().contains("Text in code page 932")) << note().toStdString();
    EXPECT_TRUE(note().contains("Only the first 1,048,576 bytes are shown."));
    const QString shown = this->text("PreviewText");
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));
    EXPECT_EQ(shown.size(), (1 << 20) / 2);  // whole double-byte characters only
}

// A later selection wins, whichever preview finishes first.
TEST_F(BrowserPreview, OnlyTheLastSelectionIsShown) {
    open(writeSample());
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    select({"TITLE.PNG"});
    select({"DATA.BIN"});
    ASSERT_TRUE(shown.wait(PatienceMs));
    QTest::qWait(100);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(page(), "PreviewHex");
}

// The table makes a row current without selecting it when it gets the focus or loses rows; the
// pane then shows no member, since Rename, Remove and Extract Selected would not act on it.
TEST_F(BrowserPreview, ARowThatIsCurrentButNotSelectedIsNotShown) {
    open(writeSample());
    table()->selectionModel()->setCurrentIndex(view()->index(1, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(page(), "PreviewMessage");
    EXPECT_EQ(child<QLabel>("PreviewTitle")->text(), "");
    EXPECT_FALSE(action("ActionExtractSelected")->isEnabled());
    QSignalSpy shown(pane(), &browser::PreviewPane::shown);
    select({names()[1]});
    ASSERT_TRUE(shown.wait(PatienceMs));
    EXPECT_TRUE(child<QLabel>("PreviewTitle")->text().startsWith(names()[1]));
}

bool multimediaLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

// Plays nothing: it takes what the pane asks and says what a player would.
class RecordingBackend : public browser::SoundBackend {
public:
    class Playback : public browser::SoundPlayback {
    public:
        explicit Playback(std::vector<qint64>& seeks) : seeks_(seeks) {}
        void seek(qint64 milliseconds) override { seeks_.push_back(milliseconds); }

    private:
        std::vector<qint64>& seeks_;
    };
    bool hasOutput() const override { return true; }
    std::unique_ptr<browser::SoundPlayback> play(QIODevice*, const QString& extension,
                                                 browser::SoundCallbacks callbacks) override {
        played << extension;
        this->callbacks = std::move(callbacks);
        return std::make_unique<Playback>(seeks);
    }
    QStringList played;
    browser::SoundCallbacks callbacks;
    std::vector<qint64> seeks;
};

// While a sound plays, the slider follows its position, and moving the slider seeks.
TEST_F(BrowserPreview, ASoundShowsItsPositionAndTheSliderSeeks) {
    RecordingBackend backend;
    browser::PreviewPane::setSoundBackendForTests(&backend);
    const auto restore =
        qScopeGuard([] { browser::PreviewPane::setSoundBackendForTests(nullptr); });
    open(writeSample());
    previewOf("SE1.WAV");
    auto* slider = child<QSlider>("PreviewPosition");
    EXPECT_FALSE(slider->isEnabled());
    child<QPushButton>("PreviewPlay")->click();
    ASSERT_EQ(backend.played, QStringList{"WAV"});
    EXPECT_TRUE(slider->isEnabled());
    backend.callbacks.moved(1500, 4000);
    EXPECT_EQ(slider->maximum(), 4000);
    EXPECT_EQ(slider->value(), 1500);
    EXPECT_EQ(child<QLabel>("PreviewTime")->text(), "0:01.500 of 0:04.000");
    // A click beside the handle steps a tenth on; a drag seeks where it is let go.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    slider->setSliderDown(true);
    backend.callbacks.moved(1600, 4000);  // held: the handle stays where the user has it
    EXPECT_EQ(slider->value(), 1900);
    slider->setSliderPosition(3000);
    slider->setSliderDown(false);
    EXPECT_EQ(backend.seeks, (std::vector<qint64>{1900, 3000}));
    child<QPushButton>("PreviewPlay")->click();  // Stop
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_TRUE(child<QLabel>("PreviewTime")->text().isEmpty());
}

// Qt Multimedia, its codecs and the sound server's client come with the sound plugin, loaded when
// a sound is first played: a browser that plays nothing never loads them.
TEST_F(BrowserPreview, QtMultimediaIsLoadedOnlyToPlay) {
    open(writeSample());
    previewOf("SE1.WAV");
    EXPECT_FALSE(multimediaLoaded());
#if QUILLMERE_SOUND_PLUGIN
    EXPECT_TRUE(browser::PreviewPane::canPlay());
    EXPECT_TRUE(multimediaLoaded());
#endif
}

// Qt's players end the process when there is no sound output; Play either plays or says why not.
// Playing loads the sound plugin, which a build with Qt Multimedia makes.
TEST_F(BrowserPreview, PlayPlaysOrSaysWhyNot) {
    open(writeSample());
    previewOf("SE1.WAV");
    auto* play = child<QPushButton>("PreviewPlay");
    EXPECT_TRUE(play->isEnabled());
    if (!browser::PreviewPane::canPlay()) {
        play->click();
        EXPECT_EQ(note(),
                  "Sounds are played by the package quillmere-sound, which is not installed.");
        return;
    }
    play->click();
    QTest::qWait(100);
    if (play->text() == "Stop") {
        play->click();
        EXPECT_EQ(play->text(), "Play");
    } else {
        EXPECT_EQ(note(), "There is no sound output to play to.");
    }
}

}  // namespace
}  // namespace uitest
