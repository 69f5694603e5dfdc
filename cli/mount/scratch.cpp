/*
 * Opens or makes a session's directory and keeps its edits there until removeAll() clears them
 * away. make() or open() comes first: both go through openAt(), which sets the paths and
 * descriptors the rest depends on. From then on file work is relative to the descriptor of files/,
 * while note() appends to the journal that changes() later reads back. The journal's layout and
 * the identity line are each written in one function and parsed in another, so the two sides must
 * change together.
 */
#include "cli/mount/scratch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace cli::mounting {

namespace {

constexpr const char* JournalName = "journal";
constexpr const char* IdentityName = "identity";

// Seven numbers in the order that identity() scans them, one space between, so 1 to 7 give "1 2 3
// 4 5 6 7" and a newline in place of the last space.
std::string identityText(const vct::FileIdentity& i) {
    std::string text;
    for (const long long n :
         {static_cast<long long>(i.device), static_cast<long long>(i.inode),
          static_cast<long long>(i.size), static_cast<long long>(i.seconds),
          static_cast<long long>(i.nanoseconds), static_cast<long long>(i.changeSeconds),
          static_cast<long long>(i.changeNanoseconds)})
        text += std::to_string(n) + ' ';
    text.back() = '\n';
    return text;
}

}  // namespace

// Closes descriptors only. What is on disk stays, so that a later open() can take it up.
Scratch::~Scratch() {
    if (fd_ >= 0) ::close(fd_);
    if (journal_ >= 0) ::close(journal_);
}

int Scratch::openAt(const std::string& dir, bool fresh) {
    dir_ = dir;
    files_ = dir + "/files";
    if (fresh) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ec);
        // An existing directory fails here with EEXIST, so a fresh session never mixes with an old
        // one. A parent that could not be created shows up here too, which is why its own error is
        // not looked at.
        if (::mkdir(dir.c_str(), 0700) != 0 || ::mkdir(files_.c_str(), 0700) != 0) return errno;
    }
    fd_ = ::open(files_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return errno;
    const std::string journal = dir + "/" + JournalName;
    // O_CREAT makes the journal exist, empty, as soon as a session is opened; holdsEdits()
    // therefore goes by its size and not by its presence.
    journal_ = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    return journal_ < 0 ? errno : 0;
}

int Scratch::make(const std::string& dir, const vct::FileIdentity& identity) {
    if (const int e = openAt(dir, true)) return e;
    std::ofstream out(dir + "/" + IdentityName);
    out << identityText(identity);
    // The flush brings a failed write to light while it can still be reported.
    return out.flush() ? 0 : EIO;
}

int Scratch::open(const std::string& dir) {
    return openAt(dir, false);
}

bool Scratch::holdsEdits(const std::string& dir) {
    struct stat st {};
    return ::stat((dir + "/" + JournalName).c_str(), &st) == 0 && st.st_size > 0;
}

bool Scratch::identity(vct::FileIdentity& identity) const {
    std::ifstream in(dir_ + "/" + IdentityName);
    std::string line;
    std::getline(in, line);
    vct::FileIdentity read;
    long long device = 0, inode = 0, size = 0, seconds = 0, changeSeconds = 0;
    if (std::sscanf(line.c_str(), "%lld %lld %lld %lld %ld %lld %ld", &device, &inode, &size,
                    &seconds, &read.nanoseconds, &changeSeconds, &read.changeNanoseconds) != 7)
        return false;
    read.device = static_cast<dev_t>(device);
    read.inode = static_cast<ino_t>(inode);
    read.size = size;
    read.seconds = seconds;
    read.changeSeconds = changeSeconds;
    identity = read;
    // Writing the numbers out again catches what sscanf lets through: a line with an eighth number
    // still scans as seven, but does not compare equal. The newline is added because getline took
    // it off. `identity` is already filled by then, so only a true result makes it usable.
    return identityText(read) == line + '\n';
}

// Records end in a NUL after each name; a record a kill cut short is not a change.
std::vector<Change> Scratch::changes() const {
    // A journal that cannot be opened reads as empty text, and so as no changes.
    std::ifstream in(dir_ + "/" + JournalName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Change> changes;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto kind = static_cast<Change::Kind>(text[at]);
        const bool two = kind == Change::Renamed || kind == Change::Failed;
        const std::size_t first = text.find('\0', at + 1);
        // A one-name record has `second` equal to `first`, so one test and one step forward serve
        // both forms. For M, a, NUL, b, NUL at 0, `first` is 2 and `second` is 4; the names are a
        // and b, and the next record starts at 5.
        const std::size_t second =
            two && first != std::string::npos ? text.find('\0', first + 1) : first;
        if (second == std::string::npos) break;
        Change c{kind, text.substr(at + 1, first - at - 1), {}};
        if (two) c.to = text.substr(first + 1, second - first - 1);
        changes.push_back(std::move(c));
        at = second + 1;
    }
    return changes;
}

int Scratch::create(const std::string& name) {
    // The unnamed file lives only as long as its descriptor, so nothing has to remove it later.
    if (name.empty()) return ::openat(fd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    // Not exclusive: a session taken up may hold a file a kill left before its change was noted.
    return ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int Scratch::reopen(const std::string& name) {
    // Without O_CREAT a file that is gone is an error, which Tree::resume() reports as missing.
    return ::openat(fd_, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
}

int Scratch::rename(const std::string& from, const std::string& to) {
    // Replaces a file already named `to` in one step; Tree::rename() relies on that.
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? 0 : errno;
}

int Scratch::remove(const std::string& name) {
    return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

// One write of the whole record: O_APPEND puts it after the last one.
void Scratch::note(const Change& change) {
    std::string record(1, static_cast<char>(change.kind));
    record += change.name + '\0';
    // The same two kinds that changes() reads as having a second name.
    if (change.kind == Change::Renamed || change.kind == Change::Failed) record += change.to + '\0';
    if (journal_ >= 0) static_cast<void>(::write(journal_, record.data(), record.size()));
}

void Scratch::removeAll() {
    if (fd_ < 0) return;
    std::vector<std::string> names;
    // closedir() closes the descriptor it was given, so it gets a duplicate and `fd_` stays usable
    // for remove(). The names are collected first, so that nothing is removed while the directory
    // is being read.
    if (DIR* dir = ::fdopendir(::dup(fd_))) {
        while (const dirent* e = ::readdir(dir))
            if (const std::string_view n = e->d_name; n != "." && n != "..") names.emplace_back(n);
        ::closedir(dir);
    }
    for (const std::string& name : names) static_cast<void>(remove(name));
    ::rmdir(files_.c_str());
    for (const char* name : {JournalName, IdentityName}) ::unlink((dir_ + "/" + name).c_str());
    ::rmdir(dir_.c_str());
}

}  // namespace cli::mounting
