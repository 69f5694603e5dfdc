#include "cli/mount/session.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli::mounting {

namespace {

// $XDG_STATE_HOME/quillmere, or its default.
std::string stateRoot() {
    const char* state = ::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = ::getenv("HOME");
        const passwd* user = home && home[0] == '/' ? nullptr : ::getpwuid(::getuid());
        base = std::string(home && home[0] == '/' ? home
                           : user                 ? user->pw_dir
                                                  : "/tmp") +
               "/.local/state";
    }
    return base + "/quillmere";
}

// The archive's name for people looking in the directory, and a hash of its whole path, which
// tells two archives of one name apart.
std::string keyOf(const std::string& archive) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : archive) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::filesystem::path(archive).filename().string() + "-" + hex;
}

}  // namespace

Session::Session(const std::string& archive)
    : root_(stateRoot() + "/mounts"), leftOut_(stateRoot() + "/left-out/" + keyOf(archive)) {
    const std::string key = root_ + "/" + keyOf(archive);
    directory_ = key;
    lockPath_ = key + ".lock";
    endPath_ = key + ".end";
}

Session::~Session() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool Session::known() const {
    return ::access(lockPath_.c_str(), F_OK) == 0;
}

int Session::lock(bool wait) {
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    if (ec) return ec.value();
    // Kept for good: removing a lock file lets two processes lock two different files.
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return errno;
    return ::flock(lockFd_, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0 ? 0 : errno;
}

std::optional<SessionEnd> Session::lastEnd() const {
    std::ifstream in(endPath_);
    SessionEnd end;
    if (!(in >> end.status)) return std::nullopt;
    in.ignore(1);
    for (std::string line; std::getline(in, line);) end.lines.push_back(line);
    return end;
}

void Session::forgetEnd() const {
    ::unlink(endPath_.c_str());
}

// Whole or not at all: a reader never finds half of it.
int Session::recordEnd(const SessionEnd& end) const {
    std::ostringstream text;
    text << end.status << '\n';
    for (const std::string& line : end.lines) text << line << '\n';
    const std::string temporary = endPath_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        if (!out.flush()) return EIO;
    }
    return ::rename(temporary.c_str(), endPath_.c_str()) == 0 ? 0 : errno;
}

}  // namespace cli::mounting
