#include "support/gui/window_manager_helpers.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace qvtest {

namespace {

// Xlib and GDK are loaded by the toolkit: their functions are looked up in the running
// program, so the tests need not link them.
template <typename F>
F symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The display, the root window and the atom a window manager announces itself with.
struct RootCheck {
    void* display = nullptr;
    unsigned long root = 0;
    unsigned long atom = 0;
};

RootCheck rootCheck() {
    using DefaultDisplay = void* (*)();
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using RootWindow = unsigned long (*)(void*, int);
    using DefaultScreen = int (*)(void*);
    static const auto display = symbol<DefaultDisplay>("gdk_x11_get_default_xdisplay");
    static const auto intern = symbol<InternAtom>("XInternAtom");
    static const auto root = symbol<RootWindow>("XRootWindow");
    static const auto screen = symbol<DefaultScreen>("XDefaultScreen");
    RootCheck check;
    if (!display || !intern || !root || !screen) return check;
    check.display = display();
    if (!check.display) return check;
    check.root = root(check.display, screen(check.display));
    check.atom = intern(check.display, "_NET_SUPPORTING_WM_CHECK", 0);
    return check;
}

// A window manager that ended leaves its announcement behind: it is taken away.
void forgetAnnouncement() {
    using DeleteProperty = int (*)(void*, unsigned long, unsigned long);
    using Sync = int (*)(void*, int);
    static const auto remove = symbol<DeleteProperty>("XDeleteProperty");
    static const auto sync = symbol<Sync>("XSync");
    const RootCheck check = rootCheck();
    if (!check.display || !remove || !sync) return;
    remove(check.display, check.root, check.atom);
    sync(check.display, 0);
}

}  // namespace

bool windowManagerRunning() {
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    static const auto get = symbol<GetProperty>("XGetWindowProperty");
    static const auto release = symbol<Free>("XFree");
    const RootCheck check = rootCheck();
    if (!check.display || !get || !release) return false;
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int status = get(check.display, check.root, check.atom, 0, 1, 0, 0 /* AnyPropertyType */, &type, &format,
                           &items, &after, &data);
    const bool found = status == 0 && data && items > 0;
    if (data) release(data);
    return found;
}

WindowManager::WindowManager() {
    // Another window manager on the display makes openbox end at its start, which fails below.
    forgetAnnouncement();
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    if (posix_spawnp(&pid_, program, nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        ADD_FAILURE() << "openbox could not be started: is it installed (scripts/setup)?";
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!windowManagerRunning()) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            ADD_FAILURE() << "openbox ended at its start";
            return;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "openbox did not take the display within 20 s";
            return;
        }
        if (wxTheApp) wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    forgetAnnouncement();
    // Windows it managed go back to the bare display.
    if (wxTheApp) wxYield();
}

}  // namespace qvtest
