/*
 * Runs a derived class's Run() on a thread of its own: Start() launches body(), which stores the
 * exit code, then sets Finished and wakes whoever is in waitForEnd().
 */
#include "timing/device_thread.h"

#include "core/caught_job.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "platform/crash_handler.h"
#include "timing/device_log.h"

#include <chrono>
#include <optional>

DeviceThread::~DeviceThread() { joinThread(); }

void DeviceThread::joinThread() {
    if (!thread_.joinable()) return;
    // A thread cannot join itself, so it is detached when this runs on the thread itself;
    // destroying a std::thread that is still joinable would end the program.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

void DeviceThread::Start() {
    // Set before the launch, so that it cannot overwrite the Finished of a thread that ends at
    // once.
    status_ = Running;
    thread_ = std::thread([this] { body(); });
}

void DeviceThread::body() {
    setThreadCrashHandlers();
    // Stays 1 when Run() throws instead of returning a code.
    int code = 1;
    if (const std::optional<std::string> failure = runCaught(QV_HERE, [&] { code = Run(); }))
        NOTICE(LOG_ERROR, QV_HERE, "A device's reading stopped: %s", failure->c_str());
    exitCode_ = code;
    {
        // The status changes under the mutex, so that a waiter that has just tested it cannot miss
        // the wake-up.
        std::lock_guard lock(endMutex_);
        status_ = Finished;
    }
    ended_.notify_all();
}

bool DeviceThread::waitForEnd(int milliseconds) {
    std::unique_lock lock(endMutex_);
    if (status_ == Created) return true;
    return ended_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return status_ == Finished; });
}

std::string DeviceThread::statusText(int status) {
    switch (status) {
    case Created: return "Created";
    case Running: return "Running";
    case Suspended: return "Suspended";
    case Finished: return "Finished";
    case Invalid: return "Invalid";
    default:
        DEVICE_LOG(LOG_FATAL, QV_HERE, "Unknown thread status " + std::to_string(status));
        return "Unknown";
    }
}
