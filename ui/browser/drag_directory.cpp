#include "drag_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace browser {

namespace {

// The lock file appears under its name only once it is locked: a sweep running meanwhile never
// finds it unlocked. Where unnamed files are not supported, a sweep may see it unlocked for the
// moment between its creation and its lock, and the directory is then not made.
int lockedFile(vct::Io& io, const QString& dir) {
    const QByteArray where = QFile::encodeName(dir);
    const int fd = io.open(where.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray name = where + '/' + DragLockName;
    if (io.flock(fd, LOCK_EX) != 0 ||
        io.linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
        (void)io.close(fd);
        return -1;
    }
    return fd;
}

// Whether the directory `path` is ours and its lock file is held by no one.
bool ended(vct::Io& io, const QString& path) {
    const QByteArray dir = QFile::encodeName(path);
    struct stat st {};
    if (io.fstatat(AT_FDCWD, dir.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const QByteArray lock = dir + '/' + DragLockName;
    const int fd = io.open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = io.flock(fd, LOCK_EX | LOCK_NB) == 0;
    (void)io.close(fd);  // only locked
    return free;
}

// A new directory `prefix` and six random letters and digits, as mkdtemp(3) makes one.
QString madeUnique(vct::Io& io, const QString& prefix) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString path = prefix;
        for (int i = 0; i < 6; ++i)
            path += QLatin1Char(Letters[QRandomGenerator::global()->bounded(62)]);
        if (io.mkdir(QFile::encodeName(path).constData(), 0700) == 0) return path;
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

std::unique_ptr<DragDirectory> DragDirectory::create(const QString& parent, vct::Io& io) {
    const QString path = madeUnique(io, parent + QStringLiteral("/Quillmere-"));
    if (path.isEmpty()) return nullptr;
    const int fd = lockedFile(io, path);
    if (fd < 0) {
        const int error = errno;
        (void)io.unlinkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_REMOVEDIR);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<DragDirectory>(new DragDirectory(path, fd, io));
}

DragDirectory::~DragDirectory() {
    QDir(path_).removeRecursively();
    (void)io_.close(lockFd_);  // released only once the directory is gone
}

int DragDirectory::sweep(const QString& parent, vct::Io& io) {
    int removed = 0;
    const QDir dir(parent);
    const QStringList candidates = dir.entryList({QStringLiteral("Quillmere-??????")},
                                                 QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : candidates)
        if (ended(io, dir.filePath(name)) && QDir(dir.filePath(name)).removeRecursively())
            ++removed;
    return removed;
}

}  // namespace browser
