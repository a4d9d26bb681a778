#pragma once
// The internal clock: the race time counted from a start tick that the timer dialogs set.

#include <atomic>
#include <cstdint>

// Milliseconds of the monotonic clock; start ticks are taken from it.
int64_t tickCountMs();

// The start tick (tickCountMs at the start); 0 while the internal clock is not running.
extern std::atomic<int64_t> internalTimer;

// Hundredths of a second since the start tick; 0 when it is not set.
int elapsedHundredths();

// The clocks as they read at one moment: a read's time may come from them, so a read put back
// after a crash is processed with the clocks of the moment it was taken.
struct TakenInstant {
    int64_t tickMs = 0;       // tickCountMs()
    int64_t clockStart = 0;   // internalTimer
    int64_t wallSeconds = 0;  // seconds since the epoch (the local date of the read)
};
TakenInstant takenInstantNow();

// Seconds since the epoch.
int64_t wallClockSeconds();

// While it lives, the clocks of this thread read as at the instant.
class ClocksAsTaken {
public:
    explicit ClocksAsTaken(const TakenInstant& instant);
    ~ClocksAsTaken();
    ClocksAsTaken(const ClocksAsTaken&) = delete;
    ClocksAsTaken& operator=(const ClocksAsTaken&) = delete;

private:
    const TakenInstant* previous_;
    TakenInstant instant_;
};

// The same elapsed time split into hours (not reduced to a day), minutes, seconds and
// milliseconds; returns it in hundredths. All 0 when the start tick is not set.
int elapsedTimeParts(int& hours, int& minutes, int& seconds, int& milliseconds);
