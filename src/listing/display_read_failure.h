#pragma once
// A live board or announcer whose copy of an event's results did not come tells it here. The
// workstation's wiring sets what happens then (a lost link closes the race); QVServer sets
// nothing, and a failed copy is only logged.

#include <functional>

void setDisplayReadFailedHook(std::function<void()> hook);
// Whether a hook is set (the program's start-up check).
bool displayReadFailedHookSet();
// Logs the failure under `who` and calls the hook when one is set.
void displayReadFailed(const char* who);
