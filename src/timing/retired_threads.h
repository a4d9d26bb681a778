#pragma once
// Device threads whose owner has gone while they were still ending (a listener that did not
// stop within a second, a connection waiting on its peer). They are kept here until they
// have ended, so that nothing they use is freed under them, and then freed by the poll.

#include "timing/device_thread.h"

#include <memory>

void retireThread(std::shared_ptr<DeviceThread> thread);
// Frees the kept threads that have ended.
void reapRetiredThreads();
int retiredThreadCount();
