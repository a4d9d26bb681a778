#pragma once
// QVServer's start-up wiring: the one place where the program installs the interfaces through
// which lower layers reach higher ones (the main loop, the race's opening and closing, the
// timing devices, listings, the server, the online services' store, the windows that workers
// ask questions in).

#include <string>
#include <vector>

// The engine's parts: main loop work, race opening and closing, device rows, the server,
// listings and the program services. Needs no window; tests of the wired engine call it alone.
void wireServerEngine();

// wireServerEngine, then the parts that open windows (printing, the listing windows, the
// race's and the server's windows).
void wireServerProgram();

class ProgramHosts;

// The window side that the program installs around its application's run (runServerProgram):
// the wx UI host, the sound output, the race session over Master and the devices' window side.
ProgramHosts& serverProgramHosts();

// The start-up check: each interface the program needs, and each operation of it that the
// program's implementation must provide, that is not installed, by name ("ListingOutputs",
// "ListingOutputs.toPdf"); empty when the wiring is whole. The tests run it after
// wireServerProgram.
std::vector<std::string> missingProgramParts();
// Every check of it, by name, whether it passes or not.
struct PartCheck;
std::vector<PartCheck> programPartChecks();
