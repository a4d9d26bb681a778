#include "timing/location_events.h"

#include "racedb/event_definitions.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "timing/chip_formats.h"
#include "timing/poll_thread_calls.h"
#include "timing/race_events.h"
#include "timing/serial_io.h"

#include <chrono>
#include <thread>
#include <vector>

std::string eventNameForLocation(const std::string& location, const std::string& device, LocationWait wait,
                                 bool orFirst, const std::function<bool()>& giveUp) {
    std::shared_ptr<LocationQuestion> waited;
    for (;;) {
        std::string name;
        bool open = false;
        bool ran = runOnPollThread(
            [&] {
                installDeviceEventHooks();
                LocationEvent found = lookUpLocation(location, device, waited);
                open = found.state == LocationEvent::State::Waiting;
                waited = found.question;
                if (found.event) name = found.event->name;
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

void installDeviceEventHooks() {
    EventHooks& hooks = eventHooks();
    if (!hooks.locationMapping) hooks.locationMapping = [] { return eventsMapping(); };
    if (!hooks.mappingQuestion) hooks.mappingQuestion = [] { return eventsMappingQuestion(); };
    if (!hooks.champchip)
        hooks.champchip = [](const std::string& line, EventResults* event) {
            const int number = eventNumberOf(event);
            std::vector<char> text(line.begin(), line.end());
            text.push_back('\0');
            return SerialIO::champchip(text.data(), event, number, nullptr, nullptr, nullptr, nullptr);
        };
}
