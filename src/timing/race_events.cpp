#include "timing/race_events.h"

#include "racedb/event_results.h"
#include "racedb/race_events.h"

EventResults* eventByNumber(int n, bool wantSelect) {
    RaceEvents& events = raceEvents();
    EventResults* found = events.first();
    if (n > 0) {
        EventResults* lastPlain = nullptr;
        found = nullptr;
        for (EventResults* e = events.first(); e; e = events.following(e)) {
            if (e->select) continue;
            lastPlain = e;
            if (--n == 0) {
                found = e;
                break;
            }
        }
        if (!found) found = lastPlain;
    }
    if (!found || !wantSelect) return found;
    // A select event belongs to the event right before it.
    EventResults* next = events.following(found);
    return next && next->select ? next : nullptr;
}

std::string nonSelectEventName(int n) {
    EventResults* e = raceEvents().byNumber(n);
    if (!e) e = raceEvents().first();
    return e ? e->name : std::string();
}

int eventNumberOf(const EventResults* event) {
    int n = 0;
    for (EventResults* e : raceEvents().all()) {
        if (e->select) continue;
        ++n;
        if (e == event) return n;
    }
    return 0;
}
