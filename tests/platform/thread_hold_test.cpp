// The tests' measure of a held thread: a wait counts, running or standing in the run queue of
// a loaded machine does not. The "never holds the window thread" tests rest on it.

#include "support/thread_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void spinFor(Clock::duration span) {
    const auto end = Clock::now() + span;
    volatile unsigned sink = 0;
    while (Clock::now() < end) sink = sink + 1;
}

TEST(ThreadHold, ASleepIsHeldAndWorkOnABusyMachineIsNot) {
    {
        const qvtest::ThreadHold hold;
        std::this_thread::sleep_for(150ms);
        EXPECT_GE(hold.held(), 120ms);
    }
    if (!qvtest::ThreadHold::seesTheRunQueue()) GTEST_SKIP() << "no schedstat: the run queue counts as held";
    // Twice as many spinners as cores: the measured thread waits for a core most of the time.
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&] {
            while (!stop) spinFor(10ms);
        });
    const qvtest::ThreadHold hold;
    const auto started = Clock::now();
    spinFor(300ms);
    const auto wall = Clock::now() - started;
    const auto held = hold.held();
    stop = true;
    for (auto& t : load) t.join();
    EXPECT_LT(held, 60ms) << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms of "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
}

}  // namespace
