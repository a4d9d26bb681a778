#pragma once
// The wake of the thread that polls the device rows: a device thread that queues data for the
// poll (a connection's lines, a listener's packets, a push-button press) says so, and the
// poll thread takes the data at once (pollQueuedReads) instead of waiting for the main loop's
// next tick; so does a call a device thread queues for the poll thread (poll_thread_calls.h).
// One wake is given until the poll next takes data, however much arrives meanwhile.

#include <chrono>
#include <functional>

// Device threads: data waits for the poll.
void noteReadsQueued();

// Installed once at start-up by whoever runs the poll thread: makes that thread call
// pollQueuedReads soon. Called on the device thread; it must not wait for the poll thread.
void setReadsQueuedWake(std::function<void()> wake);
// Whether a wake is set (the program's start-up check).
bool readsQueuedWakeSet();

// A loop that owns the poll thread (tests, benchmarks): waits until data is queued or the
// deadline passes; true when data was queued.
bool waitForQueuedReads(std::chrono::steady_clock::time_point deadline);

// The poll is about to take what waits: data queued from now on wakes it again.
void queuedReadsTaken();
