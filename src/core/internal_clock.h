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

// The clocks as they read when a read was taken: its time may come from them (the internal
// clock, the date, the repeat filter's seconds), so it is processed with them, live and when
// it is put back after a crash.
struct TakenInstant {
    int64_t tickMs = 0;       // tickCountMs()
    int64_t clockStart = 0;   // internalTimer
    int64_t wallSeconds = 0;  // seconds since the epoch (the local date of the read)
};
TakenInstant takenInstantNow();

// Seconds since the epoch; the taken instant's while one is set.
int64_t wallClockSeconds();
// tickCountMs(), or the taken instant's while one is set.
int64_t takenTickMs();

// While it lives, the internal clock, the date and takenTickMs() of this thread read as at the
// instant. tickCountMs() goes on.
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
