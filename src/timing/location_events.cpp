#include "timing/location_events.h"

#include "racedb/event_definitions.h"
#include "racedb/results_store.h"
#include "timing/chip_formats.h"
#include "timing/serial_io.h"

#include <vector>

std::string eventNameForLocation(const std::string& location) {
    installDeviceEventHooks();
    EventResults* event = mapLocationToEvent(location);
    return event ? event->name : std::string();
}

std::string eventNameOrFirst(const std::string& location) {
    std::string name = eventNameForLocation(location);
    if (name.empty() && eventList) name = eventList->name;
    return name;
}

void installDeviceEventHooks() {
    EventHooks& hooks = eventHooks();
    if (!hooks.locationMapping) hooks.locationMapping = [] { return eventsMapping(); };
    if (!hooks.champchip)
        hooks.champchip = [](const std::string& line, EventResults* event) {
            int number = 0, n = 0;
            for (EventResults* e = eventList; e; e = e->next) {
                if (e->select) continue;
                ++n;
                if (e == event) number = n;
            }
            std::vector<char> text(line.begin(), line.end());
            text.push_back('\0');
            return SerialIO::champchip(text.data(), event, number, nullptr, nullptr, nullptr, nullptr);
        };
}
