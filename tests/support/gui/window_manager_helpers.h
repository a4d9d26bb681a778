#pragma once
// A window manager on the test's display for the life of the object: openbox, which gives the
// keyboard focus to each new top-level window as a desktop does, so a focus test sees where
// the keys of a person go without the test putting the focus anywhere itself. Only suites
// that run alone (*WithRealKeys*) start one: the other window tests expect a bare display.

#include <sys/types.h>

namespace qvtest {

class WindowManager {
public:
    // Starts openbox and waits (at most 10 s) until it manages the display; the running test
    // fails when it cannot.
    WindowManager();
    // Stops it and waits until it has gone.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace qvtest
