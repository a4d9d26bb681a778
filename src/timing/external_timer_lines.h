#pragma once
// The eight lines of the External Timers dialog as the user sees and types them, taken from
// the settings and applied to the device rows: OK starts, restarts or stops each line's row
// without a restart of the program. UI thread (the thread that polls the rows).

#include "core/settings.h"

#include <array>
#include <string>
#include <vector>

struct ExternalTimerLine {
    std::string device;     // display name
    std::string port;       // "" for 0
    std::string event;      // "*", an event's name or "Event(TM)"
    std::string baud;       // "%5d"
    std::string startStop;  // "Start" or "Stop"
    bool tcp = false;
    bool adjustDay = false;
};
using ExternalTimerLines = std::array<ExternalTimerLine, kDeviceRowCount>;

// The lines the dialog has: 8 on QVServer, 4 on a workstation (the rest stay empty).
int timerLineCount();
// The saved lines as the dialog shows them. A workstation keeps no start/stop state: its
// lines show "Start" while their row runs and "Stop" otherwise, so that OK keeps running
// rows running.
ExternalTimerLines savedTimerLines();
// Event choices: "*", the names of the events that are no select events, "Event(TM)".
std::vector<std::string> timerEventChoices();
// The baud choices ("%6d") and the device names.
std::vector<std::string> timerBaudChoices();
std::vector<std::string> timerDeviceChoices();

// OK of the dialog: every line is stored in the settings and its row started, kept or
// stopped; what is wrong with the input is added to problems line by line, for the dialog to
// show. False when two rows share a port (the dialog stays open).
bool applyTimerLines(const ExternalTimerLines& lines, std::vector<std::string>& problems);

// Start of the Push Button dialog: the first row on the COM port is replaced by a push-button
// row there (the port is stored as the push-button port). False, with the problem, when the
// port cannot be opened.
bool startPushButtonRow(int port, std::string& problem);
// The push-button event as stored: "*", "E" for a name beginning with E, else the number of
// the named event among the non-select events (0 when there is none).
std::string pushButtonEventText(const std::string& chosen);
