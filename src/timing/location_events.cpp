#include "timing/location_events.h"

#include "racedb/event_definitions.h"
#include "racedb/race_events.h"
#include "core/dictionary.h"
#include "racedb/results_store.h"
#include "timing/chip_formats.h"
#include "timing/poll_thread_calls.h"
#include "timing/race_events.h"
#include "timing/serial_io.h"
#include "racedb/race_parts.h"

#include <atomic>
#include <chrono>
#include <strings.h>
#include <thread>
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
    for (EventResults* e = events.first(); e; e = e->next) next->events.push_back(e->name);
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

std::string eventNameForLocation(const std::string& location, const std::string& device, LocationWait wait,
                                 bool orFirst, const std::function<bool()>& giveUp) {
    if (std::optional<std::string> name = publishedEventOfLocation(location)) return *name;
    std::shared_ptr<LocationQuestion> waited;
    for (;;) {
        std::string name;
        bool open = false;
        bool ran = runOnPollThread(
            [&] {
                LocationEvent found = lookUpLocation(location, device, waited);
                open = found.state == LocationEvent::State::Waiting;
                waited = found.question;
                if (found.event) {
                    name = found.event->name;
                    learnLocation(location);
                    publishLocationMap();
                }
                else if (EventResults* first = raceEvents().first(); !open && orFirst && first) name = first->name;
            },
            giveUp);
        if (!ran || !open || wait == LocationWait::Ask) return name;
        // The answer is looked for again a moment later; the poll goes on meanwhile.
        for (int i = 0; i < 2; ++i) {
            if (giveUp && giveUp()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}
