// The pane beside the table that shows the selected member: a picture, a text, a sound's
// format with playback, or the first bytes in hex.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <memory>
#include <optional>

#include "preview.h"

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace browser {

class SoundBackend;
class SoundPlayer;

class PreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // Starts reading the member's preview off the window thread; `shown` follows.
    void preview(const std::shared_ptr<const OpenArchive>& archive, const Member& member,
                 MemberType type);
    // Says `text` instead of a preview.
    void say(const QString& text);
    bool loading() const { return loading_; }
    // How many decodes were started: one at a time, however fast rows are passed.
    int decodes() const { return decodes_; }

    // Whether the sound plugin is there (loading it, and Qt Multimedia with it).
    static bool canPlay();
    // Plays through `backend` instead of the plugin; null goes back to the plugin.
    static void setSoundBackendForTests(SoundBackend* backend);

signals:
    void shown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Over the picture: Ctrl+wheel zooms, dragging pans.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QHBoxLayout* zoomButtons();
    // Fits (nothing), shows at the picture's own size (0) or zooms by the factor.
    void zoomBy(std::optional<double> factor);
    double shownScale() const;  // of the picture's own size, as shown
    void showZoom();
    void startDecode(QSize fit);
    void decoded();
    void present(const Preview& preview);
    void presentImage(const Preview& preview);
    void presentAudio(const Preview& preview);
    void fitImage();
    // The hex lines with as many bytes a line as the pane's width shows whole: 16, 8 or 4.
    void fitHex();
    void togglePlayback();
    void stopPlayback();
    void showPosition(qint64 at, qint64 length);

    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* imageArea_ = nullptr;
    QLabel* image_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPlainTextEdit* hex_ = nullptr;
    QLabel* audio_ = nullptr;
    QPushButton* play_ = nullptr;
    QSlider* position_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* zoomLabel_ = nullptr;

    QByteArray hexBytes_;  // what the hex view shows
    int hexPerLine_ = 0;   // and how many a line
    QImage picture_;       // as decoded: reduced to what it was shown at, when it was larger
    QSize fullSize_;
    std::optional<double> zoom_;  // the scale chosen; none fits the pane
    // The mode the next picture opens in: its own size rather than fitted. A zoom by a factor is
    // for the picture it was chosen on only.
    bool actualSize_ = false;
    std::optional<QPoint> dragFrom_;  // where a drag that pans the picture was last
    std::shared_ptr<const OpenArchive> archive_;
    Member member_;
    MemberType type_ = MemberType::Other;
    std::unique_ptr<SoundPlayer> player_;
    // One decode at a time, off Qt's global pool, which painting waits on (see Document).
    QThreadPool decoder_;
    // The decode under way; cancelled when another member or none is to be shown.
    QFutureWatcher<Preview> watcher_;
    bool decoding_ = false;  // started, and its end not handled yet
    bool wanted_ = false;    // a decode waits for the one under way to end
    QSize fit_;              // what the waiting decode is for
    bool loading_ = false;
    int decodes_ = 0;
};

}  // namespace browser
