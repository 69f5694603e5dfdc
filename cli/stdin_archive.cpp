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
#include "vct/io.h"

namespace cli {

namespace {

// A file that no other process can open by a name: unnamed in $TMPDIR, or in memory where the
// file system there cannot make one.
int privateFile() {
    const char* dir = std::getenv("TMPDIR");
    const int fd = ::open(dir && *dir ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::memfd_create("quillmere-cli-stdin", MFD_CLOEXEC);
}

// Standard input into `fd`; false after saying why not.
bool spool(int fd, const std::string& shown) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return say(format(tr("%1: cannot read: %2"), {shown, systemReason(errno)})), false;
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
