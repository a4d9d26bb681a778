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

// The hold that tells a window held by a dead or silent server from a busy machine. A window
// that waits on its link waits for seconds (the link's reply time-out, a box nobody answers);
// on a busy machine a turn waits a fraction of one for what is not the code's own wait (the X
// server's turn, a lock whose holder stands in the run queue). A test that says the window is
// never held bounds its holds by this, against a peer that would hold it for several seconds.
inline constexpr std::chrono::milliseconds kHeldWindowBound{1000};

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
