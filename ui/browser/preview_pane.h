// The pane beside the table that shows the selected member: a picture, a text, a sound's
// format with playback, or the first bytes in hex.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <memory>

#include "preview.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace browser {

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

    // Whether this build can play sounds.
    static bool canPlay();

signals:
    void shown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void present(const Preview& preview);
    void presentImage(const Preview& preview);
    void presentAudio(const Preview& preview);
    void fitImage();
    void togglePlayback();
    void stopPlayback();

    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* message_ = nullptr;
    QScrollArea* imageArea_ = nullptr;
    QLabel* image_ = nullptr;
    QToolButton* actualSize_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPlainTextEdit* hex_ = nullptr;
    QLabel* audio_ = nullptr;
    QPushButton* play_ = nullptr;

    QImage picture_;
    std::shared_ptr<const OpenArchive> archive_;
    Member member_;
    std::unique_ptr<SoundPlayer> player_;
    // Watches only the latest preview; one finished for an earlier selection is dropped.
    QFutureWatcher<Preview> watcher_;
    bool loading_ = false;
};

}  // namespace browser
