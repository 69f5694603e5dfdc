#include "vct/extraction.h"

namespace vct {

namespace {

// Opening the archive up to the end of the members; the caller resets the state.
RunResult run(RunWindow& window, const bool& stopRequested, const RunOptions& options,
              const RunCallbacks& also, bool& reachedRunning) {
    Io& io = options.io ? *options.io : Io::system();
    ArchiveFile archive(io);
    Directory directory;
    const std::string path = window.inputText();
    const OpenResult opened = openForExtraction(archive, path, directory, [&] {
        reachedRunning = true;
        window.setActCaption(RunningCaption);
    });
    if (!opened) {
        window.showMessage(opened.message);
        return {.problem = opened.message.problem, .stage = opened.message.stage};
    }
    window.clearList();
    const auto show = [&](const Message& m) { window.showMessage(m); };
    const RunCallbacks callbacks{
        .directory = [&] { return window.outDirText(); },
        .listed =
            [&](const ListedMember& m) {
                window.appendListLine(m.shown);
                if (also.listed) also.listed(m);
                window.processEvents();
            },
        .done =
            [&](const MemberDone& d) {
                window.setStatusText(progressText(d.done, d.members));
                if (also.done) also.done(d);
            },
        .stop = [&] { return stopRequested; },
        .notice = show,
        .leftOut = show,
        .failed = show,
    };
    return extractMembers(archive, path, membersOf(directory), options, callbacks);
}

}  // namespace

RunResult actClick(RunWindow& window, bool& busy, bool& stopRequested, const RunOptions& options,
                   const RunCallbacks& also) {
    if (busy) {
        stopRequested = true;
        return {.reentered = true};
    }
    busy = true;
    bool reachedRunning = false;
    const auto backToIdle = [&] {
        busy = false;
        if (reachedRunning) {
            stopRequested = false;
            window.setActCaption(IdleCaption);
        }
    };
    // An exception (memory, a code page the C library lacks) is the front end's to show; the
    // window must still be idle afterwards, or every later click would only ask to stop.
    try {
        RunResult result = run(window, stopRequested, options, also, reachedRunning);
        backToIdle();
        return result;
    } catch (...) {
        backToIdle();
        throw;
    }
}

}  // namespace vct
