#include "cli/stdin_archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "cli/i18n.h"
#include "cli/output.h"
#include "vct/directory.h"
#include "vct/io.h"
#include "vct/vct_format.h"

namespace cli {

namespace {

// A file that no other process can open by a name: unnamed in $TMPDIR, or in memory where the
// file system there cannot make one.
int privateFile() {
    const char* dir = std::getenv("TMPDIR");
    const int fd = ::open(dir && *dir ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::memfd_create("quillmere-cli-stdin", MFD_CLOEXEC);
}

// False when the first read brought four bytes that match no kind: the rest cannot make it an
// archive. A shorter first read is not looked at; the reader decides then.
bool mayBeArchive(const std::vector<char>& buffer, std::size_t got, std::uint64_t total) {
    if (total != got || got < vct::SignatureLength) return true;
    const auto* leading = reinterpret_cast<const std::uint8_t*>(buffer.data());
    return vct::recognise(std::span(leading, vct::SignatureLength)).has_value();
}

// Standard input into `fd`; false after saying why not. Reading ends early when the first bytes
// show that it is no archive (the reader then says so), so that a large file piped by mistake is
// not copied whole.
bool spool(int fd, const std::string& shown) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return say(cannotRead(shown, systemReason(errno))), false;
        if (n == 0) return true;
        total += static_cast<std::uint64_t>(n);
        if (total > SpoolLimit)
            return say(format(tr("%1: more than 2 GiB, larger than any archive"), {shown})), false;
        if (const int e = vct::writeAll(vct::Io::system(), fd,
                                        reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                        static_cast<std::size_t>(n)))
            return say(format(tr("%1: cannot keep it while it is read: %2"),
                              {shown, systemReason(e)})),
                   false;
        if (!mayBeArchive(buffer, static_cast<std::size_t>(n), total)) return true;
    }
}

}  // namespace

ArchiveArgument::~ArchiveArgument() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ArchiveArgument::shown() const {
    return fromStdin() ? tr("standard input") : typed_;
}

bool ArchiveArgument::ready() {
    if (!fromStdin() || fd_ >= 0) return true;
    if (::isatty(STDIN_FILENO)) {
        say(format(tr("%1: is a terminal; pipe an archive into it"), {shown()}));
        return false;
    }
    fd_ = privateFile();
    if (fd_ < 0) {
        say(format(tr("%1: cannot keep it while it is read: %2"), {shown(), systemReason(errno)}));
        return false;
    }
    spool_ = "/proc/self/fd/" + std::to_string(fd_);
    return spool(fd_, shown());
}

}  // namespace cli
