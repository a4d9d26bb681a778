/*
 * Turns the saved device rows into the text lines of the External Timers dialog and back into
 * settings and running rows. savedTimerLines() fills the lines and the choice functions list what
 * each may hold; applyTimerLines() checks the edited lines, saves them and starts or removes rows,
 * then looks for rows that share a port. Settings.deviceRows and the list from deviceRows() are
 * the shared state: the first is indexed by dialog line, the second holds the live rows.
 * Push-button rows are started apart from the lines and belong to none of them.
 */
#include "timing/external_timer_lines.h"

#include "timing/device_table.h"
#include "core/event_log.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "timing/device_rows.h"
#include "timing/tcp_thread.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Serves both as the text shown for the choice and as the value saved in lanes, so changing it
// would stop saved rows from being recognised.
constexpr char kEventFromTimer[] = "Event(TM)";

bool sameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks only gives an empty string; past this test the search from the end is sure to
    // find a character.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number of the named event among the non-select events, 0 when there is none.
int eventNumberOf(const std::string& name) {
    // Stops at the first number without an event, so events are found only while their numbers run
    // on from 1 without a gap.
    for (int n = 1; EventResults* e = raceEvents().byNumber(n); ++n)
        if (sameEventName(e->name, name)) return n;
    return 0;
}

const DeviceTableEntry* deviceOfCode(int code) {
    for (const DeviceTableEntry& d : DeviceTable)
        if (d.code == code) return &d;
    return nullptr;
}

// Rows on one port: an error (the later row goes) when the earlier one is serial or listens,
// a warning when both connect to the same address. False when either was found.
bool portsAreFree(std::vector<std::string>& problems) {
    bool free = true;
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i)
        for (int j = i + 1; j < rows.size(); ++j) {
            SerialIO* a = rows.at(i);
            SerialIO* b = rows.at(j);
            // Only rows with the same port number go on to the address tests.
            if (!a || !b || a->port != b->port) continue;
            // An empty host address marks a row that does not connect out, and such a row cannot
            // share its port.
            if (a->hostAddress.empty()) {
                problems.push_back("Error. You are using the same port (" + std::to_string(a->port) +
                                   ")\nfor devices " + std::to_string(a->row + 1) + " and " +
                                   std::to_string(b->row + 1) + ".");
                // The message above is built first because it still reads the row that goes.
                rows.removeRow(b);
                // The list is now shorter, so the same place is looked at again; otherwise the row
                // that follows the removed one would be skipped.
                --j;
                free = false;
            } else if (sameNoCase(a->hostAddress, b->hostAddress)) {
                problems.push_back("Warning. You are using the same port (" + std::to_string(a->port) +
                                   ")\nand IP address (" + a->hostAddress + ") for devices " +
                                   std::to_string(a->row + 1) + " and " + std::to_string(b->row + 1));
                free = false;
            }
        }
    return free;
}

}  // namespace

int timerLineCount() {
    return settingsProgram() == SettingsProgram::Workstation ? kWorkstationDeviceRows : kDeviceRowCount;
}

// Lines beyond timerLineCount() keep their default values.
ExternalTimerLines savedTimerLines() {
    ExternalTimerLines lines;
    const bool workstation = settingsProgram() == SettingsProgram::Workstation;
    for (int i = 0; i < timerLineCount(); ++i) {
        const DeviceRowSettings& s = Settings.deviceRows[static_cast<size_t>(i)];
        ExternalTimerLine& line = lines[static_cast<size_t>(i)];
        // Port 0 stands for an unused line and is shown blank; applyTimerLines() reads a blank
        // back as 0.
        line.port = s.port ? std::to_string(s.port) : "";
        if (s.lanes.starts_with('*')) {
            line.event = "*";
        } else if (sameNoCase(s.lanes, kEventFromTimer)) {
            line.event = kEventFromTimer;
        } else {
            EventResults* e = raceEvents().byNumber(std::atoi(s.lanes.c_str()));
            // A saved number that no longer has an event falls back to the first one: with two
            // events, "7" shows the name of event 1. With no events at all the text is blank.
            if (!e) e = raceEvents().byNumber(1);
            line.event = e ? e->name : "";
        }
        char baud[16];
        // Pads to five characters, so 9600 becomes " 9600", while timerBaudChoices() pads to six.
        // Code that matches the two has to compare numbers, not text; atoi skips the leading
        // blanks.
        std::snprintf(baud, sizeof baud, "%5d", s.baud);
        line.baud = baud;
        const DeviceTableEntry* device = deviceOfCode(s.device);
        line.device = device ? device->displayName : "";
        line.tcp = s.tcp != 0;
        line.adjustDay = s.adjustDay != 0;
        // On a workstation the state comes from the live row, elsewhere from the saved flag.
        const bool started = workstation ? deviceRows().findByLine(i) != nullptr : s.started;
        line.startStop = started ? "Start" : "Stop";
    }
    return lines;
}

std::vector<std::string> timerEventChoices() {
    std::vector<std::string> choices{"*"};
    for (int n = 1; EventResults* e = raceEvents().byNumber(n); ++n) choices.push_back(e->name);
    choices.push_back(kEventFromTimer);
    return choices;
}

