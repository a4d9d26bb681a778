#pragma once
// Turns the window thread's event loop, 5 ms apart, until `done` or the limit, and keeps the
// longest hold of a turn: the time the window thread waited (support/thread_hold.h), which a
// busy machine does not inflate.

#include "support/thread_hold.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace qvtest {

struct WindowTurns : LongestHold {
    bool until(const std::function<bool()>& done, ThreadHold::Clock::duration limit) {
        const auto deadline = ThreadHold::Clock::now() + limit;
        while (!done() && ThreadHold::Clock::now() < deadline) {
            measure([] {
                wxTheApp->ProcessPendingEvents();
                wxYield();
            });
            wxMilliSleep(5);
        }
        return done();
    }
};

// The longest the window thread was held between two turns of whatever event loop runs it (a
// command's own wait or dialog loop too): a timer 20 ms apart measures the hold since its last
// firing, which holds the 20 ms it sleeps for and what the code waited on besides.
class TimerTurns : public wxTimer {
public:
    TimerTurns() { Start(20); }
    ~TimerTurns() override { Stop(); }
    ThreadHold::Clock::duration longest{};

private:
    void Notify() override {
        longest = std::max(longest, since_->held());
        since_.emplace();
    }
    std::optional<ThreadHold> since_{std::in_place};
};

}  // namespace qvtest
