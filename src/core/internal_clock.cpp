/*
 * Reads the monotonic clock, the wall clock and the race time, and lets one thread replace them
 * with a recorded instant. The start tick is shared by all threads, but the replacement is a
 * thread-local pointer, so other threads keep the real clocks.
 */
#include "core/internal_clock.h"

#include <chrono>
#include <ctime>

std::atomic<int64_t> internalTimer{0};

namespace {

// The instant this thread's read clocks read as; null for the real clocks.
thread_local const TakenInstant* clocksAsTaken = nullptr;

// Milliseconds since the start tick, 0 when it is not set.
int64_t elapsedMs() {
    // Start and current tick must come from the same source, either both recorded or both live, or
    // the difference means nothing.
    int64_t start = clocksAsTaken ? clocksAsTaken->clockStart : internalTimer.load();
    return start == 0 ? 0 : takenTickMs() - start;
}

}  // namespace

int64_t tickCountMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t takenTickMs() { return clocksAsTaken ? clocksAsTaken->tickMs : tickCountMs(); }

int64_t wallClockSeconds() {
    if (clocksAsTaken) return clocksAsTaken->wallSeconds;
    return static_cast<int64_t>(std::time(nullptr));
}

TakenInstant takenInstantNow() { return {tickCountMs(), internalTimer.load(), wallClockSeconds()}; }

// The instant is copied and the pointer aims at that copy, so the argument may go away. Saving the
// previous pointer lets these objects nest, provided they end in reverse order on the same thread.
ClocksAsTaken::ClocksAsTaken(const TakenInstant& instant) : previous_(clocksAsTaken), instant_(instant) {
    clocksAsTaken = &instant_;
}

ClocksAsTaken::~ClocksAsTaken() { clocksAsTaken = previous_; }

int elapsedHundredths() { return static_cast<int>(elapsedMs() / 10); }

int elapsedTimeParts(int& hours, int& minutes, int& seconds, int& milliseconds) {
    int64_t ms = elapsedMs();
    // For 3,723,456 ms the parts are 1, 2, 3 and 456, and the result is 372345.
    hours = static_cast<int>(ms / 3'600'000);
    minutes = static_cast<int>(ms / 60'000 % 60);
    seconds = static_cast<int>(ms / 1000 % 60);
    milliseconds = static_cast<int>(ms % 1000);
    return static_cast<int>(ms / 10);
}
