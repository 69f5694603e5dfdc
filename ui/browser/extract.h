// Writing chosen members out as files, through the core's extraction service on its pool.
#pragma once

#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "session.h"
#include "vct/extractor.h"
#include "vct/messages.h"

namespace browser {

// What becomes of a file that already stands at a member's name; see vct::RunOptions.
using ExistingDecider = std::function<vct::Existing(const vct::ExistingFile&)>;

struct ExtractOutcome {
    std::size_t written = 0;
    std::size_t skipped = 0;              // the file at its name kept
    std::size_t rewritten = 0;            // written over the file of an earlier member of its name
    std::vector<vct::Message> refused;    // left out: unreadable, or a name extraction refuses
    std::optional<vct::Message> failure;  // what ended the extraction before the last member
    bool stopped = false;
    QStringList files;  // what was written, in the order the files got their names
};

// Writes each member into `directory`, made (one level) when missing, as the session has it: its
// name field, its bytes from the archive or from a file. No member is started once `stop` is
// set; `progress` hears how many are handled. Without `existing`, a file at a member's name is
// replaced.
ExtractOutcome extractMembers(const OpenArchive& archive, const std::vector<Member>& members,
                              const std::string& directory, const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress = {},
                              const ExistingDecider& existing = {});

}  // namespace browser
