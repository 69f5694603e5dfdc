// The extraction run behind the action button, and the window operations it needs.
#pragma once

#include <string>
#include <string_view>

#include "vct/extractor.h"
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
};

// A click on the action button. `busy` and `stopRequested` belong to the window; a click that
// arrives while events are processed re-enters here and only sets `stopRequested`. The window
// itself passes no options: one member after the other, each listed, then events processed,
// then written. Of `also`, for a window that paints in its own time, only `listed` and `done`
// are used: the first after a member's line is appended and before events are processed, the
// other after the status text is set.
RunResult actClick(RunWindow& window, bool& busy, bool& stopRequested,
                   const RunOptions& options = {}, const RunCallbacks& also = {});

}  // namespace vct
