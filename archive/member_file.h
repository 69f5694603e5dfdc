// Writing one member's bytes to its own file, which never exists under its name until it is
// complete, whatever ends the process, and never leaves a broken file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vct/io.h"

namespace vct {

enum class WriteStatus {
    Written,
    Skipped,
    CreateFailed,   // the file could not be created, or not given its name
    WriteFailed,    // a write or the close failed
    ReplaceFailed,  // the finished file could not take the place of what stood at the path
    ReadFailed,
    ShortRead,  // the archive ended inside the member
};

struct WriteOutcome {
    WriteStatus status = WriteStatus::Written;
    int error = 0;  // errno, for the failures that have one
};

// May take the old file a replacement swapped out, for removing it later: freeing its blocks is
// the slowest step of writing over an existing tree, and nothing that follows needs it done.
class OldFileRemover {
public:
    virtual ~OldFileRemover() = default;
    // `temporary`, in the directory open as `dirFd` (the member's, or where its temporary name
    // was taken), is the old file (never a directory). False when it is to be removed at once
    // after all.
    virtual bool remove(int dirFd, const std::string& temporary) = 0;
};

// May give a directory on the member's file system to take a temporary name in, where taking
// and removing it does not wait for the lock of the directory being filled. Asked only when a
// temporary name is needed.
class TemporaryPlace {
public:
    virtual ~TemporaryPlace() = default;
    // Its descriptor, or -1 for the member's own directory.
    virtual int directory() = 0;
};

// A member's file while it is written: unnamed (O_TMPFILE), or under a temporary name where the
// file system cannot make unnamed files, until publish() names it. Destroying it unpublished
// removes it.
class PendingFile {
public:
    explicit PendingFile(Io& io) : io_(io) {}
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the file in the directory open as `dirFd`, unnamed when `tryUnnamed` and the file
    // system allows it. 0, or the errno value.
    [[nodiscard]] int create(int dirFd, bool tryUnnamed = true);
    int fd() const { return fd_; }
    bool unnamed() const { return temporary_.empty(); }
    bool replaces() const { return existing_; }  // known once prepare() or publish() looked

    // Closes the complete file and gives it `name`. A new name is taken exclusively; what stands
    // there is replaced by an exchange, so a failure leaves it as it was, a symbolic link is
    // replaced and not followed, and a regular file's permissions pass to the new one. A
    // directory there is left alone and the member refused.
    // With `later`, the old file may be handed to it instead of being removed here.
    // With `keepWhatStands`, asked just before something at `name` would be replaced: true
    // leaves it there and gives Skipped. A free name is taken without asking.
    // With `where`, a temporary name the exchange needs is taken where it says.
    [[nodiscard]] WriteOutcome publish(const std::string& name, OldFileRemover* later = nullptr,
                                       const std::function<bool()>& keepWhatStands = {},
                                       TemporaryPlace* where = nullptr);
    // Gives the complete file the first free name of besideName(`name`, 2, 3, ...), each taken
    // exclusively, so that it stands beside what holds `name`; `used` gets the name taken.
    [[nodiscard]] WriteOutcome publishBeside(const std::string& name, std::string& used);
    // What publish() does before the exchange when something stands at `name` already: taking
    // over its permissions, a temporary name. Done ahead, by another thread than the one
    // that names files in order, publish() then only swaps the file in. `createdMode`, when
    // known (not -1), is the permission bits the file was created with.
    [[nodiscard]] WriteOutcome prepare(const std::string& name, int createdMode = -1,
                                       TemporaryPlace* where = nullptr);
    void discard();

private:
    // `known`, when given, is what a lookup of `name` just found there.
    [[nodiscard]] WriteOutcome readyToReplace(const std::string& name, const struct stat* known,
                                              int createdMode, TemporaryPlace* where);
    [[nodiscard]] int keepPermissionsOf(const std::string& name, bool& existing,
                                        const struct stat* known, int createdMode);
    [[nodiscard]] int linkAs(int dirFd, const std::string& name);
    [[nodiscard]] int closeFile();
    [[nodiscard]] WriteOutcome closeNamed(const std::string& name);
    [[nodiscard]] bool swapBack(const std::string& name);
    [[nodiscard]] WriteOutcome replace(const std::string& name, OldFileRemover* later);

    Io& io_;
    int dirFd_ = -1;
    int fd_ = -1;
    std::string temporary_;           // the name it has until published, if any
    int temporaryDirFd_ = -1;         // where that name is: dirFd_, or where `where` said
    bool oldUnderTemporary_ = false;  // an old entry that could not be swapped back lives there
    bool ready_ = false;              // readyToReplace() is done
    bool existing_ = false;           // and found something at the name
};

// Owns one copy buffer; an instance is used by one thread at a time, and any number of
// instances may write into one directory at once. Small members are served from bytes read
// ahead, so an instance is meant for one open archive (a new one for the next).
class MemberFileWriter {
public:
    explicit MemberFileWriter(Io& io);

    // Copies `size` bytes from `offset` of `archiveFd` into the file `name` of the directory
    // open as `dirFd`, which gets that name only once it is complete (see PendingFile).
    // With `keepExisting`, a regular file at `name` (or a link to one) is left alone and the
    // member skipped; anything else there is treated as without it.
    [[nodiscard]] WriteOutcome write(int dirFd, const std::string& name, int archiveFd,
                                     std::int64_t offset, std::int64_t size, bool keepExisting);
    // What write() does short of naming: creates `file` in the directory and copies the member
    // into it, for a caller that names it (publish) later.
    [[nodiscard]] WriteOutcome fill(PendingFile& file, int dirFd, int archiveFd,
                                    std::int64_t offset, std::int64_t size);

    // Copies `size` bytes from `offset` of `archiveFd` to `outOffset` of `outFd`: one range of a
    // member that several writers fill together.
    [[nodiscard]] WriteOutcome copy(int archiveFd, std::int64_t offset, std::int64_t size,
                                    int outFd, std::int64_t outOffset = 0);

private:
    [[nodiscard]] const std::uint8_t* readAhead(int archiveFd, std::int64_t offset,
                                                std::int64_t size);

    Io& io_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    int namedOnlyDir_ = -1;  // a directory whose file system has no unnamed files
    struct {
        int fd = -1;
        std::int64_t offset = 0, length = 0;
    } ahead_;  // what the buffer holds of which archive, after a read ahead
};

// Makes room for a member's `size` bytes in the file open as `fd` at once, where the file system
// can, so that the copy fills blocks already allocated: ext4 otherwise reserves them a page at a
// time (one 1 GiB member in 0.72 x the time). The size stays what is written. Where room cannot
// be made (no such call, a disk without room for all of it), the copy goes on as without and
// meets whatever it meets.
void reserveSpace(Io& io, int fd, std::int64_t size);

// `name` with " (n)" before its extension: "SE010.WAV" gives "SE010 (2).WAV".
std::string besideName(const std::string& name, unsigned n);

// With --keep, whether what stands at `name` in the directory open as `dirFd` stays and the
// member is skipped: a regular file, or a link to one.
[[nodiscard]] bool keptAsItStands(Io& io, int dirFd, const std::string& name);

}  // namespace vct
