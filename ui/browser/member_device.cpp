/*
 * Serves reads at the device's position from one of three sources: a member inside the shared
 * archive, the member's own file, or a range of an archive the caller holds open. The constructor
 * and member_.file settle which; open and close manage only the descriptor of the member's own
 * file.
 */
#include "member_device.h"

#include <fcntl.h>

#include <algorithm>
#include <system_error>

namespace browser {

// io_ points into the archive, which archive_ keeps alive; archive_ is declared first and so is
// set before io_ is taken from it.
MemberDevice::MemberDevice(std::shared_ptr<const OpenArchive> archive, Member member,
                           std::function<bool()> cancelled, QObject* parent)
    : QIODevice(parent),
      archive_(std::move(archive)),
      io_(&archive_->io),
      member_(std::move(member)),
      cancelled_(std::move(cancelled)) {}

MemberDevice::MemberDevice(vct::Io& io, int archiveFd, std::int64_t offset, std::int64_t size,
                           QObject* parent)
    : QIODevice(parent), io_(&io), archiveFd_(archiveFd), rangeOffset_(offset) {
    // A bare range has no session member, so this one is filled in just enough for open and size.
    member_.size = size;
    member_.readable = true;
}

MemberDevice::~MemberDevice() {
    // The base destructor would not reach this class's close, and fileFd_ would leak.
    close();
}

bool MemberDevice::open(OpenMode mode) {
    // ReadWrite contains the WriteOnly bit and is refused too.
    if ((mode & WriteOnly) || !member_.readable) return false;
    if (!member_.file.empty()) {
        fileFd_ = io_->open(member_.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fileFd_ < 0) return false;
    }
    return QIODevice::open(mode | Unbuffered);
}

void MemberDevice::close() {
    if (fileFd_ >= 0) (void)io_->close(fileFd_);  // only read from
    // Lets close run again, as it does from the destructor, without closing a descriptor number
    // since reused.
    fileFd_ = -1;
    QIODevice::close();
}

qint64 MemberDevice::size() const {
    return std::max<qint64>(member_.size, 0);
}

qint64 MemberDevice::readData(char* data, qint64 maxSize) {
    if (cancelled_ && cancelled_()) return -1;
    const qint64 from = pos();
    std::size_t got = 0;
    int e = 0;
    // With size 100 and position 90, a request for 64 bytes gives 10; past the end it gives 0.
    const qint64 count = std::clamp<qint64>(size() - from, 0, maxSize);
    if (archive_ && fileFd_ < 0)
        e = readMember(*archive_, member_, from, data, maxSize, got);
    else if (archive_)
        e = vct::readFully(*io_, fileFd_, data, static_cast<std::size_t>(count),
                           static_cast<off_t>(from), got);
    else
        e = vct::readFully(*io_, archiveFd_, data, static_cast<std::size_t>(count),
                           static_cast<off_t>(rangeOffset_ + from), got);
    if (e) {
        setErrorString(QString::fromStdString(std::system_category().message(e)));
        return -1;
    }
    return static_cast<qint64>(got);
}

}  // namespace browser
