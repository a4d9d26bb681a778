#pragma once
// Initializing an event's results for a new race.

#include <string>

class EventResults;

// The event's gun-time file: folder + name + ".guntime.ini"; empty for a name that is not safe
// in a path.
std::string gunTimePath(const std::string& folder, const EventResults& event);
// Empties the finish order and the times (every time set to 0), marks both changed, writes the
// event's result files into the folder and deletes its gun-time file. False when a result file
// could not be written (it was reported).
bool initializeResults(EventResults& event, const std::string& folder);
