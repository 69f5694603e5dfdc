// A member's bytes as a read-only, seekable device, read on demand through the core from the
// archive or its file: the preview's and the thumbnailer's one way to hand a member to a decoder.
#pragma once

#include <QIODevice>
#include <functional>
#include <memory>

#include "session.h"

namespace browser {

class MemberDevice : public QIODevice {
    Q_OBJECT

public:
    // Reads fail once `cancelled` says so, which ends a decoder that reads through the device.
    MemberDevice(std::shared_ptr<const OpenArchive> archive, Member member,
                 std::function<bool()> cancelled = {}, QObject* parent = nullptr);
    // `size` bytes at `offset` of an archive the caller holds open as `archiveFd`, and checked.
    MemberDevice(vct::Io& io, int archiveFd, std::int64_t offset, std::int64_t size,
                 QObject* parent = nullptr);
    ~MemberDevice() override;

    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const OpenArchive> archive_;  // none for a range of the caller's archive
    vct::Io* io_;
    int archiveFd_ = -1;
    std::int64_t rangeOffset_ = 0;  // of the range in the caller's archive
    Member member_;
    std::function<bool()> cancelled_;
    int fileFd_ = -1;  // the member's own file, opened once for many small reads
};

}  // namespace browser
