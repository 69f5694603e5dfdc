// Saving an edited archive through the core's archive writer.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "session.h"
#include "vct/archive_creator.h"

namespace browser {

// Writes the session's members to `target`, keeping the header bytes and the raw name fields of
// kept members, without the rows in `leftOut` (sorted); `target` is replaced only by a complete
// archive. Any thread.
vct::CreateResult saveArchive(const Session& session, const std::string& target,
                              const std::atomic<bool>& stop,
                              const std::function<void(std::size_t)>& progress = {},
                              const std::vector<std::size_t>& leftOut = {});

// The row of the source at `index` of a save that left out `leftOut` (sorted); nothing for an
// index of no source.
std::optional<std::size_t> rowOfSource(std::size_t index, const std::vector<std::size_t>& leftOut);

// The rows whose bytes cannot go into an archive: those outside the opened one.
std::vector<std::size_t> unsavableRows(const Session& session);

}  // namespace browser
