#pragma once
// The events of the open race as windows, listings, devices and the server reach them. Each
// event is an EventResults (event_results.h) whose results go through the results store
// interface; all() and after() walk them in events-file order. QVServer's events are the race's own
// (LocalRaceEvents); QVClient installs events whose results forward to the server.
// Only the UI thread changes the list; readers on other threads take it as it stands.
//
// Who uses it: every caller outside racedb finds and walks events through raceEvents(),
// never through `eventList`; an event's results then go through its ResultsStore operations.

#include "racedb/results_reload.h"

#include <optional>
#include <string>
#include <vector>

class EventResults;

class RaceEvents {
public:
    virtual ~RaceEvents() = default;

    // The first event in events-file order; null while the race has none.
    virtual EventResults* first() = 0;
    // The event whose name equals the text without case; null when none has it.
    virtual EventResults* byName(const std::string& name) = 0;
    // The n-th (from 1) event that is no select event; null when there is none.
    virtual EventResults* byNumber(int n) = 0;

    // Every event in events-file order.
    virtual std::vector<EventResults*> all() = 0;
    // The events that follow the event in events-file order; empty after the last one.
    std::vector<EventResults*> after(const EventResults* event);
    // The event right after the event in events-file order; null after the last one.
    virtual EventResults* following(const EventResults* event);
    // Number of events.
    int count();

    // Reads the event's result files again and stores again the reads stored in it since they
    // were written (results_reload.h): what became of those reads; nullopt when the load failed
    // or was refused. The race's own events reload here (reloadWithReads); a workstation's
    // asks its server.
    virtual std::optional<ReadsKept> reloadResults(EventResults& event, ResultsLoad what);
};

// The events of the race open in this program.
class LocalRaceEvents : public RaceEvents {
public:
    EventResults* first() override;
    EventResults* byName(const std::string& name) override;
    EventResults* byNumber(int n) override;
    std::vector<EventResults*> all() override;
    // Through the race database's own list, without a copy of it (the read path walks it).
    EventResults* following(const EventResults* event) override;
};

// The installed events; a LocalRaceEvents until another is installed. Not owned.
RaceEvents& raceEvents();
// The events of the race open in this program, whatever is installed: what the multi-user
// server's requests name.
RaceEvents& localRaceEvents();
void installRaceEvents(RaceEvents* events);
