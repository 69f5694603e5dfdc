#include "cli/signals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace cli {

namespace {

volatile std::sig_atomic_t caught = 0;
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int signal) {
    caught = signal;
    signalled.store(true, std::memory_order_relaxed);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal (SIGHUP) or a reader that went away (SIGPIPE) ends the run the same way.
    // A signal that came ignored stays ignored: whoever started us (nohup, a shell's `&`) asked
    // for the run to outlive it.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int caughtSignal() {
    return caught;
}

const std::atomic<bool>& stopSignalled() {
    return signalled;
}

}  // namespace cli
