#pragma once
// QVClient's start-up wiring: the one place where the workstation installs the interfaces
// through which lower layers reach higher ones (the race's device parts and windows, the
// outputs of listings the server runs, the devices' window side, the sound output, the wake
// of the device poll and the failure of a live display), all over the main window and its
// link to the server. The program and its window tests wire it the same way.

#include <string>
#include <vector>

class MainFrame;
class Workstation;
struct ConnectStart;

// Installs every part; calling it again changes nothing.
void wireClientProgram();
// Takes the parts back at the program's end.
void unwireClientProgram();

// The start-up check: each interface the workstation needs, and each operation of it that
// its implementation must provide, that is not installed, by name ("RaceWindows",
// "ListingOutputs.preview"); empty when the wiring is whole.
std::vector<std::string> missingClientParts();

// QVClient's main window: the main frame (ui/main_frame.h) over a workstation that starts its
// connect cycle from `start`; the frame keeps the workstation. Not shown yet, its cycle not
// started (Workstation::SetupWindow).
MainFrame* makeWorkstationWindow(ConnectStart start);
// The workstation of a main window made so; null for any other window.
Workstation* workstationOf(const MainFrame* frame);
