// An event's chip results files as the results editor's chip command loads them: each line of
// the file goes through the chip-line rules into the event's results; a FinishLynx result
// file (its name ending ".LIF") is read by its own rule. The first byte picks the file's
// name: odd "RESULTS.LIF", even "chips.txt"; the rest is the file.

#include "fuzz_support.h"

#include "core/line_list.h"
#include "racedb/event_definitions.h"
#include "racedb/event_results.h"
#include "racedb/race_parts.h"
#include "timing/device_race_parts.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    EventResults* event = race.event("5K");
    if (!event) return 0;
    const std::string name = (data[0] & 1) ? "RESULTS.LIF" : "chips.txt";
    race.write(name, qvfuzz::textOf(data + 1, size - 1));
    static DeviceRaceParts parts;
    RaceParts* before = racePartsSlot().installed();
    racePartsSlot().install(&parts);
    event->chipFiles = std::make_shared<LineList>(race.path(name));
    (void)loadChipFiles(*event);
    event->chipFiles.reset();
    racePartsSlot().install(before);
    return 0;
}
