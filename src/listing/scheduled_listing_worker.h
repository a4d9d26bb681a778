#pragma once
// The worker of the scheduled listings: their runs and uploads go one after the other on a
// thread of its own, so the main loop's tick never waits for a listing or the network. Each
// job gives back what its entry takes (counts), which the loop collects on its next pass.

#include "core/serial_jobs.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// What a finished run hands back to its entry.
struct ScheduledRunDone {
    uint64_t entry = 0;
    bool advance = false;  // take the counts (false: the finishers are tried again)
    int handledCount = 0;
    int carriedCount = 0;
};

class ScheduledListingWorker {
public:
    void queue(std::function<ScheduledRunDone()> job);
    // The finished jobs since the last call, in order.
    std::vector<ScheduledRunDone> takeDone();
    // Drops the jobs not started yet; their entries get nothing back.
    void dropQueued() { jobs_.dropQueued(); }
    // Waits until no job is queued or running; false when the deadline passed first.
    bool waitIdle(std::chrono::milliseconds deadline) { return jobs_.waitIdle(deadline); }

private:
    std::mutex mutex_;
    std::vector<ScheduledRunDone> done_;
    SerialJobs jobs_;  // last: its end joins the thread before done_ goes
};
