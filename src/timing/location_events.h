#pragma once
// Timing locations of the devices and the events of the open race. Called on the poll
// thread (poll_thread_calls.h), since a new location may ask the user.

#include <string>

// The name of the event for a location: the event of that name, else the events mapping's,
// else the one the user picks. Empty when there is none.
std::string eventNameForLocation(const std::string& location);
// The same, or the first event's name when none is found.
std::string eventNameOrFirst(const std::string& location);

// Fills the event hooks that the timing code serves: the location mapping and the chip-file
// parser. Hooks already set are kept.
void installDeviceEventHooks();
