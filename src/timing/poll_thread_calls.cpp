/*
 * Lets other threads have functions run on the poll thread, in the order they were queued.
 * runPollThreadCalls, called on each pass, marks its thread as the poll thread and empties the
 * queue; runOnPollThread waits for its call to finish, while the two post functions return at
 * once. The queues and the state of each call are guarded by queueMutex, which is free while a
 * call runs, so a call may post further ones.
 */
#include "timing/poll_thread_calls.h"

#include "timing/read_arrival.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Shared by the queue and the waiting caller, so an abandoned entry stays valid until the poll
// thread takes it out and skips it.
struct QueuedCall {
    enum State { Queued, Running, Done, Abandoned };
    std::function<void()> call;
    State state = Queued;
};

std::mutex queueMutex;
std::condition_variable callDone;
std::deque<std::shared_ptr<QueuedCall>> queue;
// Kept apart from queue because a pass runs until queue is empty: a call that posts itself again
// would otherwise keep the pass from ending.
std::deque<std::shared_ptr<QueuedCall>> nextPass;
std::atomic<std::thread::id> pollThread{};

}  // namespace

bool onPollThread() { return pollThread.load() == std::this_thread::get_id(); }

void postToPollThread(std::function<void()> call) {
    auto queued = std::make_shared<QueuedCall>();
    queued->call = std::move(call);
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(queued));
    }
    noteReadsQueued();
}

void postToNextPoll(std::function<void()> call) {
    auto queued = std::make_shared<QueuedCall>();
    queued->call = std::move(call);
    std::lock_guard lock(queueMutex);
    nextPass.push_back(std::move(queued));
}

bool runOnPollThread(std::function<void()> call, const std::function<bool()>& giveUp) {
    // Queued from the poll thread itself, the call would wait for the very thread that has to run
    // it.
    if (onPollThread()) {
        call();
        return true;
    }
    auto queued = std::make_shared<QueuedCall>();
    queued->call = std::move(call);
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(queued);
    }
    // The poll thread runs the call at once, not on its next tick.
    noteReadsQueued();
    std::unique_lock lock(queueMutex);
    // callDone serves all waiting callers, so a wake-up may be for another's call; only the state
    // tells.
    while (queued->state != QueuedCall::Done) {
        callDone.wait_for(lock, std::chrono::milliseconds(100));
        // A call the poll has begun is waited for: it may use what the caller handed it.
        if (queued->state == QueuedCall::Queued && giveUp && giveUp()) {
            queued->state = QueuedCall::Abandoned;
            return false;
        }
    }
    return true;
}

void runPollThreadCalls() {
    // Until the first pass sets this, onPollThread() is false on every thread.
    pollThread = std::this_thread::get_id();
    {
        std::lock_guard lock(queueMutex);
        for (auto& call : nextPass) queue.push_back(std::move(call));
        nextPass.clear();
    }
    for (;;) {
        std::shared_ptr<QueuedCall> next;
        {
            std::lock_guard lock(queueMutex);
            if (queue.empty()) return;
            next = queue.front();
            queue.pop_front();
            if (next->state == QueuedCall::Abandoned) continue;
            // Set under the same lock as the check before it, so a caller can no longer abandon a
            // call that is about to run.
            next->state = QueuedCall::Running;
        }
        next->call();
        {
            std::lock_guard lock(queueMutex);
            next->state = QueuedCall::Done;
        }
        callDone.notify_all();
    }
}
