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

// The same elapsed time split into hours (not reduced to a day), minutes, seconds and
// milliseconds; returns it in hundredths. All 0 when the start tick is not set.
int elapsedTimeParts(int& hours, int& minutes, int& seconds, int& milliseconds);
