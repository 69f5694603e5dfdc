// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE as a request to stop at the next safe point instead of
// ending the process.
#pragma once

namespace cli {

void catchStopSignals();
// The signal caught, or 0.
int caughtSignal();

}  // namespace cli
