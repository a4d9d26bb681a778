#pragma once
// A window manager on the test's display: openbox, which gives the keyboard focus to each new
// window as a desktop does. Focus tests run under it too, since a bare X server leaves the
// focus where a program puts it and hides the faults a window manager shows.

#include <sys/types.h>

namespace qvtest {

class WindowManager {
public:
    // Starts openbox on $DISPLAY and waits until it manages the screen; fails the running
    // test (and stays inactive) when it cannot.
    WindowManager();
    // Stops the openbox this started.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// True while a window manager announces itself on the display's root window.
bool windowManagerRunning();

}  // namespace qvtest
