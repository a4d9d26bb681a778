#include "racedb/race_events.h"

#include "racedb/results_store.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<RaceEvents*> installed{nullptr};

}  // namespace

std::vector<EventResults*> RaceEvents::after(const EventResults* event) {
    std::vector<EventResults*> events = all();
    auto at = std::find(events.begin(), events.end(), event);
    if (at == events.end()) return {};
    return std::vector<EventResults*>(at + 1, events.end());
}

EventResults* RaceEvents::following(const EventResults* event) {
    std::vector<EventResults*> events = all();
    auto at = std::find(events.begin(), events.end(), event);
    return at == events.end() || at + 1 == events.end() ? nullptr : *(at + 1);
}

int RaceEvents::count() { return static_cast<int>(all().size()); }

std::optional<ReadsKept> RaceEvents::reloadResults(EventResults& event, ResultsLoad what) {
    return reloadWithReads(event, what);
}

EventResults* LocalRaceEvents::first() { return eventList; }
EventResults* LocalRaceEvents::byName(const std::string& name) {
    return eventList ? eventList->findByName(name) : nullptr;
}
EventResults* LocalRaceEvents::byNumber(int n) { return findResdefByNumber(n); }
EventResults* LocalRaceEvents::following(const EventResults* event) {
    // Every event is a LocalEventResults (results_store.h); one of eventList links to the next.
    return event ? static_cast<const LocalEventResults*>(event)->next() : nullptr;
}

std::vector<EventResults*> LocalRaceEvents::all() {
    std::vector<EventResults*> events;
    for (LocalEventResults* e = eventList; e; e = e->next()) events.push_back(e);
    return events;
}

RaceEvents& localRaceEvents() {
    static LocalRaceEvents local;
    return local;
}

RaceEvents& raceEvents() {
    RaceEvents* events = installed.load();
    return events ? *events : localRaceEvents();
}

void installRaceEvents(RaceEvents* events) { installed = events; }
