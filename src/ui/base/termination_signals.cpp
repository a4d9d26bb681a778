#include "ui/base/termination_signals.h"

#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onTerminationSignal(int) { requested.store(true); }
}  // namespace

void installTerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool terminationRequested() { return requested.load(); }
