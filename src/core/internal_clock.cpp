#include "core/internal_clock.h"

#include <chrono>

std::atomic<int64_t> internalTimer{0};

int64_t tickCountMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Milliseconds since the start tick, 0 when it is not set.
int64_t elapsedMs() {
    int64_t start = internalTimer.load();
    return start == 0 ? 0 : tickCountMs() - start;
}

}  // namespace

int elapsedHundredths() { return static_cast<int>(elapsedMs() / 10); }

int elapsedTimeParts(int& hours, int& minutes, int& seconds, int& milliseconds) {
    int64_t ms = elapsedMs();
    hours = static_cast<int>(ms / 3'600'000);
    minutes = static_cast<int>(ms / 60'000 % 60);
    seconds = static_cast<int>(ms / 1000 % 60);
    milliseconds = static_cast<int>(ms % 1000);
    return static_cast<int>(ms / 10);
}
