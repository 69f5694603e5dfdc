// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE as a request to stop at the next safe point instead of
// ending the process.
#pragma once

#include <atomic>

namespace cli {

void catchStopSignals();
// The signal caught, or 0.
int caughtSignal();
// Set once a signal is caught, for threads that must not start work after it.
const std::atomic<bool>& stopSignalled();

}  // namespace cli
