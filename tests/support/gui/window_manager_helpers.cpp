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

// The functions the helpers use, looked up once.
struct Xlib {
    void* (*defaultDisplay)() = symbol<decltype(defaultDisplay)>("gdk_x11_get_default_xdisplay");
    unsigned long (*internAtom)(void*, const char*, int) = symbol<decltype(internAtom)>("XInternAtom");
    unsigned long (*rootWindow)(void*, int) = symbol<decltype(rootWindow)>("XRootWindow");
    int (*defaultScreen)(void*) = symbol<decltype(defaultScreen)>("XDefaultScreen");
    int (*getProperty)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*, int*,
                       unsigned long*, unsigned long*,
                       unsigned char**) = symbol<decltype(getProperty)>("XGetWindowProperty");
    int (*deleteProperty)(void*, unsigned long, unsigned long) = symbol<decltype(deleteProperty)>("XDeleteProperty");
    unsigned long (*createWindow)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                  unsigned long) = symbol<decltype(createWindow)>("XCreateSimpleWindow");
    int (*mapWindow)(void*, unsigned long) = symbol<decltype(mapWindow)>("XMapWindow");
    int (*destroyWindow)(void*, unsigned long) = symbol<decltype(destroyWindow)>("XDestroyWindow");
    int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                     unsigned*) = symbol<decltype(queryTree)>("XQueryTree");
    int (*sync)(void*, int) = symbol<decltype(sync)>("XSync");
    int (*free)(void*) = symbol<decltype(free)>("XFree");

    bool found() const {
        return defaultDisplay && internAtom && rootWindow && defaultScreen && getProperty && deleteProperty &&
               createWindow && mapWindow && destroyWindow && queryTree && sync && free;
    }
};

const Xlib& xlib() {
    static const Xlib functions;
    return functions;
}

// The display, the root window and the atom a window manager announces itself with; no
// display when the functions or the display are missing.
struct RootCheck {
    void* display = nullptr;
    unsigned long root = 0;
    unsigned long atom = 0;
};

RootCheck rootCheck() {
    const Xlib& x = xlib();
    RootCheck check;
    if (!x.found()) return check;
    check.display = x.defaultDisplay();
    if (!check.display) return check;
    check.root = x.rootWindow(check.display, x.defaultScreen(check.display));
    check.atom = x.internAtom(check.display, "_NET_SUPPORTING_WM_CHECK", 0);
    return check;
}

// A window manager that ended leaves its announcement behind: it is taken away.
void forgetAnnouncement() {
    const RootCheck check = rootCheck();
    if (!check.display) return;
    xlib().deleteProperty(check.display, check.root, check.atom);
    xlib().sync(check.display, 0);
}

// True once a window manager has put a window of its own into a frame, by the deadline: it
// then answers what the program's windows ask of it. The probe is a bare window made through
// Xlib, so the toolkit's own requests to the window manager do not come into it.
bool framesAWindow(std::chrono::steady_clock::time_point deadline) {
    const Xlib& x = xlib();
    const RootCheck check = rootCheck();
    if (!check.display) return false;
    const unsigned long probe = x.createWindow(check.display, check.root, 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    for (int round = 0; !framed && std::chrono::steady_clock::now() < deadline; ++round) {
        // A request made while it starts up may be dropped: the window is shown again now and then.
        if (round % 10 == 0) {
            x.mapWindow(check.display, probe);
            x.sync(check.display, 0);
        }
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (x.queryTree(check.display, probe, &root, &parent, &children, &count) != 0) framed = parent != check.root;
        if (children) x.free(children);
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    x.destroyWindow(check.display, probe);
    x.sync(check.display, 0);
    return framed;
}

}  // namespace

bool windowManagerRunning() {
    const RootCheck check = rootCheck();
    if (!check.display) return false;
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int status = xlib().getProperty(check.display, check.root, check.atom, 0, 1, 0, 0 /* AnyPropertyType */,
                                          &type, &format, &items, &after, &data);
    const bool found = status == 0 && data && items > 0;
    if (data) xlib().free(data);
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
    // It announces itself before it handles requests: a window the program shows meanwhile
    // asks for its frame and is never answered, and stays unmapped. Wait until it frames one.
    if (!framesAWindow(end)) ADD_FAILURE() << "openbox did not frame a window within 20 s of its start";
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
