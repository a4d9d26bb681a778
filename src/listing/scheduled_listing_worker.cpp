#include "listing/scheduled_listing_worker.h"

ScheduledListingWorker::~ScheduledListingWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    if (thread_.joinable()) thread_.join();
}

void ScheduledListingWorker::queue(std::function<ScheduledRunDone()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // The thread ends when no job is left (its TLS state goes with it); a new one starts.
        if (!running_) {
            if (thread_.joinable()) thread_.join();
            running_ = true;
            thread_ = std::thread([this] { loop(); });
        }
    }
}

std::vector<ScheduledRunDone> ScheduledListingWorker::takeDone() {
    std::lock_guard lock(mutex_);
    std::vector<ScheduledRunDone> out;
    out.swap(done_);
    return out;
}

void ScheduledListingWorker::dropQueued() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    if (!running_) idle_.notify_all();
}

bool ScheduledListingWorker::waitIdle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    if (!idle_.wait_for(lock, deadline, [this] { return jobs_.empty() && !busy_ && !running_; })) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

void ScheduledListingWorker::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_ || jobs_.empty()) {
            running_ = false;
            idle_.notify_all();
            return;
        }
        std::function<ScheduledRunDone()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        ScheduledRunDone done = job();
        lock.lock();
        done_.push_back(done);
        busy_ = false;
    }
}
