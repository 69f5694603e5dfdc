#include "pool/descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>

#include "pool/naming_order.h"

namespace vct {

// Each worker's file and directory for temporary names (with its parent's handle), each waiting
// file, a few to spare.
std::size_t descriptorsFor(unsigned workers) {
    return 3 * workers + pool::StartedLength + 8;
}

// Without /proc to count them, none: the run then goes on one thread.
std::size_t freeDescriptors() {
    struct rlimit limit {};
    std::error_code e;
    std::filesystem::directory_iterator fds("/proc/self/fd", e);
    if (e || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const auto open = static_cast<rlim_t>(std::distance(fds, {}));
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

// A process started with only descriptors 0 to 2 open (a script's subprocess, a file manager, a
// CI runner) has a table of 64 slots. When a worker opens past it the kernel grows the table,
// and while threads share it that waits for an RCU grace period with every worker stalled. One
// thread alone grows it without that wait, so the table is made large enough before there are
// workers: a descriptor is placed in the highest slot the pool may reach, and closed again.
void reserveDescriptorTable(int openFd, std::size_t count) {
    const int lowest = ::fcntl(openFd, F_DUPFD_CLOEXEC, 0);
    if (lowest < 0) return;
    struct rlimit limit {};
    std::size_t top = static_cast<std::size_t>(lowest) + count;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        top = std::min<std::size_t>(top, limit.rlim_cur - 1);
    top = std::min<std::size_t>(top, std::numeric_limits<int>::max());
    const int highest = ::fcntl(openFd, F_DUPFD_CLOEXEC, static_cast<int>(top));
    ::close(lowest);
    if (highest >= 0) ::close(highest);
}

}  // namespace vct
