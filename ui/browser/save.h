// Saving an edited archive through the core's archive writer.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "session.h"
#include "vct/archive_creator.h"

namespace browser {

// Writes the session's members to `target`, keeping the header bytes and the raw name fields of
// kept members; `target` is replaced only by a complete archive. Any thread.
vct::CreateResult saveArchive(const Session& session, const std::string& target,
                              const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress = {});

}  // namespace browser
