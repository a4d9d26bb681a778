// The older events file EVENTS (one event a line) when there is no Events.xml.

#include "fuzz_support.h"

#include "racedb/events_file.h"
#include "racedb/events_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.write("EVENTS", qvfuzz::textOf(data, size));
    get_events();
    get_space();
    EventsTableWrite();
    return 0;
}
