#include "drag_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace browser {

namespace {

// The lock file appears under its name only once it is locked: a sweep running meanwhile never
// finds it unlocked. Where unnamed files are not supported, a sweep may see it unlocked for the
// moment between its creation and its lock, and the directory is then not made.
int lockedFile(const QString& dir) {
    const QByteArray where = QFile::encodeName(dir);
    const int fd = ::open(where.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray name = where + '/' + DragLockName;
    if (::flock(fd, LOCK_EX) != 0 ||
        ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the directory `path` is ours and its lock file is held by no one.
bool ended(const QString& path) {
    const QByteArray dir = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const QByteArray lock = dir + '/' + DragLockName;
    const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

std::unique_ptr<DragDirectory> DragDirectory::create(const QString& parent) {
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/Quillmere-XXXXXX"));
    if (!::mkdtemp(pattern.data())) return nullptr;
    const QString path = QFile::decodeName(pattern);
    const int fd = lockedFile(path);
    if (fd < 0) {
        ::rmdir(pattern.constData());
        return nullptr;
    }
    return std::unique_ptr<DragDirectory>(new DragDirectory(path, fd));
}

DragDirectory::~DragDirectory() {
    QDir(path_).removeRecursively();
    ::close(lockFd_);  // released only once the directory is gone
}

int DragDirectory::sweep(const QString& parent) {
    int removed = 0;
    const QDir dir(parent);
    const QStringList candidates = dir.entryList({QStringLiteral("Quillmere-??????")},
                                                 QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : candidates)
        if (ended(dir.filePath(name)) && QDir(dir.filePath(name)).removeRecursively()) ++removed;
    return removed;
}

}  // namespace browser
