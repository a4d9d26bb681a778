// A read journal left by a crash, as its race's opening reads it: the records up to the first
// one cut off or damaged; the renames of the save noted last, made in the race's folder; then
// each block after that note decoded and parsed by a stand-in of the row that took it, its
// reads going into the race's events Start and 5K, and each read that waited for an answer (or
// was set aside) going on from where it waited.

#include "fuzz_support.h"

#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_rows.h"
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
    const std::vector<JournalEntry> entries = parseJournal(qvfuzz::textOf(data, size));
    const size_t from = afterLastSave(entries);
    if (from > 0) finishNotedSave(entries[from - 1].payload, race.folder());
    std::vector<std::string> blocks;
    for (size_t i = from; i < entries.size(); ++i)
        if (entries[i].kind == kJournalBlock) blocks.push_back(entries[i].payload);
    putBackJournalledReads(blocks);
    // What still waits, or was set aside, is let go: the next input starts from nothing.
    stopDeviceRows();
    return 0;
}
