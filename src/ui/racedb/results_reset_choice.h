#pragma once
// "Initialize Results": the event picked (or all of them) and the question that guards it;
// each program then empties the results its own way.

#include <vector>
#include <wx/window.h>

class EventResults;

// The events to initialize among the race's (raceEvents().all()): the one picked, or every
// event for "Clear All" (one event is taken without asking which). Empty when cancelled or
// not confirmed.
std::vector<EventResults*> chooseEventsToReset(wxWindow* parent, const std::vector<EventResults*>& events);
