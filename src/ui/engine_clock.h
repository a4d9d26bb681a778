#pragma once
// The engine's clock: runs the main loop's tick every 200 ms on the UI thread. It is a timer
// that belongs to no window, so no window's state or event handling holds it, and it keeps
// its period whatever a tick does. The tick shows no modal box (WxUiHost), and a person's
// modal box runs the clock in its own loop: the reads are stored and the results saved while
// it is up. The main window starts the clock once it is set up and stops it as it goes.

#include <functional>
#include <memory>

class EngineClock {
public:
    static constexpr int kTickMs = 200;

    EngineClock();
    ~EngineClock();
    EngineClock(const EngineClock&) = delete;
    EngineClock& operator=(const EngineClock&) = delete;

    // Starts the ticks (again, with the new hook, when it runs); afterTick runs after each
    // one (the main window's refresh). UI thread, once the toolkit runs.
    void start(std::function<void()> afterTick = nullptr);
    // Stops the ticks and drops the hook.
    void stop();
    bool running() const;

private:
    class Timer;
    std::unique_ptr<Timer> timer_;
};

// The program's clock.
EngineClock& engineClock();
