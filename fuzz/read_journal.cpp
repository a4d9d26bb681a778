// A read journal left by a crash, put back when its race opens: the records up to the first
// one cut off or damaged, each block decoded and parsed by a stand-in of the row that took
// it, its reads going into the race's events Start and 5K.

#include "fuzz_support.h"

#include "racedb/read_journal.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_ui.h"
#include "timing/read_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    HeadlessDeviceUi::instance().reset();
    resetRepeatFilter();
    resetChipStatus();
    resetEventsMapping();
    std::vector<std::string> blocks;
    for (JournalEntry& entry : parseJournal(qvfuzz::textOf(data, size)))
        if (entry.kind == kJournalBlock) blocks.push_back(std::move(entry.payload));
    putBackJournalledReads(blocks);
    return 0;
}
