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

// The constructor ties the player's signals to the callbacks before it calls play(), so an early
// error is heard as well. The class is no QObject, so the player itself is the context of the
// connections.
class Playback : public browser::SoundPlayback {
public:
    Playback(QIODevice* device, const QString& extension, browser::SoundCallbacks callbacks) {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_,
                         [ended = std::move(callbacks.ended)](QMediaPlayer::PlaybackState state) {
                             // A change to playing or to paused is no end of the sound, so just
                             // the stopped state calls `ended`.
                             if (state == QMediaPlayer::StoppedState) ended();
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [failed = std::move(callbacks.failed)](
                             QMediaPlayer::Error, const QString& text) { failed(text); });
        // Both signals below share this closure: each carries one of the two numbers, so the pair
        // is read from the player instead. `moved` may be left empty; the other two callbacks are
        // called unchecked and must be set.
        const auto moved = [this, moved = std::move(callbacks.moved)] {
            if (moved) moved(player_.position(), player_.duration());
        };
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, moved);
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, moved);
        // The name's extension tells the back end the container.
        player_.setSourceDevice(device, QUrl(QStringLiteral("member.") + extension));
        player_.play();
    }
    void seek(qint64 milliseconds) override { player_.setPosition(milliseconds); }
    ~Playback() override {
        // Stopping is no end of the sound the browser should hear of.
        QObject::disconnect(&player_, nullptr, nullptr, nullptr);
        player_.stop();
    }

private:
    // Declared before the player so that it is destroyed after it: the player plays into the
    // output but does not own it.
    QAudioOutput output_;
    QMediaPlayer player_;
};

class MultimediaBackend : public QObject, public browser::SoundBackend {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuillmereSoundBackend_iid)
    Q_INTERFACES(browser::SoundBackend)

public:
    bool hasOutput() const override { return !QMediaDevices::audioOutputs().isEmpty(); }
    std::unique_ptr<browser::SoundPlayback> play(QIODevice* device, const QString& extension,
                                                 browser::SoundCallbacks callbacks) override {
        // The player does not own `device`, so the caller keeps it alive and open for as long as
        // the playback lives.
        return std::make_unique<Playback>(device, extension, std::move(callbacks));
    }
};

}  // namespace

#include "multimedia_backend.moc"
