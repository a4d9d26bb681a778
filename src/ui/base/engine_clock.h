#pragma once
// The engine's clock: the program's LoopClock, a wx timer that beats every 200 ms on the UI
// thread. It belongs to no window, so no window's state or event handling holds it, and it
// keeps its period whatever a tick does. The tick shows no modal box (WxUiHost), and a
// person's modal box runs the clock in its own loop: the reads are stored and the results
// saved while it is up. The main window starts the main loop on it once it is set up
// (MainLoop::start) and stops it as it goes.

#include "core/loop_clock.h"

#include <functional>
#include <memory>

class EngineClock : public LoopClock {
public:
    EngineClock();
    ~EngineClock() override;
    EngineClock(const EngineClock&) = delete;
    EngineClock& operator=(const EngineClock&) = delete;

    // UI thread, once the toolkit runs.
    void start(std::function<void()> beat) override;
    void stop() override;
    bool running() const override;

private:
    class Timer;
    std::unique_ptr<Timer> timer_;
};

// The program's clock.
EngineClock& engineClock();
