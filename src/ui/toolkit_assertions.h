#pragma once
// The toolkit's own assertions (a menu item with an id it cannot keep, a bad sizer flag ...)
// never put a box on the screen: a box waits for a person, and its Stop button ends the
// program on the spot. Each one is written to the event log, to Debug.txt (while "Debug" is
// on) and to the standard error, and the program goes on. Any thread.

#include <string>

// Routes every toolkit assertion of the process to the log; the program calls it first thing.
void installToolkitAssertHandler();
// How many toolkit assertions the process has had, and the text of the last one.
int toolkitAssertionCount();
std::string lastToolkitAssertion();
