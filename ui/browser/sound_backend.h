// Sound playback, which a plugin of its own provides: Qt Multimedia brings its codecs, the sound
// server's client and Qt Network, so the browser loads it only when Play is first pressed, and a
// system without it still has a browser that says how to get it.
#pragma once

#include <QString>
#include <QtPlugin>
#include <functional>
#include <memory>

class QIODevice;

namespace browser {

// A sound being played; destroying it stops it.
class SoundPlayback {
public:
    virtual ~SoundPlayback() = default;
    // Goes on playing from `milliseconds` after the start.
    virtual void seek(qint64 milliseconds) = 0;
};

// What a playback tells, each on the window thread while the playback lives: `ended` when it
// stops by itself, `failed` with the back end's reason, `moved` with the position and the
// duration in milliseconds (0 while it is not known) as it plays.
struct SoundCallbacks {
    std::function<void()> ended;
    std::function<void(const QString&)> failed;
    std::function<void(qint64 position, qint64 duration)> moved;
};

// Callbacks rather than signals: the plugin and the program each have their own copy of any
// meta-object this header would declare.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Whether there is a sound output to play to: Qt's players end the process when there is none.
    virtual bool hasOutput() const = 0;
    // Plays `device`, open for reading, whose container `extension` names ("WAV").
    virtual std::unique_ptr<SoundPlayback> play(QIODevice* device, const QString& extension,
                                                SoundCallbacks callbacks) = 0;
};

}  // namespace browser

#define QuillmereSoundBackend_iid "org.example.quillmere.SoundBackend/2"
Q_DECLARE_INTERFACE(browser::SoundBackend, QuillmereSoundBackend_iid)
