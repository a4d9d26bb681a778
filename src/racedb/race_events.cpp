#include "racedb/race_events.h"

#include "racedb/results_store.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<RaceEvents*> installed{nullptr};

}  // namespace

std::vector<EventResults*> RaceEvents::all() {
    std::vector<EventResults*> events;
    for (EventResults* e = first(); e; e = e->next) events.push_back(e);
    return events;
}

std::vector<EventResults*> RaceEvents::after(const EventResults* event) {
    std::vector<EventResults*> events = all();
    auto at = std::find(events.begin(), events.end(), event);
    if (at == events.end()) return {};
    return std::vector<EventResults*>(at + 1, events.end());
}

int RaceEvents::count() {
    int n = 0;
    for (EventResults* e = first(); e; e = e->next) ++n;
    return n;
}

EventResults* LocalRaceEvents::first() { return eventList; }
EventResults* LocalRaceEvents::byName(const std::string& name) {
    return eventList ? eventList->findByName(name) : nullptr;
}
EventResults* LocalRaceEvents::byNumber(int n) { return findResdefByNumber(n); }

RaceEvents& localRaceEvents() {
    static LocalRaceEvents local;
    return local;
}

RaceEvents& raceEvents() {
    RaceEvents* events = installed.load();
    return events ? *events : localRaceEvents();
}

void installRaceEvents(RaceEvents* events) { installed = events; }
