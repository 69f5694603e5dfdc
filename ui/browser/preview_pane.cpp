/*
 * Shows the selected member as a picture, text, sound or hex dump, one page at a time. `preview`
 * resets everything through `say`, notes the member and starts a decode on a one-thread pool;
 * `decoded` receives the result on the window thread and `present` fills the page. loading_ says
 * that a result is awaited, decoding_ that a decode is still running, perhaps a cancelled one, and
 * wanted_ that another must follow it. Zooming or resizing a picture goes through `fitImage`,
 * which may start a further decode. Sound plays through a plugin found at run time, for as long as
 * player_ exists.
 */
#include "preview_pane.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "member_device.h"
#include "texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

#include "sound_backend.h"

namespace browser {

namespace {

// Asked before the loaded plugin on every call and never stored in the static below, so tests can
// set it at any time and null brings the real one back.
SoundBackend* testBackend = nullptr;

// The sound plugin, loaded once, when first asked for; null when it is not installed.
SoundBackend* soundBackend() {
    if (testBackend) return testBackend;
    static SoundBackend* const backend = [] {
        // The directories of the environment variable are tried first, then the one relative to
        // the program, then the one fixed at build time; the first that holds a usable plugin
        // wins.
        QStringList dirs = qEnvironmentVariable("QUILLMERE_PLUGIN_PATH")
                               .split(QLatin1Char(':'), Qt::SkipEmptyParts);
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/quillmere")
             << QStringLiteral(QUILLMERE_PLUGIN_DIR);
        for (const QString& dir : dirs) {
            QPluginLoader loader(QDir(dir).filePath(QStringLiteral("quillmere_sound.so")));
            // The plugin stays loaded after `loader` goes out of scope, as QPluginLoader's
            // destructor does not unload it, so the pointer remains valid.
            if (auto* found = qobject_cast<SoundBackend*>(loader.instance())) return found;
        }
        return static_cast<SoundBackend*>(nullptr);
    }();
    return backend;
}

}  // namespace

// Plays a member straight from the archive, without a file. The device outlives the playback.
class SoundPlayer {
public:
    SoundPlayer(SoundBackend& backend, const std::shared_ptr<const OpenArchive>& archive,
                const Member& member, SoundCallbacks callbacks)
        : device_(archive, member) {
        device_.open(QIODevice::ReadOnly);
        playback_ =
            backend.play(&device_, member.name.section(QLatin1Char('.'), -1), std::move(callbacks));
    }
    void seek(qint64 milliseconds) {
        if (playback_) playback_->seek(milliseconds);
    }

private:
    // Declared before playback_ so that it is destroyed after it: the playback was given a pointer
    // to this device.
    MemberDevice device_;
    std::unique_ptr<SoundPlayback> playback_;
};

namespace {

// The values are indexes into pages_, so their order has to be that of the addWidget calls in
// `build`.
enum Page { MessagePage, ImagePage, TextPage, AudioPage, HexPage };

QPlainTextEdit* monospaceView(const char* name, const QString& spoken,
                              QPlainTextEdit::LineWrapMode wrap) {
    auto* view = new QPlainTextEdit;
    view->setObjectName(QLatin1String(name));
    view->setAccessibleName(spoken);
    view->setReadOnly(true);
    view->setLineWrapMode(wrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return view;
}

// Minutes, and seconds to the millisecond with the locale's decimal point: "1:05.250".
QString duration(double seconds) {
    if (seconds < 0) return PreviewPane::tr("unknown");
    const auto minutes = static_cast<long long>(seconds) / 60;
    // Rounded down, not to the nearest: 59.9996 seconds would otherwise print as 60.000 with the
    // minute not yet counted.
    const double rest = std::floor((seconds - double(minutes * 60)) * 1000) / 1000;
    const QLocale locale;
    QString secondsText = locale.toString(rest, 'f', 3);
    // 65.25 seconds leave a rest of 5.25 after one minute, written "5.250" and padded to "05.250"
    // with the locale's own zero.
    if (rest < 10) secondsText.prepend(locale.zeroDigit());
    return PreviewPane::tr("%1:%2").arg(Texts::number(minutes), secondsText);
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    decoder_.setMaxThreadCount(1);
    build();
    connect(&watcher_, &QFutureWatcher<Preview>::finished, this, &PreviewPane::decoded);
    say(tr("Select a member to preview it."));
}

// Defaulted here rather than in the class, because SoundPlayer, which player_ owns, is a complete
// type only in this file.
PreviewPane::~PreviewPane() = default;

void PreviewPane::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("PreviewTitle"));
    title_->setTextFormat(Qt::PlainText);
    // A long name and size would otherwise widen the pane at the table's cost.
    title_->setWordWrap(true);
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("PreviewPages"));
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("PreviewNote"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);
    layout->addWidget(pages_, 1);
    layout->addWidget(note_);

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("PreviewMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    pages_->addWidget(message_);

    auto* imagePage = new QWidget;
    imagePage->setObjectName(QStringLiteral("PreviewImagePage"));
    auto* imageLayout = new QVBoxLayout(imagePage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageArea_ = new QScrollArea;
    imageArea_->setAlignment(Qt::AlignCenter);
    imageArea_->setAccessibleName(tr("Picture"));
    imageArea_->setAccessibleDescription(
        tr("The selected member's picture; scroll to see a part outside the pane"));
    image_ = new QLabel;
    image_->setObjectName(QStringLiteral("PreviewImage"));
    image_->setAccessibleName(tr("Picture"));
    imageArea_->setWidget(image_);
    // Filtered on the viewport, not the area: wheel and mouse events over the picture pass from
    // the label to it, with positions in the viewport's coordinates, which do not shift when the
    // area scrolls.
    imageArea_->viewport()->installEventFilter(this);
    imageLayout->addLayout(zoomButtons());
    imageLayout->addWidget(imageArea_, 1);
    pages_->addWidget(imagePage);

    text_ = monospaceView("PreviewText", tr("Text"), QPlainTextEdit::WidgetWidth);
    pages_->addWidget(text_);

    auto* audioPage = new QWidget;
    audioPage->setObjectName(QStringLiteral("PreviewAudioPage"));
    auto* audioLayout = new QVBoxLayout(audioPage);
    audio_ = new QLabel;
    audio_->setObjectName(QStringLiteral("PreviewAudio"));
    audio_->setTextFormat(Qt::PlainText);
    play_ = new QPushButton(tr("Play"));
    play_->setObjectName(QStringLiteral("PreviewPlay"));
    play_->setAccessibleDescription(tr("Plays the selected sound, or stops it"));
    connect(play_, &QPushButton::clicked, this, &PreviewPane::togglePlayback);
    position_ = new QSlider(Qt::Horizontal);
    position_->setObjectName(QStringLiteral("PreviewPosition"));
    position_->setAccessibleName(tr("Position"));
    position_->setAccessibleDescription(tr("How far the sound has played; move it to seek"));
    position_->setEnabled(false);
    // Dragged, the sound goes on from where the handle is let go; a click beside it steps.
    connect(position_, &QSlider::sliderReleased, this, [this] {
        if (player_) player_->seek(position_->value());
    });
    // At this signal sliderPosition() already has the new place while value() still has the old
    // one. Moves by dragging are left out, or each of them would seek.
    connect(position_, &QSlider::actionTriggered, this, [this](int action) {
        if (player_ && action != QAbstractSlider::SliderMove)
            player_->seek(position_->sliderPosition());
    });
    time_ = new QLabel;
    time_->setObjectName(QStringLiteral("PreviewTime"));
    auto* positionRow = new QHBoxLayout;
    positionRow->addWidget(play_);
    positionRow->addWidget(position_, 1);
    positionRow->addWidget(time_);
    audioLayout->addWidget(audio_);
    audioLayout->addLayout(positionRow);
    audioLayout->addStretch(1);
    pages_->addWidget(audioPage);

    hex_ = monospaceView("PreviewHex", tr("Bytes"), QPlainTextEdit::NoWrap);
    hex_->setAccessibleDescription(tr("The selected member's first bytes, in hexadecimal"));
    pages_->addWidget(hex_);
}

void PreviewPane::setSoundBackendForTests(SoundBackend* backend) {
    testBackend = backend;
}

bool PreviewPane::canPlay() {
    return soundBackend() != nullptr;
}

QHBoxLayout* PreviewPane::zoomButtons() {
    auto* row = new QHBoxLayout;
    // A sign on a button tells a screen reader's user nothing, so each is named in words.
    const auto button = [&](const char* name, const QString& text, const QString& spoken,
                            const QString& tip, QKeySequence key, std::optional<double> factor) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setAccessibleName(spoken);
        b->setAccessibleDescription(tip);
        b->setToolTip(key.isEmpty() ? tip
                                    : tr("%1 (%2)", "a button's tip, then its shortcut")
                                          .arg(tip, key.toString(QKeySequence::NativeText)));
        // Has to follow setText, which replaces a button's shortcut with the mnemonic of its text,
        // or with none.
        b->setShortcut(key);
        connect(b, &QToolButton::clicked, this, [this, factor] { zoomBy(factor); });
        row->addWidget(b);
    };
    button("PreviewFit", tr("Fit"), tr("Fit"),
           tr("Reduce a picture larger than the pane to fit it"),
           QKeySequence(Qt::CTRL | Qt::Key_9), std::nullopt);
    button("PreviewActualSize", tr("1:1"), tr("Actual size"),
           tr("Show the picture at its own size"), QKeySequence(Qt::CTRL | Qt::Key_0), 0.0);
    button("PreviewZoomOut", tr("−"), tr("Zoom out"), tr("Zoom out"), QKeySequence::ZoomOut,
           1 / 1.25);
    button("PreviewZoomIn", tr("+"), tr("Zoom in"), tr("Zoom in"), QKeySequence::ZoomIn, 1.25);
    zoomLabel_ = new QLabel;
    zoomLabel_->setObjectName(QStringLiteral("PreviewZoom"));
    zoomLabel_->setAccessibleName(tr("Zoom"));
    zoomLabel_->setAccessibleDescription(
        tr("How large the picture is shown, against its own size"));
    row->addWidget(zoomLabel_);
    row->addStretch(1);
    return row;
}

// `factor` is nothing for fit, 0 for the picture's own size, or a step such as 1.25. Only the
// first two change actualSize_, the mode in which the next picture opens. A step multiplies the
// scale on show, also that of a fitted picture: fitted at 40 %, one step in gives 50 %. The result
// stays between 1/64 and 16.
void PreviewPane::zoomBy(std::optional<double> factor) {
    if (!factor || *factor == 0) actualSize_ = factor.has_value();
    if (!factor)
        zoom_.reset();
    else
        zoom_ = *factor == 0 ? 1.0 : std::clamp(shownScale() * *factor, 1.0 / 64, 16.0);
    fitImage();
}

void PreviewPane::showZoom() {
    const QString percent = QLocale().toString(qRound(shownScale() * 100)) + QLocale().percent();
    zoomLabel_->setText(!zoom_                         ? tr("Fit, %1").arg(percent)
                        : actualSize_ && *zoom_ == 1.0 ? tr("1:1, %1").arg(percent)
                                                       : tr("Zoom, %1").arg(percent));
}

// Ctrl and the wheel zoom, and the left button drags the picture; returning true keeps the area
// from handling these events as well. Without Ctrl the wheel is passed on and scrolls.
bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched != imageArea_->viewport() || picture_.isNull())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if ((wheel->modifiers() & Qt::ControlModifier) && wheel->angleDelta().y() != 0) {
            zoomBy(wheel->angleDelta().y() > 0 ? 1.25 : 1 / 1.25);
            return true;
        }
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
               type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            dragFrom_ = at;
            imageArea_->viewport()->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        if (type == QEvent::MouseMove && dragFrom_) {
            // Each move is measured from the last one. A drag 10 pixels to the right lowers the
            // scroll value by 10, so that the picture follows the pointer.
            const QPoint moved = at - *dragFrom_;
            dragFrom_ = at;
            QScrollBar* across = imageArea_->horizontalScrollBar();
            QScrollBar* down = imageArea_->verticalScrollBar();
            across->setValue(across->value() - moved.x());
            down->setValue(down->value() - moved.y());
            return true;
        }
        if (type == QEvent::MouseButtonRelease && dragFrom_) {
            dragFrom_.reset();
            imageArea_->viewport()->unsetCursor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The fixed zoom, or else the largest scale up to 1 at which the whole picture fits: 2,000 × 1,000
// in a room of 500 × 500 gives min(1, 0.25, 0.5) = 0.25.
double PreviewPane::shownScale() const {
    if (zoom_) return *zoom_;
    // The size as it is without scroll bars; otherwise bars shown for a zoomed picture would make
    // the fitted one smaller.
    const QSize room = imageArea_->maximumViewportSize();
    if (fullSize_.isEmpty() || room.isEmpty()) return 1.0;
    // Pictures smaller than the pane are shown at their own size, larger ones reduced to fit.
    return std::min({1.0, double(room.width()) / fullSize_.width(),
                     double(room.height()) / fullSize_.height()});
}

// Drops whatever is shown or awaited and puts up a message. Clearing loading_ and wanted_ makes
// `decoded` discard the cancelled decode when it ends, and clearing archive_ lets `preview` accept
// the same member again. It also clears the title and stops the sound, so `preview` has to call it
// before it sets its own state.
void PreviewPane::say(const QString& text) {
    loading_ = false;
    wanted_ = false;
    watcher_.cancel();
    stopPlayback();
    archive_.reset();
    title_->clear();
    note_->clear();
    message_->setText(text);
    pages_->setCurrentIndex(MessagePage);
}

void PreviewPane::preview(const std::shared_ptr<const OpenArchive>& archive, const Member& member,
                          MemberType type) {
    // Asked again for what it shows or reads (the table signals both a new current row and a new
    // selection): a second decode of a large picture would cost as much as the first.
    if (archive_ && archive_ == archive && type_ == type && member_.original == member.original &&
        member_.file == member.file && member_.name == member.name && member_.size == member.size &&
        member_.offset == member.offset)
        return;
    say(tr("Reading…"));
    // A new picture opens in the mode chosen, not at the last one's zoom.
    zoom_ = actualSize_ ? std::optional<double>(1.0) : std::nullopt;
    archive_ = archive;
    member_ = member;
    type_ = type;
    title_->setText(
        tr("%1, %2 bytes").arg(visibleName(member.name), QLocale().toString(member.size)));
    if (member.size <= 0) {
        // Nothing to read: a blank hex view would look like one that failed.
        message_->setText(tr("This member is empty."));
        emit shown();
        return;
    }
    loading_ = true;
    // A fitted picture is decoded for the pane in physical pixels: 400 wide at a ratio of 2 asks
    // for 800. At a fixed zoom the invalid QSize asks for the full picture. While the viewport has
    // no room yet, the pane's own size stands in for it.
    const QSize room = imageArea_->maximumViewportSize();
    startDecode(zoom_ ? QSize()
                      : (QSizeF(room.isEmpty() ? size() : room) * devicePixelRatioF()).toSize());
}

void PreviewPane::startDecode(QSize fit) {
    fit_ = fit;
    // One decode at a time: the one under way was cancelled, and the next starts once its end
    // is handled here.
    if (decoding_) {
        // fit_ and the member fields already hold the newest request, so several made while one
        // decode runs end in a single further decode.
        wanted_ = true;
        return;
    }
    wanted_ = false;
    decoding_ = true;
    ++decodes_;
    // The worker gets copies, not the pane: the fields may change meanwhile, and its shared
    // pointer keeps the archive alive. Cancelling the future is how `say` ends a picture's decode
    // early.
    watcher_.setFuture(QtConcurrent::run(
        &decoder_,
        [archive = archive_, member = member_, type = type_, fit](QPromise<Preview>& promise) {
            promise.addResult(makePreview(archive, member, type, fit,
                                          [&promise] { return promise.isCanceled(); }));
        }));
}

// Runs at the end of each decode, cancelled ones too. decoding_ has to be cleared before
// `startDecode` is called, or that would only set wanted_ again.
void PreviewPane::decoded() {
    decoding_ = false;
    if (wanted_) {
        startDecode(fit_);
        return;
    }
    if (!loading_ || watcher_.future().isCanceled() || watcher_.future().resultCount() == 0)
        return;  // said something else since
    // Cleared before presenting, because `fitImage` starts a sharper decode only while none is
    // awaited.
    loading_ = false;
    present(watcher_.result());
}

void PreviewPane::present(const Preview& p) {
    QStringList notes;
    if (!p.problem.isEmpty()) notes << p.problem;
    switch (p.kind) {
        case Preview::Kind::Image:
            presentImage(p);
            notes << tr("%1 picture, %2 × %3 pixels")
                         .arg(p.imageFormat, QLocale().toString(p.fullSize.width()),
                              QLocale().toString(p.fullSize.height()));
            break;
        case Preview::Kind::Text:
            text_->setPlainText(p.text);
            pages_->setCurrentIndex(TextPage);
            notes << (p.encoding == TextEncoding::Utf8    ? tr("Text in UTF-8")
                      : p.encoding == TextEncoding::Cp932 ? tr("Text in code page 932")
                                                          : tr("Text in code page 932, with bytes "
                                                               "it cannot read shown as �"));
            if (p.cut)
                notes << tr("Only the first %1 bytes are shown.")
                             .arg(Texts::number(TextPreviewLimit));
            break;
        case Preview::Kind::Audio:
            presentAudio(p);
            break;
        case Preview::Kind::Hex:
            hexBytes_ = p.bytes;
            // 0 matches no line length, so `fitHex` writes the new bytes even when the width is
            // unchanged.
            hexPerLine_ = 0;
            pages_->setCurrentIndex(HexPage);
            fitHex();
            if (p.cut)
                notes
                    << tr("Only the first %1 bytes are shown.").arg(Texts::number(HexPreviewLimit));
            break;
        case Preview::Kind::Failed:
            message_->setText(p.problem);
            // The message already gives the reason, so the note below would repeat it.
            notes.clear();
            break;
    }
    note_->setText(notes.join(QLatin1Char('\n')));
    emit shown();
}

void PreviewPane::presentImage(const Preview& p) {
    picture_ = p.image;
    fullSize_ = p.fullSize;
    pages_->setCurrentIndex(ImagePage);
    fitImage();
}

void PreviewPane::presentAudio(const Preview& p) {
    const AudioInfo& a = *p.audio;
    QStringList lines{tr("Format: %1").arg(a.codec), tr("Rate: %1 Hz").arg(Texts::number(a.rate)),
                      tr("Channels: %1").arg(Texts::number(a.channels))};
    if (a.bits > 0) lines << tr("Bits per sample: %1").arg(Texts::number(a.bits));
    lines << tr("Duration: %1").arg(duration(a.seconds));
    audio_->setText(lines.join(QLatin1Char('\n')));
    play_->setText(tr("Play"));
    pages_->setCurrentIndex(AudioPage);
}

void PreviewPane::fitImage() {
    if (picture_.isNull()) return;
    const QSize shown = (QSizeF(fullSize_) * shownScale()).toSize().expandedTo({1, 1});
    // A picture decoded reduced is decoded again once it is to be shown clearly larger; the
    // one decoded stays on show meanwhile.
    const QSize wanted = (QSizeF(shown) * devicePixelRatioF()).toSize().boundedTo(fullSize_);
    // With 800 pixels decoded and 1,600 wanted, 800 < 1,440 starts a decode for 1,600. The tenth
    // of tolerance keeps small changes and rounding from starting one, and loading_ keeps a second
    // from starting meanwhile. `present` comes back here with the result.
    if (archive_ && !loading_ && picture_.width() < wanted.width() * 9 / 10) {
        loading_ = true;
        startDecode(wanted);
    }
    QPixmap pixmap = QPixmap::fromImage(picture_);
    if (pixmap.size() != shown * devicePixelRatioF()) {
        // Enlarged pixels stay sharp; a reduced picture is smoothed.
        const bool reduced = shown.width() < pixmap.width();
        pixmap = pixmap.scaled(shown * devicePixelRatioF(), Qt::KeepAspectRatio,
                               reduced ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    // The pixmap holds physical pixels; the ratio makes the label draw it at the logical size
    // `shown`.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    image_->setPixmap(pixmap);
    image_->resize(shown);
    showZoom();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pages_->currentIndex() == ImagePage) fitImage();
    if (pages_->currentIndex() == HexPage) fitHex();
}

void PreviewPane::fitHex() {
    const int room = hex_->viewport()->width() - 2 * int(hex_->document()->documentMargin());
    const int glyph = std::max(1, hex_->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    // Tries 16, 8, then 4 bytes a line and stops at 4 however narrow the pane is.
    int perLine = 16;
    while (perLine > 4 && hexLineLength(perLine) * glyph > room) perLine /= 2;
    // The text is left alone when the length is the same, which keeps the scroll position and the
    // selection while the pane is resized.
    if (perLine == hexPerLine_) return;
    hexPerLine_ = perLine;
    hex_->setPlainText(hexLines(hexBytes_, perLine));
}

void PreviewPane::togglePlayback() {
    if (player_) {
        stopPlayback();
        return;
    }
    if (!archive_) return;
    SoundBackend* backend = soundBackend();
    if (!backend) {
        note_->setText(
            tr("Sounds are played by the package quillmere-sound, which is not "
               "installed."));
        return;
    }
    // Asked each time: a sound server may have started since.
    if (!backend->hasOutput()) {
        note_->setText(tr("There is no sound output to play to."));
        return;
    }
    // `ended` may still be running inside the playback, which `stopPlayback` destroys, so the stop
    // waits for the event loop. The timer is bound to the pane and lapses with it.
    player_ = std::make_unique<SoundPlayer>(
        *backend, archive_, member_,
        SoundCallbacks{.ended = [this] { QTimer::singleShot(0, this, [this] { stopPlayback(); }); },
                       .failed = [this](const QString& text) { note_->setText(text); },
                       .moved = [this](qint64 at, qint64 length) { showPosition(at, length); }});
    play_->setText(tr("Stop"));
    position_->setEnabled(true);
}

// The player goes first. setValue emits neither sliderReleased nor actionTriggered, so putting the
// handle back to 0 does not seek.
void PreviewPane::stopPlayback() {
    player_.reset();
    if (play_) play_->setText(tr("Play"));
    if (position_) {
        position_->setEnabled(false);
        position_->setValue(0);
        time_->clear();
    }
}

void PreviewPane::showPosition(qint64 at, qint64 length) {
    // Not while the user holds the handle: it stays where it is dragged to.
    if (position_->isSliderDown()) return;
    // The slider counts milliseconds, the unit `seek` takes. The range is set before the value,
    // which the old range could otherwise clamp; an unknown length gives a range of 0.
    position_->setRange(0, int(std::max<qint64>(length, 0)));
    // A page step is a tenth of the sound, 10 seconds at most: 20 seconds give 2,000, three
    // minutes give 10,000 rather than 18,000.
    position_->setPageStep(int(std::clamp<qint64>(length / 10, 1, 10000)));
    position_->setValue(int(at));
    time_->setText(tr("%1 of %2")
                       .arg(duration(double(at) / 1000),
                            length > 0 ? duration(double(length) / 1000) : tr("unknown")));
}

}  // namespace browser
