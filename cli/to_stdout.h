// extract -O: the picked members' bytes one after the other on stdout, in directory order,
// without a file or directory on disk.
#pragma once

#include "cli/commands.h"

namespace cli {

// The exit status: ExitFailed when an archive failed (said on stderr) or a pattern picked
// nothing in one.
int extractToStdout(const ExtractOptions& options);

}  // namespace cli
