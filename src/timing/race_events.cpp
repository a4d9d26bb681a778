#include "timing/race_events.h"

#include "racedb/results_store.h"

RESDEF* eventByNumber(int n, bool wantSelect) {
    RESDEF* found = eventList;
    if (n > 0) {
        RESDEF* lastPlain = nullptr;
        found = nullptr;
        for (RESDEF* e = eventList; e; e = e->next) {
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
    return found->nextSelectEvent();
}

bool nonSelectEventExists(int n) { return findResdefByNumber(n) != nullptr; }

std::string nonSelectEventName(int n) {
    RESDEF* e = findResdefByNumber(n);
    if (!e) e = eventList;
    return e ? e->name : std::string();
}

RESDEF* firstEvent() { return eventList; }
