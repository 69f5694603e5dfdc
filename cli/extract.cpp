#include <unistd.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/signals.h"
#include "vct/extraction.h"
#include "vct/io.h"
#include "vct/output_dir.h"

namespace cli {

namespace {

// The window, as the command line shows it: messages become lines, the status a progress bar.
class TerminalWindow : public vct::RunWindow {
public:
    TerminalWindow(std::string archive, std::string outDir, const ExtractOptions& options,
                   Progress& progress)
        : archive_(std::move(archive)),
          outDir_(std::move(outDir)),
          options_(options),
          progress_(progress),
          filter_(options.only) {
        runOptions_.keepExisting = options.keep;
        runOptions_.jobs = options.jobs;
        runOptions_.stopSignal = &stopSignalled();
        if (!filter_.empty())
            runOptions_.picks = [this](std::size_t, std::string_view name) {
                return filter_.picks(name);
            };
    }

    const vct::NameFilter& filter() const { return filter_; }

    vct::RunResult click() { return vct::actClick(*this, busy_, stopRequested_, runOptions_); }

    std::string inputText() override { return archive_; }
    std::string outDirText() override { return outDir_; }
    void setActCaption(std::string_view) override {}
    void clearList() override {}
    void appendListLine(std::string_view) override {}
    void setStatusText(std::string_view) override {}
    bool showsStatusText() const override { return false; }
    void progressChanged(std::size_t done, std::size_t members, std::uint64_t bytes) override {
        progress_.update(done, members, bytes);
    }
    void showMessage(const vct::Message& message) override {
        if (message.id == vct::MessageId::WillCreateDir && options_.quiet) return;
        progress_.clear();
        say(describe(message, archive_, outDir_));
    }
    // Where the window would deliver a click on the action button, a caught signal is one: on one
    // thread the member being written is finished, and the next one too when the signal came
    // before it was listed; workers start none after the signal.
    void processEvents() override {
        if (caughtSignal() && !stopClicked_) {
            stopClicked_ = true;
            click();
        }
    }

private:
    std::string archive_, outDir_;
    const ExtractOptions& options_;
    Progress& progress_;
    vct::NameFilter filter_;
    vct::RunOptions runOptions_;
    bool busy_ = false, stopRequested_ = false, stopClicked_ = false;
};

// The proposed directory is a new one beside the archive only when its last component is a name:
// "sub/.VCT" would give "sub/" itself, "sub/..VCT" "sub/." and "sub/...VCT" the parent.
bool ownDirectory(const std::string& proposed) {
    const std::string_view last = std::string_view(proposed).substr(proposed.rfind('/') + 1);
    return !last.empty() && last != "." && last != "..";
}

// False when the archive failed.
bool extractOne(const std::string& archive, const ExtractOptions& options, Progress& progress) {
    const std::string outDir = options.outDir.value_or(vct::proposedOutputDir(archive));
    TerminalWindow window(archive, outDir, options, progress);
    const vct::RunResult r = window.click();
    progress.clear();
    if (r.temporariesRemoved > 0)
        say(outDir + ": removed " + counted(r.temporariesRemoved, "temporary file") +
            " that an ended run had left");
    if (r.skipped > 0) say(archive + ": kept " + counted(r.skipped, "existing file"));
    if (r.outcome == vct::RunOutcome::Interrupted)
        say(archive + ": stopped after " + std::to_string(r.written + r.skipped) + " of " +
            counted(r.members, "member"));
    // The patterns were tried on the whole directory, if it was read.
    const bool read = r.outcome != vct::RunOutcome::CannotOpen &&
                      r.outcome != vct::RunOutcome::CannotRead &&
                      r.outcome != vct::RunOutcome::NotVct;
    const bool matched = !read || allMatched(window.filter(), archive);
    return matched &&
           (r.outcome == vct::RunOutcome::Completed || r.outcome == vct::RunOutcome::Interrupted);
}

}  // namespace

int extract(const ExtractOptions& options) {
    if (!options.outDir) {
        for (const std::string& archive : options.archives) {
            if (ownDirectory(vct::proposedOutputDir(archive))) continue;
            say(archive + ": no directory of its own beside it; name one with -o");
            return ExitUsage;
        }
    }
    vct::ignoreFileSizeSignal();
    catchStopSignals();
    Progress progress(!options.quiet && ::isatty(STDERR_FILENO));
    bool failed = false;
    for (const std::string& archive : options.archives) {
        if (!extractOne(archive, options, progress)) failed = true;
        if (caughtSignal()) return 128 + caughtSignal();
    }
    return failed ? ExitFailed : ExitOk;
}

}  // namespace cli
