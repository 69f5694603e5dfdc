// A member's bytes as a read-only, seekable device, read on demand from the archive or its file.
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
    ~MemberDevice() override;

    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const OpenArchive> archive_;
    Member member_;
    std::function<bool()> cancelled_;
    int fileFd_ = -1;  // the member's own file, opened once for many small reads
};

}  // namespace browser
