// The extraction run behind the action button, and the window operations it needs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vct/io.h"
#include "vct/messages.h"

namespace vct {

// Exactly what the run asks of a window. Texts are UTF-8.
class RunWindow {
public:
    virtual ~RunWindow() = default;
    virtual std::string inputText() = 0;
    virtual std::string outDirText() = 0;
    virtual void setActCaption(std::string_view caption) = 0;
    virtual void clearList() = 0;
    virtual void appendListLine(std::string_view line) = 0;
    virtual void setStatusText(std::string_view text) = 0;
    virtual void showMessage(const Message& message) = 0;  // returns when the user has closed it
    virtual void processEvents() = 0;                      // may re-enter actClick
    // Not a window operation: the bytes the member just listed will copy (0 for a size of 0 or
    // less), told before events are processed for it, so a front end that holds painting back can
    // show that member before a long copy.
    virtual void memberListed(std::uint64_t /*bytes*/) {}
    // Not a window operation: the numbers behind the status text just set (`done` of `members`
    // handled, `bytes` written so far), for front ends that show progress their own way.
    virtual void progressChanged(std::size_t /*done*/, std::size_t /*members*/,
                                 std::uint64_t /*bytes*/) {}
    // Not a window operation: false where the status text goes nowhere, so that the run does not
    // format it for every member.
    virtual bool showsStatusText() const { return true; }
};

struct RunOptions {
    bool keepExisting = false;  // skip members whose path names a regular file from before the run
    Io* io = nullptr;           // the system's when null
    // Null takes every member. A member it refuses, given its place in the directory and its name
    // as the list would show it, is not in the run at all: not listed, written or counted.
    std::function<bool(std::size_t index, std::string_view shownName)> picks;
    // Members written at once by a pool of workers. 1 writes each in turn on the run's thread,
    // as the window's run does. With more, the same files result; after a failure or a stop no
    // member is started, those in flight are finished, and the message is that of the first
    // failing member in directory order.
    unsigned jobs = 1;
    // Set from a signal handler: with jobs > 1, workers start no member once it is set.
    const std::atomic<bool>* stopSignal = nullptr;
};

// How many workers to use when the user does not say: one per processor, up to four. More
// gained nothing on small members and lost on large ones.
unsigned defaultJobs();

enum class RunOutcome {
    StopClick,   // the click came during a run and only asked that run to stop
    CannotOpen,  // the archive could not be opened
    CannotRead,  // its leading bytes or its directory could not be read
    NotVct,
    CannotCreateDir,
    MemberFailed,
    Completed,
    Interrupted,  // a stop click ended the run before its last member
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Completed;
    std::size_t members = 0;  // N
    std::size_t written = 0;
    std::size_t skipped = 0;
    std::uint64_t bytes = 0;
    // Temporary files that ended processes had left in the output directory, now removed.
    std::size_t temporariesRemoved = 0;
};

// A click on the action button. `busy` and `stopRequested` belong to the window; a click that
// arrives while events are processed re-enters here and only sets `stopRequested`.
RunResult actClick(RunWindow& window, bool& busy, bool& stopRequested,
                   const RunOptions& options = {});

}  // namespace vct
