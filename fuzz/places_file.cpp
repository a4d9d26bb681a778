// The places file of an event (.PLC) read beside its finish order (.FN2) and times (.TM4), then
// the event's results written back. The first two bytes give the length of the finish-order
// part, the next two that of the times; the rest is the places file.

#include "fuzz_support.h"

#include "racedb/places_file.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t fins = std::min<size_t>(data[0] | (data[1] << 8), size - 4);
    const size_t times = std::min<size_t>(data[2] | (data[3] << 8), size - 4 - fins);
    const std::string places(qvfuzz::textOf(data + 4 + fins + times, size - 4 - fins - times));
    (void)parsePlacesFile(places);
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    race.write("5K.FN2", qvfuzz::textOf(data + 4, fins));
    race.write("5K.TM4", qvfuzz::textOf(data + 4 + fins, times));
    race.write("5K.PLC", places);
    EventResults* event = race.event("5K");
    readres(localEvent(*event), race.folder());
    // What the flags allow must hold: no change of one list parts a place they mark.
    (void)event->deleteFin(1);
    (void)event->insertFin(1, 1);
    (void)event->sortByTime();
    event->changed = kResultsChanged;
    writeres(*event, race.folder(), true);
    return 0;
}
