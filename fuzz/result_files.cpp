// The result files of an event: the finish order (.FN2) and the times (.TM4, or the older
// .TM2 when the first byte is odd), read, then written back with the bib file (.FNA).
// The second and third bytes give the length of the finish-order part.

#include "fuzz_support.h"

#include "core/settings.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    const size_t finishOrder = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    race.write("5K.FN2", qvfuzz::textOf(data + 3, finishOrder));
    race.write(data[0] % 2 ? "5K.TM2" : "5K.TM4", qvfuzz::textOf(data + 3 + finishOrder, size - 3 - finishOrder));
    EventResults* event = race.event("5K");
    readres(localEvent(*event), race.folder());
    event->changed = kFinishOrderChanged | kTimesChanged;
    Settings.saveAsciiBibs = true;
    writeresascii(*event, race.folder());
    writeres(*event, race.folder(), true);
    return 0;
}
