#pragma once
// Timing locations of the devices and the events of the open race, for the device threads
// whose protocol names a location (MyLaps, ChronoTrack, Race|Result). A location known to the
// published map (the events' names and the mapping's locations, see publishLocationMap) is
// resolved on the device thread at once; any other is looked up on the poll thread
// (poll_thread_calls.h), which never waits for the user: a new location is asked about
// without waiting.

#include <functional>
#include <optional>
#include <string>

// How a device thread waits for the event of a new location.
enum class LocationWait {
    Ask,     // asks when the location is new and goes on at once (the poll holds its reads)
    Answer,  // waits for the user's answer on the device thread: its connection's reads wait
};

// The name of the event for a location: the event of that name, else the events mapping's,
// else the one the user picks. With Ask, or when giveUp() turned true first, empty while the
// question is open. Empty when there is none, or with orFirst the first event's name then.
// `device` names the device in the question.
std::string eventNameForLocation(const std::string& location, const std::string& device, LocationWait wait,
                                 bool orFirst, const std::function<bool()>& giveUp);

// The event name of a location as the published map has it; nullopt when the map does not
// know the location (it is then looked up on the poll thread). Any thread.
std::optional<std::string> publishedEventOfLocation(const std::string& location);
// Poll thread: builds the map from the events, the mapping's pairs whose event exists (the
// mapping file's locations and those looked up since) and publishes it when it changed. The
// mapping counts once it is loaded and the user has said to keep it.
void publishLocationMap();
// Poll thread: publishes an empty map and forgets the locations looked up (a race closes).
void clearLocationMap();
