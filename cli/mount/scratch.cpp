/*
 * Keeps files in a temporary directory reached through one descriptor. make() must succeed before
 * files are created, renamed or removed, as those calls resolve names against that descriptor. The
 * destructor only closes it, so the directory stays on disk unless removeAll() ran.
 */
#include "cli/mount/scratch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace cli::mounting {

Scratch::~Scratch() {
    if (fd_ >= 0) ::close(fd_);
}

int Scratch::make() {
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmere-mount-XXXXXX";
    if (!::mkdtemp(pattern.data())) return errno;  // mode 0700
    path_ = pattern;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
}

int Scratch::create(const std::string& name) {
    if (name.empty()) return ::openat(fd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    return ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

int Scratch::rename(const std::string& from, const std::string& to) {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? 0 : errno;
}

int Scratch::remove(const std::string& name) {
    // A name that is already gone counts as removed.
    return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

void Scratch::removeAll() {
    if (fd_ < 0) return;
    std::vector<std::string> names;
    // closedir() also closes the descriptor it was given, so it gets a duplicate and fd_ still
    // serves the removals below.
    if (DIR* dir = ::fdopendir(::dup(fd_))) {
        while (const dirent* e = ::readdir(dir))
            if (const std::string_view n = e->d_name; n != "." && n != "..") names.emplace_back(n);
        ::closedir(dir);
    }
    for (const std::string& name : names) static_cast<void>(remove(name));
    ::rmdir(path_.c_str());
}

}  // namespace cli::mounting
