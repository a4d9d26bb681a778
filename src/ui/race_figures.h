#pragma once
// The figures of the open race that the main window's status screen shows: the entrants,
// the finishers and times of each event, the device rows and the online syncs' state. The main loop takes them once a
// second; nothing on the way of a read counts for them.

#include <string>
#include <vector>

struct RaceFigures {
    struct Event {
        std::string name;
        int finishers = 0;
        int times = 0;    // places with a time: a place that waits for one is not counted
        int waiting = 0;  // places whose runner waits for a time
        bool operator==(const Event&) const = default;
    };
    int entrants = 0;
    std::vector<Event> events;         // events with finishers, most first; then the others but select events
    std::vector<std::string> devices;  // a line for each device row: line, device, connection
    std::vector<std::string> online;   // a line for each online sync that ran: its state

    bool operator==(const RaceFigures&) const = default;
};

// The figures now. UI thread (the device rows are polled there).
RaceFigures takeRaceFigures();