std::vector<std::string> timerBaudChoices() {
    std::vector<std::string> choices;
    for (int rate : kBaudRates) {
        char text[16];
        std::snprintf(text, sizeof text, "%6d", rate);
        choices.push_back(text);
    }
    return choices;
}

std::vector<std::string> timerDeviceChoices() {
    std::vector<std::string> choices;
    for (const DeviceTableEntry& d : DeviceTable) choices.push_back(d.displayName);
    return choices;
}

// Handles each line by itself: a bad one adds a problem and the next is still applied. The result
// reports only port clashes between rows; invalid ports, devices, baud rates and failed starts
// show up in problems alone, so a caller has to look at both.
bool applyTimerLines(const ExternalTimerLines& lines, std::vector<std::string>& problems) {
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < timerLineCount(); ++i) {
        const ExternalTimerLine& line = lines[static_cast<size_t>(i)];
        DeviceRowSettings& s = Settings.deviceRows[static_cast<size_t>(i)];
        // The two tick boxes and the started flag are saved before any check, so they are kept
        // even when the line is rejected further down.
        s.tcp = line.tcp ? 1 : 0;
        s.adjustDay = line.adjustDay ? 1 : 0;
        // Reads at most six characters, so "1234567" gives 123456. Text that does not begin with a
        // number, such as "COM3", gives 0 and clears the line.
        const int port = std::atoi(line.port.substr(0, 6).c_str());
        // Anything other than "Stop" counts as started, a blank included.
        const bool started = !sameNoCase(trimmed(line.startStop), "Stop");
        s.started = started;
        // Removes every live row of this line. The saved device, baud rate and event stay as they
        // were.
        if (port == 0) {
            s.port = 0;
            while (SerialIO* row = rows.findByLine(i)) rows.removeRow(row);
            continue;
        }
        if (port < 0) {
            problems.push_back("Invalid COM port: " + line.port);
            continue;
        }
        if (!started) {
            if (SerialIO* row = rows.findByLine(i)) {
                // The family is told while the row still exists, and only on this path, not when a
                // line is cleared by port 0.
                row->family().stoppedByUser(*row);
                rows.removeRow(row);
            }
            continue;
        }
        const DeviceTableEntry* device = nullptr;
        for (const DeviceTableEntry& d : DeviceTable)
            if (sameNoCase(d.displayName, trimmed(line.device))) device = &d;
        if (!device) {
            problems.push_back("Invalid device: " + line.device);
            continue;
        }
        const int baud = std::atoi(line.baud.c_str());
        bool knownBaud = false;
        for (int rate : kBaudRates) knownBaud = knownBaud || rate == baud;
        // Asked of TCP lines too, so they also need a listed rate.
        if (!knownBaud) {
            problems.push_back("Invalid Baud: " + line.baud);
            continue;
        }
        const bool fromTimer = sameNoCase(trimmed(line.event), kEventFromTimer);
        // Gives what is saved in lanes: "*", "Event(TM)", or the event's number as text. The name
        // of the second event becomes "2", an unknown name "0".
        const std::string eventText = line.event.starts_with('*') ? "*"
                                      : fromTimer                 ? kEventFromTimer
                                                                  : std::to_string(eventNumberOf(trimmed(line.event)));
        // Saved before the start is tried, so the choices are kept when the device cannot be
        // opened.
        s.device = device->code;
        s.port = port;
        s.baud = baud;
        s.lanes = eventText;
        std::string error;
        if (!init_ext_timer(i, fromTimer, port, baud, line.tcp, line.adjustDay, device->code, eventText, error)) {
            logWrite(LOG_ERROR, __func__, __LINE__,
                     "Failed to initialize external timer " + std::to_string(i + 1) + " event " + eventText + " port " +
                         std::to_string(port) + " baud " + std::to_string(baud));
            problems.push_back("Failed to initialize external timer:\nNr " + std::to_string(i + 1) + " for event " +
                               eventText + "\n Error:\n" + error);
        }
    }
    // Runs after all the lines, because a clash can be seen only once the rows are in the list.
    return portsAreFree(problems);
}

// Any row on that port is removed first, so that it no longer holds the port when the new one
// opens it. The port number is saved before the opening and stays saved if that fails; the new row
// joins the list only after cominit() succeeds and is otherwise destroyed on return.
bool startPushButtonRow(int port, std::string& problem) {
    DeviceRowList& rows = deviceRows();
    if (SerialIO* old = rows.findByPort(port)) rows.removeRow(old);
    auto row = std::make_unique<SerialIO>();
    row->port = port;
    row->device = kPushButtonDevice;
    row->row = -1;  // no line of the External Timers dialog
    Settings.pushButtonPort = port;
    if (!row->cominit()) {
        problem = "Problem initializing port";
        return false;
    }
    rows.add(std::move(row));
    return true;
}

// Shortens a choice to its stored form: "*" stays, "Event(TM)" becomes "E", and an event name
// becomes its number, with "0" for a name that is not found.
std::string pushButtonEventText(const std::string& chosen) {
    if (chosen.starts_with('*')) return "*";
    if (chosen.starts_with('E') || chosen.starts_with('e')) return "E";
    return std::to_string(eventNumberOf(trimmed(chosen)));
}
