#include "timing/read_arrival.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct Arrival {
    std::mutex mutex;
    std::condition_variable queued;
    std::atomic<bool> waiting{false};
    std::function<void()> wake;
};

Arrival& arrival() {
    static Arrival a;
    return a;
}

}  // namespace

void noteReadsQueued() {
    Arrival& a = arrival();
    if (a.waiting.exchange(true, std::memory_order_acq_rel)) return;
    std::function<void()> wake;
    {
        std::lock_guard lock(a.mutex);
        wake = a.wake;
    }
    a.queued.notify_all();
    if (wake) wake();
}

void setReadsQueuedWake(std::function<void()> wake) {
    Arrival& a = arrival();
    std::lock_guard lock(a.mutex);
    a.wake = std::move(wake);
}

bool readsQueuedWakeSet() {
    Arrival& a = arrival();
    std::lock_guard lock(a.mutex);
    return static_cast<bool>(a.wake);
}

bool waitForQueuedReads(std::chrono::steady_clock::time_point deadline) {
    Arrival& a = arrival();
    std::unique_lock lock(a.mutex);
    return a.queued.wait_until(lock, deadline, [&] { return a.waiting.load(std::memory_order_acquire); });
}

void queuedReadsTaken() { arrival().waiting.store(false, std::memory_order_release); }
