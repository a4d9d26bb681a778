#include "core/serial_jobs.h"

#include "core/caught_job.h"
#include "core/function_name.h"

void SerialJobs::queue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (running_) return;
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void SerialJobs::dropQueued() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

bool SerialJobs::waitIdle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    if (!idle_.wait_for(lock, deadline, [this] { return !running_; })) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

void SerialJobs::stop() {
    std::thread finishing;
    {
        std::unique_lock lock(mutex_);
        jobs_.clear();
        idle_.wait(lock, [this] { return !running_; });
        finishing = std::move(thread_);
    }
    if (finishing.joinable()) finishing.join();
}

void SerialJobs::loop() {
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        (void)runCaught(QV_HERE, job);
        lock.lock();
    }
    running_ = false;
    idle_.notify_all();
}
