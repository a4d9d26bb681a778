#pragma once
// QVServer's start-up wiring: the one place where the program fills the hooks through which
// lower layers reach higher ones (the main loop, the race's opening and closing, the timing
// devices, listings, the online services' store, the windows that workers ask questions in).

#include <string>
#include <vector>

// The engine's hooks: main loop work, race opening and closing, device rows, listings and
// the program services. Needs no window; tests of the wired engine call it alone.
void wireServerEngine();

// wireServerEngine, then the hooks that open windows (the event chooser of device reads).
void wireServerProgram();

// The start-up check: each interface the program needs, and each operation of it that the
// program's implementation must provide, that is not installed, by name ("ListingOutputs",
// "ListingOutputs.toPdf"); empty when the wiring is whole. The tests run it after
// wireServerProgram.
std::vector<std::string> missingProgramParts();
