#pragma once
// Work that a device thread needs done on the thread that polls the device rows (the UI
// thread's timer): event look-ups that may ask the user, anything that touches the race's
// shared state. The device thread queues the call and waits; the poll runs the queue first.

#include <functional>

// Queues the call, wakes the poll thread (read_arrival.h) and waits until the poll has run it. Returns false, without running it,
// when giveUp() turns true first (checked every 100 ms).
bool runOnPollThread(std::function<void()> call, const std::function<bool()>& giveUp);

// Runs every queued call; the poll (pollDeviceRows, pollQueuedReads) calls it first.
void runPollThreadCalls();

// The thread that polls, set by the first runPollThreadCalls; a call queued from that thread
// itself runs at once.
bool onPollThread();
