// Writing chosen members out as files, through the core's extraction service on its pool.
#pragma once

#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "session.h"
#include "vct/messages.h"

namespace browser {

struct ExtractOutcome {
    std::size_t written = 0;
    std::vector<vct::Message> refused;    // left out: unreadable, or a name extraction refuses
    std::optional<vct::Message> failure;  // what ended the extraction before the last member
    bool stopped = false;
    QStringList files;  // what was written, in the order the files got their names
};

// Writes each member into `directory`, made (one level) when missing, as the session has it: its
// name field, its bytes from the archive or from a file. No member is started once `stop` is
// set; `progress` hears how many are handled.
ExtractOutcome extractMembers(const OpenArchive& archive, const std::vector<Member>& members,
                              const std::string& directory, const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress = {});

}  // namespace browser
