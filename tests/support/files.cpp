/*
 * Lists what stands in a directory and makes the entries tests put there: nodes that are not
 * regular files, and a file changed behind its own timestamps. The three listing functions differ
 * in how deep they look, at names alone, at contents, or at what lstat says of an entry. Most
 * failures throw; makeNode and rewriteInPlaceKeepingTheTime also report through their result,
 * which the caller must check.
 */
#include "support/files.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace vct::testing {

namespace fs = std::filesystem;

Files filesIn(const fs::path& dir) {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // is_regular_file follows links, so a link to a regular file would pass the first test;
        // is_symlink catches it.
        if (!entry.is_regular_file() || entry.is_symlink())
            throw std::runtime_error(entry.path().string() + " is not a regular file");
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    // Checked first because directory_iterator throws for a missing directory.
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> entriesIn(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) throw std::runtime_error("cannot lstat");
        // Only the type bits of the mode are kept, so a change of permissions does not show, while
        // a new file of the same type shows by its inode.
        std::string what = std::to_string(st.st_mode & S_IFMT) + " inode " +
                           std::to_string(st.st_ino) + " device " + std::to_string(st.st_rdev);
        if (S_ISLNK(st.st_mode)) what += " to " + fs::read_symlink(entry.path()).string();
        entries[entry.path().filename().string()] = what;
    }
    return entries;
}

const char* nameOf(Node node) {
    // In the order of the Node enumerators, whose values are the indexes here.
    static constexpr const char* names[] = {"directory", "FIFO", "socket", "device node",
                                            "dangling link"};
    return names[static_cast<int>(node)];
}

namespace {

void makeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    if (bound != 0) throw std::runtime_error("cannot bind " + path.string());
}

}  // namespace

bool makeNode(const fs::path& path, Node node) {
    switch (node) {
        case Node::Directory:
            fs::create_directory(path);
            return true;
        case Node::Fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot mkfifo");
            return true;
        case Node::Socket:
            makeSocket(path);
            return true;
        case Node::Device:
            // The numbers of /dev/null, in the test's own directory.
            if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return true;
            // Making a device node takes a privilege; its lack is an answer for the caller, while
            // other errors throw.
            if (errno == EPERM) return false;
            throw std::runtime_error("cannot mknod " + path.string());
        case Node::DanglingLink:
            fs::create_symlink("nowhere.VCT", path);
            return true;
    }
    return false;
}

bool rewriteInPlaceKeepingTheTime(const std::filesystem::path& path, const std::string& bytes) {
    // Taken before the write, which moves the modification time.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Without O_TRUNC, so the file keeps its inode and whatever lies past the end of `bytes`.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written =
        ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    // Set after the write, or the write would move the time again; setting them itself updates the
    // change time.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool timed = ::futimens(fd, times) == 0;
    // close stands first so that it runs even when the write or the times failed.
    return ::close(fd) == 0 && written && timed;
}

}  // namespace vct::testing
