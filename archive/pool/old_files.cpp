#include "pool/old_files.h"

#include <errno.h>
#include <fcntl.h>

#include <utility>

namespace vct::pool {

WriteOutcome removeOldFile(Io& io, const OldFile& old) {
    const char* temporary = old.temporary.c_str();
    // A sweep may have removed it first: it is no one's once swapped out.
    if (io.unlinkat(old.dirFd, temporary, 0) == 0 || errno == ENOENT) return {};
    const WriteOutcome failure{WriteStatus::ReplaceFailed, errno};
    // The old file goes back; the new one, now under the temporary name, goes.
    const PoolMember& m = old.member->member;
    if (io.renameat2(old.dirFd, temporary, m.dirFd, m.name.c_str(), RENAME_EXCHANGE) == 0)
        static_cast<void>(io.unlinkat(old.dirFd, temporary, 0));
    return failure;
}

void OldFiles::add(OldFile old) {
    queued_.push_back(std::move(old));
    ++pending_;
}

OldFile OldFiles::take() {
    OldFile old = std::move(queued_.front());
    queued_.pop_front();
    return old;
}

}  // namespace vct::pool
