#pragma once
// What makes the main loop's ticks come (MainLoop::start). The program's clock is the engine
// clock (ui/base/engine_clock.h), a wx timer that belongs to no window; a test or a run without a
// display drives the loop through a clock of its own.

#include "core/main_loop.h"

#include <functional>

class LoopClock {
public:
    // The period of the loop's ticks.
    static constexpr int kTickMs = 200;

    virtual ~LoopClock() = default;
    // Calls `beat` every kTickMs on the loop's thread until stop(); a second start replaces
    // the first one's beat.
    virtual void start(std::function<void()> beat) = 0;
    // Stops the beats and drops the function.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // The local time of day that a beat's tick shows.
    virtual TickTime now() const { return localTickTime(); }
};
