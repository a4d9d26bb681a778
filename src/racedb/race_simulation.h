#pragma once
// The race simulator: fills an event with randomly chosen finishers and plausible times.

#include <span>

class EventResults;

// Chooses `wanted` distinct records of `candidates` at random (all of them when wanted is not
// above 0 or exceeds them, never more than the event has room for) and gives each a time of
// offset + 20..60 minutes scaled by km / 10 (0 km counts as 10), in ascending order. Without
// append the event's results are replaced; with append they follow the existing ones.
void simulateRace(EventResults& event, std::span<const int> candidates, int wanted, double km, int offset, bool append);
