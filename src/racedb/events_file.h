#pragma once
// The event list of the open race through its life: built from Events.xml or the older line
// file "EVENTS" when the race opens, its result arrays sized and read, grown with the
// database, and written back and freed when the race closes.
//
// The older file holds one event a line: the name, then words recognised by their first
// letters (a number, SEL, LAP, STAR/LAS, SPL, FIN/FIR, PC/EAR n, MAT a [b], BOX c, ROU/PAS n,
// GRO n, MIN t, MAX t).

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kOlderEventsFile = "EVENTS";

// The most entries an events file may ask an event's arrays to hold.
inline constexpr int kMaxEventNumber = 1000000;

// Sizes an event's arrays for the number an events file gives it (its leading decimal
// digits); a number above kMaxEventNumber is cut to it with a warning.
class EventResults;
void setEventNumberFromFile(EventResults& event, const std::string& number);

// The event definitions of a race folder's events file (Events.xml, else the older file) as
// events in file order (a pre-event points at one of them); empty when neither holds an
// event. No global is touched: QVClient builds its events from the server's files with it.
std::vector<std::unique_ptr<EventResults>> readEventDefinitions(const std::string& folder);
// Rebuilds eventList under the database lock: Events.xml, else the older file, else one event
// "TIME".
void get_events();
// Sizes every event's arrays for the record count + 10 and reads its result files.
void get_space();
// Grows the arrays of every event whose capacity is not above the record count.
void grow_space();
// Writes the result files of every event that has a finish order, then frees every event.
// False when a file that was due could not be written.
bool free_events();
// The same while the race stays open (the events are read again): a complete save starts a
// fresh read journal.
void rewriteAndFreeEvents();
