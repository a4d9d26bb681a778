// The race's location-to-event mapping "events_mapping.ini" ("location=event" lines), which a
// workstation also fetches from the server: loaded as the race's devices load it, kept or
// emptied by the answer to the question about it (the first byte's low bit: keep), then every
// location of the file looked up in the published map of the race's events Start and 5K.

#include "fuzz_support.h"

#include "core/dictionary.h"
#include "core/ui_host.h"
#include "timing/chip_formats.h"
#include "timing/location_events.h"
#include "timing/poll_thread_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    runPollThreadCalls();  // this thread is the poll's
    resetEventsMapping();
    clearLocationMap();
    race.write("events_mapping.ini", qvfuzz::textOf(data + 1, size - 1));
    ui::HeadlessUi::instance().scriptLaterAnswer({(data[0] & 1) ? ui::BoxAnswer::Yes : ui::BoxAnswer::No});
    loadEventsMapping();
    Dictionary* mapping = eventsMapping();
    publishLocationMap();
    for (const std::string& location : eventsMappingFileKeys()) {
        if (mapping) (void)mapping->get(location);
        (void)publishedEventOfLocation(location);
        noteLocation(location, "Fuzz");
        runPollThreadCalls();  // the look-up of a location the map lacks
    }
    (void)publishedEventOfLocation("5K");
    clearLocationMap();
    resetEventsMapping();
    return 0;
}
