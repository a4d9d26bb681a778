#pragma once
// Timing locations of the devices and the events of the open race, for the device threads
// whose protocol names a location (MyLaps, ChronoTrack, Race|Result). A location known to the
// published map (the events' names and the mapping's locations, see publishLocationMap) is
// resolved on the device thread at once; any other is looked up on the poll thread
// (poll_thread_calls.h), which never waits for the user: a new location is asked about
// without waiting, and the device thread goes on reading meanwhile.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A device thread's request for the event of a location. The poll thread looks it up (asking
// the user about a new location) and looks again on each pass while the question is open; the
// device thread reads the state when it likes and never waits for it.
class LocationRequest {
public:
    enum class State {
        Open,   // not looked up yet, or the question waits for the user
        Found,  // the location's event is eventName()
        None,   // no event: the user chose none or set the location aside
    };
    State state() const { return state_.load(); }
    std::string eventName() const;

private:
    friend struct LocationLookUp;
    std::atomic<State> state_{State::Open};
    mutable std::mutex mutex_;
    std::string eventName_;
};

// Requests the event of a location and returns at once: Found at once when the published map
// knows the location. `device` names the device in the question.
std::shared_ptr<const LocationRequest> requestEventOfLocation(const std::string& location, const std::string& device);
// Unless the published map knows the location, has the poll thread look it up once (a new
// location is asked about) and returns at once; the poll resolves the reads that carry it.
void noteLocation(const std::string& location, const std::string& device);

// The event name of a location as the published map has it; nullopt when the map does not
// know the location (it is then looked up on the poll thread). Any thread.
std::optional<std::string> publishedEventOfLocation(const std::string& location);
// Poll thread: builds the map from the events, the mapping's pairs whose event exists (the
// mapping file's locations and those looked up since) and publishes it when it changed. The
// mapping counts once it is loaded and the user has said to keep it.
void publishLocationMap();
// Poll thread: publishes an empty map and forgets the locations looked up (a race closes).
void clearLocationMap();
