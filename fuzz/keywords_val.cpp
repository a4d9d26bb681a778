// The older race keyword file <race>.val, read when the race's .INI names no LOOK UP.

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    race.write("RACE.val", qvfuzz::textOf(data, size));
    race.open();
    return 0;
}
