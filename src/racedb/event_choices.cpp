#include "racedb/event_choices.h"

#include "racedb/results_store.h"

#include <cstdio>

std::vector<EventChoice> resultsEventChoices(EventResults* list) {
    std::vector<EventChoice> choices;
    int position = 0, number = 0;
    for (EventResults* e = list; e; e = e->next) {
        EventChoice c;
        c.position = ++position;
        char text[160];
        // Two blanks instead of a tab: a tab would make the name the item's shortcut.
        if (e->select) {
            std::snprintf(text, sizeof text, "    %-10s <-Select Event", e->name.c_str());
        } else {
            c.number = ++number;
            std::snprintf(text, sizeof text, "%2d  %s", number, e->name.c_str());
        }
        c.text = text;
        choices.push_back(std::move(c));
    }
    return choices;
}

EventResults* eventAtPosition(EventResults* list, int position) {
    if (position < 1) return nullptr;
    EventResults* e = list;
    for (int i = 1; e && i < position; ++i) e = e->next;
    return e;
}
