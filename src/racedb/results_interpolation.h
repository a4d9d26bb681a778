#pragma once
// Interpolation of an event's times from its select event: every finisher found in both, in
// order, gets the select time, and the finishers between two such anchors get times spaced
// evenly by place.

class EventResults;

struct InterpolationOutcome {
    enum class Kind { Done, TooFew, DuplicateSelects, SelectTimesOutOfOrder, PlacesOutOfOrder };
    Kind kind = Kind::Done;
    int first = 0, second = 0;  // the places or index named in the refusal
};

InterpolationOutcome interpolateFromSelect(EventResults& event, EventResults& select);
