// The race's validation file <race>.val.xml, read as a race opens and written back.

#include "fuzz_support.h"

#include "racedb/record_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RACE.val.xml", qvfuzz::textOf(data, size));
    if (!race.open()) return 0;
    race.db().writeValidation();
    return 0;
}
