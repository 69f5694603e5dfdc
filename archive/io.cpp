#include "vct/io.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace vct {

int Io::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t Io::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t Io::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
int Io::close(int fd) {
    return ::close(fd);
}
int Io::fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
int Io::stat(const char* path, struct stat* st) {
    return ::stat(path, st);
}
int Io::mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}
int Io::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int Io::exchange(const char* a, const char* b) {
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}
int Io::unlink(const char* path) {
    return ::unlink(path);
}

Io& Io::system() {
    static Io io;
    return io;
}

void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vct
