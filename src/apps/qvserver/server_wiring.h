#pragma once
// QVServer's start-up wiring: the one place where the program fills the hooks through which
// lower layers reach higher ones (the main loop, the race's opening and closing, the timing
// devices, listings, the online services' store, the windows that workers ask questions in).

// The engine's hooks: main loop work, race opening and closing, device rows, listings and
// the program services. Needs no window; tests of the wired engine call it alone.
void wireServerEngine();

// wireServerEngine, then the hooks that open windows (the event chooser of device reads).
void wireServerProgram();
