// The private directory that holds the files dragged out of one browser process. Its owner holds
// a lock on a file inside it for as long as it lives, so a directory whose lock nobody holds was
// left by a process that ended, however it ended, and can be removed.
#pragma once

#include <QString>
#include <memory>

#include "vct/io.h"

namespace browser {

class DragDirectory {
public:
    // A new directory "Quillmere-XXXXXX" under `parent`, readable by its owner only; null, with
    // errno, when it cannot be made. Its files and its lock go through `io`; the removal of what
    // is in it goes through Qt's listing of directories, which the seam has no call for.
    static std::unique_ptr<DragDirectory> create(const QString& parent,
                                                 vct::Io& io = vct::Io::system());
    ~DragDirectory();  // removes it with everything in it
    DragDirectory(const DragDirectory&) = delete;
    DragDirectory& operator=(const DragDirectory&) = delete;

    QString path() const { return path_; }

    // Removes the drag directories under `parent` that are ours and whose lock nobody holds, and
    // says how many. One without a lock file is kept: it was not made this way.
    static int sweep(const QString& parent, vct::Io& io = vct::Io::system());

private:
    DragDirectory(QString path, int lockFd, vct::Io& io)
        : path_(std::move(path)), lockFd_(lockFd), io_(io) {}

    QString path_;
    int lockFd_;
    vct::Io& io_;
};

// The name of the lock file inside a drag directory.
constexpr const char* DragLockName = ".lock";

}  // namespace browser
