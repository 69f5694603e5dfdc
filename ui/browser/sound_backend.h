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
};

// Callbacks rather than signals: the plugin and the program each have their own copy of any
// meta-object this header would declare.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Whether there is a sound output to play to: Qt's players end the process when there is none.
    virtual bool hasOutput() const = 0;
    // Plays `device`, open for reading, whose container `extension` names ("WAV"). `ended` is
    // called when it stops by itself, `failed` with the back end's reason; both on the window
    // thread, while the playback lives.
    virtual std::unique_ptr<SoundPlayback> play(QIODevice* device, const QString& extension,
                                                std::function<void()> ended,
                                                std::function<void(const QString&)> failed) = 0;
};

}  // namespace browser

#define QuillmereSoundBackend_iid "org.example.quillmere.SoundBackend/1"
Q_DECLARE_INTERFACE(browser::SoundBackend, QuillmereSoundBackend_iid)
