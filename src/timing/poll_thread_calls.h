#pragma once
// Work that a device thread needs done on the thread that polls the device rows (the UI
// thread's timer): event look-ups that may ask the user, anything that touches the race's
// shared state. A device thread posts the call and goes back to its device; the poll runs the
// queue first. A caller that is no device thread (a test, a window) may also wait for a call.

#include <functional>

// Queues the call and wakes the poll thread (read_arrival.h); returns at once.
void postToPollThread(std::function<void()> call);
// Queues the call for the poll's next pass, without waking it (a look that repeats while a
// question is open).
void postToNextPoll(std::function<void()> call);

// Queues the call, wakes the poll thread and waits until the poll has run it. Returns false,
// without running it, when giveUp() turns true first (checked every 100 ms). Never called by
// a device thread: it would hold the device's reads for the poll.
bool runOnPollThread(std::function<void()> call, const std::function<bool()>& giveUp);

// Runs every queued call; the poll (pollDeviceRows, pollQueuedReads) calls it first. Calls
// queued for the next pass run on this one; those they queue wait for the next.
void runPollThreadCalls();

// The thread that polls, set by the first runPollThreadCalls; a call queued from that thread
// itself runs at once.
bool onPollThread();
