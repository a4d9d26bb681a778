/*
 * Drives the main loop from a wxTimer: start() replaces the timer, and with it the old hook, each
 * Notify runs one tick and then the hook, and stop() destroys both together.
 */
#include "ui/engine_clock.h"

#include "core/main_loop.h"

#include <wx/timer.h>

class EngineClock::Timer : public wxTimer {
public:
    explicit Timer(std::function<void()> afterTick) : afterTick_(std::move(afterTick)) {}

    void Notify() override {
        // Inside a tick that has not returned yet the loop does nothing (MainLoop::tick).
        if (!mainLoop().tick(localTickTime()) && mainLoop().ticking()) return;
        // Calling an empty function would throw, and start() without a hook leaves it empty.
        if (afterTick_) afterTick_();
    }

private:
    std::function<void()> afterTick_;
};

EngineClock::EngineClock() = default;
EngineClock::~EngineClock() = default;

void EngineClock::start(std::function<void()> afterTick) {
    timer_ = std::make_unique<Timer>(std::move(afterTick));
    timer_->Start(kTickMs);
}

void EngineClock::stop() { timer_.reset(); }

bool EngineClock::running() const { return timer_ && timer_->IsRunning(); }

EngineClock& engineClock() {
    static EngineClock clock;
    return clock;
}
