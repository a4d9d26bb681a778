#include "timing/location_events.h"

#include "racedb/event_definitions.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "core/dictionary.h"
#include "timing/chip_formats.h"
#include "timing/poll_thread_calls.h"
#include "timing/race_events.h"
#include "timing/serial_io.h"
#include "racedb/race_parts.h"

#include <atomic>
#include <strings.h>
#include <vector>

namespace {

// The published map: immutable once published, replaced whole.
struct LocationMap {
    std::vector<std::string> events;                            // names, in events-file order
    std::vector<std::pair<std::string, std::string>> mapped;   // location, its event's name
    bool operator==(const LocationMap&) const = default;
};

std::atomic<std::shared_ptr<const LocationMap>> published{std::make_shared<const LocationMap>()};
// Locations the poll thread resolved since the race opened (poll thread only).
std::vector<std::string> learned;

bool sameLocation(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Poll thread: a location resolved to an event counts in the next map.
void learnLocation(const std::string& location) {
    for (const std::string& known : learned)
        if (sameLocation(known, location)) return;
    learned.push_back(location);
}

}  // namespace

std::optional<std::string> publishedEventOfLocation(const std::string& location) {
    std::shared_ptr<const LocationMap> map = published.load();
    // An event of the location's name first, as the poll thread's look-up has it.
    for (const std::string& name : map->events)
        if (sameEventName(name, location)) return name;
    for (const auto& [key, event] : map->mapped)
        if (sameLocation(key, location)) return event;
    return std::nullopt;
}

void publishLocationMap() {
    auto next = std::make_shared<LocationMap>();
    RaceEvents& events = raceEvents();
    for (EventResults* e : events.all()) next->events.push_back(e->name);
    // The mapping is not loaded here: loading it asks whether to keep it.
    RaceParts& parts = raceParts();
    Dictionary* mapping = nullptr;
    if (eventsMappingLoaded() && !parts.mappingQuestion()) mapping = parts.locationMapping();
    auto add = [&](const std::string& location) {
        for (const auto& pair : next->mapped)
            if (sameLocation(pair.first, location)) return;
        if (std::optional<std::string> name = mapping->get(location))
            if (EventResults* e = events.byName(*name)) next->mapped.emplace_back(location, e->name);
    };
    if (mapping) {
        for (const std::string& location : eventsMappingFileKeys()) add(location);
        for (const std::string& location : learned) add(location);
    }
    if (*published.load() == *next) return;
    published.store(std::move(next));
}

void clearLocationMap() {
    learned.clear();
    published.store(std::make_shared<const LocationMap>());
}

std::string LocationRequest::eventName() const {
    std::lock_guard lock(mutex_);
    return eventName_;
}

// The poll thread's side of a request: looks the location up, and again on the next pass
// while its question waits for the user.
struct LocationLookUp {
    std::shared_ptr<LocationRequest> request;
    std::string location;
    std::string device;
    bool keepLooking = true;
    std::shared_ptr<LocationQuestion> waited;

    void operator()() {
        LocationEvent found = lookUpLocation(location, device, waited);
        if (found.state == LocationEvent::State::Waiting) {
            waited = found.question;
            if (keepLooking) postToNextPoll(*this);
            return;
        }
        if (found.event) {
            learnLocation(location);
            publishLocationMap();
            answer(LocationRequest::State::Found, found.event->name);
        } else {
            answer(LocationRequest::State::None, {});
        }
    }

    void answer(LocationRequest::State state, const std::string& name) const {
        {
            std::lock_guard lock(request->mutex_);
            request->eventName_ = name;
        }
        request->state_ = state;
    }
};

std::shared_ptr<const LocationRequest> requestEventOfLocation(const std::string& location, const std::string& device) {
    LocationLookUp lookUp{std::make_shared<LocationRequest>(), location, device, true, nullptr};
    if (std::optional<std::string> name = publishedEventOfLocation(location))
        lookUp.answer(LocationRequest::State::Found, *name);
    else
        postToPollThread(lookUp);
    return lookUp.request;
}

void noteLocation(const std::string& location, const std::string& device) {
    if (publishedEventOfLocation(location)) return;
    postToPollThread(LocationLookUp{std::make_shared<LocationRequest>(), location, device, false, nullptr});
}
