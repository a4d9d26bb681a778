#pragma once
// Turns the window thread's event loop, 5 ms apart, until `done` or the limit, and keeps the
// longest hold of a turn: the time the window thread waited (support/thread_hold.h), which a
// busy machine does not inflate.

#include "support/thread_hold.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <functional>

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

}  // namespace qvtest
