// An archive's thumbnail for file managers: its first picture, or its first four in a grid. Needs
// no display.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <chrono>
#include <string>

#include "vct/io.h"

namespace thumbnail {

// Four pictures or more are shown two by two.
constexpr int GridPictures = 4;
constexpr int MaxSize = 4096;

// A file manager runs the thumbnailer on every archive a folder shows, unattended: however the
// archive is made, one run costs at most this much.
struct Limits {
    int failedDecodes = 3;  // pictures that may fail to decode before the rest are passed over
    std::chrono::milliseconds deadline{10000};  // no further picture is decoded after it
};

struct Outcome {
    QImage image;     // null when there is nothing to show
    QString problem;  // then why: the archive cannot be read, or holds no picture to show
    int decodes = 0;  // pictures whose decoding was tried
};

// The first picture member that decodes, scaled down to fit a square of `size` pixels (never
// enlarged); with four or more, the first four side by side in a 2 × 2 grid of that square.
// Pictures that Qt's image reader refuses (damaged, or beyond its allocation limit, as in the
// browser's preview) are passed over. Reads the header, the directory, the first bytes of the
// members up to the last picture shown, and of each picture only what its reader asks for. Each
// distinct byte range is decoded once, at the size it is shown at where its format allows, and
// only the scaled picture is kept.
Outcome render(const std::string& archive, int size, vct::Io& io = vct::Io::system(),
               const Limits& limits = {});

// The file a thumbnail is written into. A thumbnail service may have created it and read it back
// through a descriptor of its own, so it is written in place, never replaced; it is never the
// archive itself nor anything but a regular file (a link is not followed).
class Output {
public:
    Output(const std::string& path, const std::string& archive, vct::Io& io = vct::Io::system());
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Why OUTPUT cannot take a thumbnail; empty when it can.
    const QString& problem() const { return problem_; }
    // Replaces the file's contents with `bytes`. On failure it is left empty, or removed when
    // this run created it. Empty, or why it failed.
    QString write(const QByteArray& bytes);

private:
    QString fail(int error);
    void removeCreated();
    void emptyAgain();

    vct::Io& io_;
    std::string path_;
    int fd_ = -1;
    bool created_ = false, written_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    QString problem_;
};

}  // namespace thumbnail
