// Writing the members of an open archive into a directory: what is refused, what is said, how a
// file takes the place of what stands at its name, on the caller's thread or on a pool of workers.
// Every front end extracts through here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vct/archive_file.h"
#include "vct/directory.h"
#include "vct/io.h"
#include "vct/messages.h"

namespace vct {

// How many workers to use when the user does not say: one per processor the process may use (its
// affinity mask, its cgroup's CPU quota), up to four. More
// gained nothing on small members and lost on large ones.
unsigned defaultJobs();

// One member to write. Its file is named from its record's name field.
struct ExtractMember {
    std::size_t index = 0;  // its place in the directory, which messages give
    NameField field{};
    std::int32_t offset = 0;  // where its bytes start in the archive
    std::int64_t size = 0;    // 0 or less gives an empty file
    std::string file;         // when set, the bytes are this file's, from its start
};

// The members of a directory as they stand, in its order.
std::vector<ExtractMember> membersOf(const Directory& directory);

// What becomes of a regular file (or a link to one) that stands at a member's name from before
// the run: replaced by the member, kept with the member skipped, kept with the member written
// beside it under the first free name of "SE010 (2).WAV", "SE010 (3).WAV"... (KeepBoth), or kept
// with the run ended there, as a stop after the member before it would end it.
enum class Existing { Replace, Keep, KeepBoth, Stop };

struct ExistingFile {
    std::size_t index = 0;  // the member's place in the directory
    std::string_view path;  // the directory's text, "/" and the file's name
};

struct RunOptions {
    bool keepExisting = false;  // skip members whose path names a regular file from before the run
    // When set, decides instead of keepExisting for each member that finds such a file (what
    // this run wrote itself is replaced without asking). Asked in directory order at the
    // member's turn, so several workers ask exactly what one would; it may run on a worker
    // thread, and may block while the workers behind it wait.
    std::function<Existing(const ExistingFile&)> existing;
    Io* io = nullptr;  // the system's when null
    // Null takes every member. A member it refuses, given its place in the directory and its name
    // as the list would show it, is not in the run at all: not listed, written or counted.
    std::function<bool(std::size_t index, std::string_view shownName)> picks;
    // Members written at once by a pool of workers. 1 writes each in turn on the caller's thread.
    // With more, the same files result; after a failure or a stop no member is started, those in
    // flight are finished, and the message is that of the first failing member in directory
    // order.
    unsigned jobs = 1;
    // Set from a signal handler or another thread: no member is started once it is set.
    const std::atomic<bool>* stopSignal = nullptr;
    // A member refused before anything is written for it (its name cannot be a file, its bytes
    // lie outside the archive) is reported through `leftOut` and the run goes on, instead of
    // ending there.
    bool leaveOutRefused = false;
    // A member that fails (its bytes cannot be read, its file cannot be written) is named through
    // `failed` and the run goes on with the next; the result then has the first failure's
    // problem and counts the members that failed. Members are written one after the other then,
    // so that each failure is said at its member's turn.
    bool keepGoing = false;
};

// How a run ended: no problem when it took every member picked, Stopped when a stop ended it
// before its last member, otherwise the problem of the message that ended it, at its stage.
struct RunResult {
    Problem problem = Problem::None;
    Stage stage = Stage::WriteMember;
    bool reentered = false;  // the click came during a run and only asked that run to stop
    bool completed() const { return problem == Problem::None && !reentered; }
    bool interrupted() const { return problem == Problem::Stopped; }
    bool failed() const { return problem != Problem::None && !interrupted(); }
    std::size_t members = 0;  // those picked
    std::size_t written = 0;
    std::size_t skipped = 0;
    std::size_t kept = 0;  // existing files left as they stood: one for the members of a name
    std::size_t leftOut = 0;
    std::size_t failedMembers = 0;  // with keepGoing
    // Members written over the file an earlier member of the same name had written in this
    // run: `written` less these is the files the run left.
    std::size_t rewritten = 0;
    std::uint64_t bytes = 0;
    // Temporary files no live writer held in the output directory, now removed.
    std::size_t temporariesRemoved = 0;
};

struct ListedMember {
    std::size_t index = 0;
    std::string_view shown;   // the name as a list shows it (UTF-8)
    std::uint64_t bytes = 0;  // what it will copy
};

struct MemberDone {
    std::size_t index = 0;
    bool skipped = false;  // what stood at its path was kept
    std::string_view
        path;  // the directory's text, "/" and the file's name (with KeepBoth, the free one)
    std::size_t done = 0;  // members handled so far, this one included
    std::size_t members = 0;
    std::uint64_t bytes = 0;  // written so far
};

// Every callback runs on the caller's thread; any may be left empty.
struct RunCallbacks {
    // The output directory's text, read for the existence test, for creating it and again for
    // every member: a changed text takes effect from the next member on, without a new test.
    // Empty names the current directory.
    std::function<std::string()> directory;
    // Each member in directory order, before anything is done for it.
    std::function<void(const ListedMember&)> listed;
    // Each member written or skipped; with workers, once its file has its name.
    std::function<void(const MemberDone&)> done;
    // Looked at after each member: true starts no further one.
    std::function<bool()> stop;
    // Said just before the missing output directory is created.
    std::function<void(const Message&)> notice;
    // A member left out (RunOptions::leaveOutRefused).
    std::function<void(const Message&)> leftOut;
    // What ended the run: the directory could not be made or opened, or a member failed.
    std::function<void(const Message&)> failed;
};

// The steps before the members: opening the archive at `path`, recognising it, reading its
// directory. `recognised` runs between the last two. On a failure the archive is closed again.
struct OpenResult {
    Message message;  // why, on a failure: at Stage::Open or Stage::Read
    explicit operator bool() const { return message.problem == Problem::None; }
};
[[nodiscard]] OpenResult openForExtraction(ArchiveFile& archive, const std::string& path,
                                           Directory& directory,
                                           const std::function<void()>& recognised = {});

// Makes sure the output directory exists (one level is created, after the notice), sweeps the
// temporaries no live writer holds there, and writes `members` of `archive` into it.
// `archivePath` is what messages call the archive. A problem it ends with is at
// Stage::CreateDirectory or Stage::WriteMember.
RunResult extractMembers(const ArchiveFile& archive, const std::string& archivePath,
                         const std::vector<ExtractMember>& members, const RunOptions& options,
                         const RunCallbacks& callbacks);

// Copies the bytes of `member` to the start of the open file `outFd`, for a caller that keeps
// the file itself. 0, or the errno value (EIO when the archive ends inside the member).
[[nodiscard]] int copyMemberBytes(const ArchiveFile& archive, const DirEntry& member, int outFd);

}  // namespace vct
