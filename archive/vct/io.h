// The file-system calls the extraction makes, behind one seam so that tests can make them fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace vct {

// Every call returns what its POSIX namesake returns and sets errno the same way.
class Io {
public:
    virtual ~Io() = default;
    virtual int open(const char* path, int flags, mode_t mode = 0);
    virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int close(int fd);
    virtual int fstat(int fd, struct stat* st);
    virtual int stat(const char* path, struct stat* st);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int rename(const char* from, const char* to);
    virtual int exchange(const char* a, const char* b);  // renameat2 with RENAME_EXCHANGE
    virtual int unlink(const char* path);

    static Io& system();
};

// Lets a write past the file-size limit fail with EFBIG instead of ending the process.
void ignoreFileSizeSignal();

}  // namespace vct
