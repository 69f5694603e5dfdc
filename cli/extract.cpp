#include <unistd.h>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/selection.h"
#include "cli/signals.h"
#include "cli/stdin_archive.h"
#include "cli/to_stdout.h"
#include "vct/extraction.h"
#include "vct/io.h"
#include "vct/output_dir.h"

namespace cli {

namespace {

// The window, as the command line shows it: messages become lines, the status a progress bar.
class TerminalWindow : public vct::RunWindow {
public:
    TerminalWindow(const ArchiveArgument& archive, std::string outDir,
                   const ExtractOptions& options, Progress& progress)
        : archive_(archive.path()),
          shown_(archive.shown()),
          outDir_(std::move(outDir)),
          options_(options),
          progress_(progress),
          selection_(options.only, options.exclude) {
        runOptions_.keepExisting = options.keep;
        runOptions_.jobs = static_cast<unsigned>(options.jobs);
        runOptions_.stopSignal = &stopSignalled();
        if (!selection_.everything())
            runOptions_.picks = [this](std::size_t, std::string_view name) {
                return selection_.takes(name);
            };
    }

    const vct::NameFilter& filter() const { return selection_.only(); }

    vct::RunResult click() { return vct::actClick(*this, busy_, stopRequested_, runOptions_); }

    std::string inputText() override { return archive_; }
    std::string outDirText() override { return outDir_; }
    void setActCaption(std::string_view) override {}
    void clearList() override {}
    void appendListLine(std::string_view line) override {
        if (options_.verbose) print(printable(line) + "\n");
    }
    void setStatusText(std::string_view) override {}
    bool showsStatusText() const override { return false; }
    void progressChanged(std::size_t done, std::size_t members, std::uint64_t bytes) override {
        progress_.update(done, members, bytes);
    }
    void showMessage(const vct::Message& message) override {
        if (message.id == vct::MessageId::WillCreateDir && options_.quiet) return;
        progress_.clear();
        vct::Message m = message;
        if (m.path == archive_) m.path = shown_;  // not the spool of standard input
        say(describe(m, shown_, outDir_));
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
    std::string archive_, shown_, outDir_;
    const ExtractOptions& options_;
    Progress& progress_;
    Selection selection_;
    vct::RunOptions runOptions_;
    bool busy_ = false, stopRequested_ = false, stopClicked_ = false;
};

// The proposed directory is a new one beside the archive only when its last component is a name:
// "sub/.VCT" would give "sub/" itself, "sub/..VCT" "sub/." and "sub/...VCT" the parent.
bool ownDirectory(const std::string& proposed) {
    const std::string_view last = std::string_view(proposed).substr(proposed.rfind('/') + 1);
    return !last.empty() && last != "." && last != "..";
}

// The lines after a run: what it cleaned up, kept, or where it stopped.
void sayOutcome(const vct::RunResult& r, const std::string& archive, const std::string& outDir) {
    if (r.temporariesRemoved > 0)
        say(format(trCount("%1: removed %2 temporary file that an ended run had left",
                           "%1: removed %2 temporary files that an ended run had left",
                           r.temporariesRemoved),
                   {outDir, std::to_string(r.temporariesRemoved)}));
    if (r.skipped > 0)
        say(format(trCount("%1: kept %2 existing file", "%1: kept %2 existing files", r.skipped),
                   {archive, std::to_string(r.skipped)}));
    if (r.outcome == vct::RunOutcome::Interrupted)
        say(format(trCount("%1: stopped after %2 of %3 member",
                           "%1: stopped after %2 of %3 members", r.members),
                   {archive, std::to_string(r.written + r.skipped), std::to_string(r.members)}));
}

// False when the archive failed.
bool extractOne(const std::string& typed, const ExtractOptions& options, Progress& progress) {
    ArchiveArgument argument(typed);
    if (!argument.ready()) return false;
    const std::string archive = argument.shown();
    const std::string outDir = options.outDir.value_or(vct::proposedOutputDir(typed));
    TerminalWindow window(argument, outDir, options, progress);
    const vct::RunResult r = window.click();
    progress.clear();
    sayOutcome(r, archive, outDir);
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
    if (options.toStdout) return extractToStdout(options);
    if (!options.outDir) {
        for (const std::string& archive : options.archives) {
            if (ownDirectory(vct::proposedOutputDir(archive))) continue;
            say(format(tr("%1: no directory of its own beside it; name one with -o"), {archive}));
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
