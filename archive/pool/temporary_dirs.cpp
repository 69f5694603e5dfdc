/*
 * Creates locked directories and takes them down again. Creation yields a result that owns two
 * handles, or undoes its steps and returns fd -1; removal closes both handles and starts a new
 * epoch.
 */
#include "pool/temporary_dirs.h"

#include <fcntl.h>

#include "member_file.h"

namespace vct::pool {

TemporaryDirectory makeTemporaryDirectory(Io& io, int parent) {
    TemporaryDirectory made{.name = temporaryName()};
    if (io.mkdirat(parent, made.name.c_str(), 0700) != 0) return {};
    made.fd = io.openat(parent, made.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A failed open gives -1 here too, so the next test covers open, duplication and lock.
    made.parent = made.fd < 0 ? -1 : ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
    if (made.parent < 0 || lockTemporary(io, made.fd, true) != 0) {
        if (made.fd >= 0) static_cast<void>(io.close(made.fd));
        if (made.parent >= 0) static_cast<void>(io.close(made.parent));
        static_cast<void>(io.unlinkat(parent, made.name.c_str(), AT_REMOVEDIR));
        return {};
    }
    return made;
}

void TemporaryDirectories::removeAll(Io& io) {
    ++epoch_;
    for (const TemporaryDirectory& d : made_) {
        static_cast<void>(io.close(d.fd));
        // Needs d.parent, so that handle closes last; a directory still holding a file stays.
        static_cast<void>(io.unlinkat(d.parent, d.name.c_str(), AT_REMOVEDIR));
        static_cast<void>(io.close(d.parent));
    }
    made_.clear();
}

}  // namespace vct::pool
