#pragma once
// How long the calling thread was held between two points: the time it waited asleep (on a
// socket, a lock, a reply, a timer), leaving out the time it ran and the time it stood ready
// for a core. On a loaded machine every call gets slow; only a wait is the code's own fault,
// so a test that says "never holds the window thread" measures this, not the wall clock.

#include <chrono>

namespace qvtest {

class ThreadHold {
public:
    using Clock = std::chrono::steady_clock;
    ThreadHold();  // starts measuring on the calling thread
    // The time held since the start; call it on the same thread.
    Clock::duration held() const;
    // Whether the kernel tells the run queue's wait apart; without it a loaded machine's
    // queue counts as held.
    static bool seesTheRunQueue();

private:
    Clock::time_point start_;
    std::chrono::nanoseconds busyAtStart_;
};

// Runs `step` and keeps the longest hold of its calls.
struct LongestHold {
    ThreadHold::Clock::duration longest{};
    template <typename Step>
    void measure(Step&& step) {
        const ThreadHold hold;
        step();
        const auto held = hold.held();
        if (held > longest) longest = held;
    }
};

}  // namespace qvtest
