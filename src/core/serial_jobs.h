#pragma once
// Jobs run one after the other on a thread of their own. The thread runs while jobs are
// queued and ends when none is left (its TLS state goes with it); the next job starts a new
// one. The owner's end drops what is still queued and joins the thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialJobs {
public:
    SerialJobs() = default;
    ~SerialJobs() { stop(); }
    SerialJobs(const SerialJobs&) = delete;
    SerialJobs& operator=(const SerialJobs&) = delete;

    void queue(std::function<void()> job);
    // Drops the jobs not started yet.
    void dropQueued();
    // Waits until no job is queued or running, then joins the thread; false when the deadline
    // passed first.
    bool waitIdle(std::chrono::milliseconds deadline);
    // Drops the queued jobs, waits for the one under way and joins the thread.
    void stop();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    std::thread thread_;
};
