// The race's events file Events.xml: read with the result files it names, sized for the
// records, and written back.

#include "fuzz_support.h"

#include "racedb/events_file.h"
#include "racedb/events_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.write("Events.xml", qvfuzz::textOf(data, size));
    get_events();
    get_space();
    EventsTableWrite();
    return 0;
}
