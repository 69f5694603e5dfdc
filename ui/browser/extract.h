// Writing chosen members out as files, through the core's member writer.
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
    QStringList files;  // what was written, in order
};

// Writes each member into `directory`, which exists. `stop` is looked at between members;
// `progress` hears how many are done.
ExtractOutcome extractMembers(const OpenArchive& archive, const std::vector<Member>& members,
                              const std::string& directory, const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress = {});

// Creates `directory` when it is missing, one level only, as the main window does. 0 or errno.
int makeDirectory(const std::string& directory, vct::Io& io);

}  // namespace browser
