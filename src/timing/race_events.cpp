#include "timing/race_events.h"

#include "racedb/results_store.h"

EventResults* eventByNumber(int n, bool wantSelect) {
    EventResults* found = eventList;
    if (n > 0) {
        EventResults* lastPlain = nullptr;
        found = nullptr;
        for (EventResults* e = eventList; e; e = e->next) {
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
    EventResults* next = found->next;
    return next && next->select ? next : nullptr;
}

bool nonSelectEventExists(int n) { return findResdefByNumber(n) != nullptr; }

std::string nonSelectEventName(int n) {
    EventResults* e = findResdefByNumber(n);
    if (!e) e = eventList;
    return e ? e->name : std::string();
}

EventResults* firstEvent() { return eventList; }
