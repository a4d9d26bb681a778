/*
 * Runs a callback at a fixed period through a wxTimer held by the clock that engineClock() creates
 * on first use.
 */
#include "ui/base/engine_clock.h"

#include <wx/timer.h>

class EngineClock::Timer : public wxTimer {
public:
    explicit Timer(std::function<void()> beat) : beat_(std::move(beat)) {}

    void Notify() override {
        if (beat_) beat_();
    }

private:
    std::function<void()> beat_;
};

EngineClock::EngineClock() = default;
EngineClock::~EngineClock() = default;

void EngineClock::start(std::function<void()> beat) {
    // Starting again replaces the timer, and destroying the old one stops its beats.
    timer_ = std::make_unique<Timer>(std::move(beat));
    timer_->Start(kTickMs);
}

void EngineClock::stop() { timer_.reset(); }

bool EngineClock::running() const { return timer_ && timer_->IsRunning(); }

EngineClock& engineClock() {
    static EngineClock clock;
    return clock;
}
