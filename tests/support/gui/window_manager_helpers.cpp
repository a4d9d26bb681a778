#include "support/gui/window_manager_helpers.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace qvtest {

namespace {

// True once a window manager has announced itself on the root window.
bool managed() {
    FILE* out = ::popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
    if (!out) return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    ::pclose(out);
    return text.find("window id") != std::string::npos;
}

}  // namespace

WindowManager::WindowManager() {
    pid_ = spawnProgram({"/usr/bin/openbox", "--sm-disable"});
    if (pid_ <= 0) {
        ADD_FAILURE() << "openbox did not start: is it installed (scripts/setup)?";
        return;
    }
    if (!waitUntil([] { return managed(); }, std::chrono::seconds(10))) ADD_FAILURE() << "openbox does not manage the display";
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

}  // namespace qvtest
