#pragma once
// The events of the open race as the device reads name them: by number among the events that
// are not select events, counted from 1. Reached through the RaceEvents seam.

#include <string>

class EventResults;

// The n-th event that is no select event; n = 0 gives the first event of the list, an n
// beyond the last the last one. With wantSelect, that event's select event instead: the
// event right after it when that one is a select event, else null. Null when the race has
// no events.
EventResults* eventByNumber(int n, bool wantSelect);

// The name of event n, or of the first event when none has that number; empty without events.
std::string nonSelectEventName(int n);
// The number of an event among those that are no select events (1 first); 0 when not listed.
int eventNumberOf(const EventResults* event);
