#pragma once
// The worker of the scheduled listings: their runs and uploads go one after the other on a
// thread of its own, so the main loop's tick never waits for a listing or the network. Each
// job gives back what its entry takes (counts), which the loop collects on its next pass.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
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
    ScheduledListingWorker() = default;
    ~ScheduledListingWorker();
    ScheduledListingWorker(const ScheduledListingWorker&) = delete;
    ScheduledListingWorker& operator=(const ScheduledListingWorker&) = delete;

    void queue(std::function<ScheduledRunDone()> job);
    // The finished jobs since the last call, in order.
    std::vector<ScheduledRunDone> takeDone();
    // Drops the jobs not started yet; their entries get nothing back.
    void dropQueued();
    // Waits until no job is queued or running; false when the deadline passed first.
    bool waitIdle(std::chrono::milliseconds deadline);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<ScheduledRunDone()>> jobs_;
    std::vector<ScheduledRunDone> done_;
    bool busy_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};
