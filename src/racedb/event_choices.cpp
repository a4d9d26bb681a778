#include "racedb/event_choices.h"

#include "racedb/event_results.h"

#include <cstdio>

std::vector<EventChoice> resultsEventChoices(const std::vector<EventResults*>& events) {
    std::vector<EventChoice> choices;
    int position = 0, number = 0;
    for (EventResults* e : events) {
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

ResultsEditorPick resultsEditorPick(const std::vector<EventResults*>& events, int position) {
    ResultsEditorPick pick;
    for (int i = 1; i <= static_cast<int>(events.size()); ++i) {
        EventResults* e = events[static_cast<size_t>(i) - 1];
        if (e->editorOpen()) ++pick.editorsOpen;
        if (i == position) {
            pick.event = e;
            break;
        }
    }
    return pick;
}

EventResults* eventAtPosition(const std::vector<EventResults*>& events, int position) {
    if (position < 1 || position > static_cast<int>(events.size())) return nullptr;
    return events[static_cast<size_t>(position) - 1];
}
