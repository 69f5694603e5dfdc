// The sound back end over Qt Multimedia, loaded by the browser as a plugin.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QIODevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include "sound_backend.h"

namespace {

class Playback : public browser::SoundPlayback {
public:
    Playback(QIODevice* device, const QString& extension, std::function<void()> ended,
             std::function<void(const QString&)> failed) {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_,
                         [ended = std::move(ended)](QMediaPlayer::PlaybackState state) {
                             if (state == QMediaPlayer::StoppedState) ended();
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [failed = std::move(failed)](QMediaPlayer::Error, const QString& text) {
                             failed(text);
                         });
        // The name's extension tells the back end the container.
        player_.setSourceDevice(device, QUrl(QStringLiteral("member.") + extension));
        player_.play();
    }
    ~Playback() override {
        // Stopping is no end of the sound the browser should hear of.
        QObject::disconnect(&player_, nullptr, nullptr, nullptr);
        player_.stop();
    }

private:
    QAudioOutput output_;
    QMediaPlayer player_;
};

class MultimediaBackend : public QObject, public browser::SoundBackend {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuillmereSoundBackend_iid)
    Q_INTERFACES(browser::SoundBackend)

public:
    bool hasOutput() const override { return !QMediaDevices::audioOutputs().isEmpty(); }
    std::unique_ptr<browser::SoundPlayback> play(
        QIODevice* device, const QString& extension, std::function<void()> ended,
        std::function<void(const QString&)> failed) override {
        return std::make_unique<Playback>(device, extension, std::move(ended), std::move(failed));
    }
};

}  // namespace

#include "multimedia_backend.moc"
