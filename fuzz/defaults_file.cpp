// The race's defaults: <race>.def.xml, or the older <race>.DEF (one line a field) when the
// first byte is odd; read as a race opens and written back.

#include "fuzz_support.h"

#include "racedb/record_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    race.write(data[0] % 2 ? "RACE.DEF" : "RACE.def.xml", qvfuzz::textOf(data + 1, size - 1));
    if (!race.open()) return 0;
    race.db().copyDefaultsToEntry();
    race.db().writeDefaults();
    return 0;
}
