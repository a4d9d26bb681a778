/*
 * Logs a failed results copy and then runs one program-wide callback, kept behind a mutex so that
 * threads can set, test and call it.
 */
#include "listing/display_read_failure.h"

#include "core/event_log.h"

#include <mutex>
#include <utility>

namespace {

std::mutex hookMutex;
std::function<void()> failedHook;

}  // namespace

void setDisplayReadFailedHook(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    failedHook = std::move(hook);
}

bool displayReadFailedHookSet() {
    std::lock_guard lock(hookMutex);
    return static_cast<bool>(failedHook);
}

void displayReadFailed(const char* who) {
    logWrite(LOG_WARNING, who, __LINE__, "No copy of the results came");
    std::function<void()> hook;
    {
        // Copied under the lock but called after it is released, so a hook may itself set another
        // hook.
        std::lock_guard lock(hookMutex);
        hook = failedHook;
    }
    if (hook) hook();
}
