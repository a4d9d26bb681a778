#include "thread_hold.h"

#include <ctime>
#include <fstream>

namespace qvtest {
namespace {

// The thread's time on a core plus its time waiting in the run queue. The kernel's schedstat
// holds both; without it, the thread's CPU time alone (the run queue then counts as held).
std::chrono::nanoseconds busy() {
    std::ifstream stat("/proc/thread-self/schedstat");
    long long onCore = 0, queued = 0;
    if (stat >> onCore >> queued) return std::chrono::nanoseconds(onCore + queued);
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
}

}  // namespace

bool ThreadHold::seesTheRunQueue() {
    std::ifstream stat("/proc/thread-self/schedstat");
    long long onCore = 0, queued = 0;
    return static_cast<bool>(stat >> onCore >> queued);
}

ThreadHold::ThreadHold() : start_(Clock::now()), busyAtStart_(busy()) {}

ThreadHold::Clock::duration ThreadHold::held() const {
    const auto wall = Clock::now() - start_;
    const auto waited = wall - (busy() - busyAtStart_);
    return waited > Clock::duration::zero() ? waited : Clock::duration::zero();
}

}  // namespace qvtest
