#pragma once
// The events of the race as the main window's numbered pop-ups list them, and the walk from
// a chosen number back to its event.

#include <string>
#include <vector>

class EventResults;

struct EventChoice {
    std::string text;  // "    %-10s <-Select Event" for a select event, else "%2d  %s"
    int position = 0;  // in the events list from 1, select events counted
    int number = 0;    // among the events that are no select events from 1; 0 for a select event
};

// Every event in order (raceEvents().all()), for the results editor's pop-up.
std::vector<EventChoice> resultsEventChoices(const std::vector<EventResults*>& events);
// The event at the position among the events (from 1, select events counted), or null.
EventResults* eventAtPosition(const std::vector<EventResults*>& events, int position);

// The event a results editor opens at a position (null when none is there), and how many of
// the events up to it have an editor open (the new editor's cascade slot).
struct ResultsEditorPick {
    EventResults* event = nullptr;
    int editorsOpen = 0;
};
ResultsEditorPick resultsEditorPick(const std::vector<EventResults*>& events, int position);
