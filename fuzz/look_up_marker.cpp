// The workstation's reading of the race's ".ini" file for its LOOK UP marker.

#include "fuzz_support.h"

#include "racedb/look_up_marker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RACE.ini", qvfuzz::textOf(data, size));
    (void)readLookUpMarker(race.path("RACE.ini"));
    return 0;
}
