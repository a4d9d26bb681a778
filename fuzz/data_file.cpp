// The race's data file <race>.DTA under a fixed form: loaded with its keys and read record
// by record.

#include "fuzz_support.h"

#include "racedb/database_state.h"
#include "racedb/record_engine.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RACE.DTA", qvfuzz::textOf(data, size));
    if (!race.open()) return 0;
    const int records = std::min<int>(dbState().n_records, 1000);
    for (int n = 0; n < records; ++n) race.db().ReadRec(n, n % 2 == 0);
    return 0;
}
