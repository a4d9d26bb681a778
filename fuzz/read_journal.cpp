// A read journal left by a crash, as its race's opening reads it: the records up to the first
// one cut off or damaged; the renames of the save noted last, made in the race's folder; the
// results of the snapshot after it taken into the events; the saves of one event after both
// read, their renames made and the places of a save of one list taken into its event (by
// name); then each block after both decoded
// and parsed by a stand-in of the row that took it, its reads going into the race's events
// Start and 5K, each read that waited for an answer (or was set aside) going on from where it
// waited, each read a workstation sent stored once by its id, and the ids kept of reads stored
// before known again, each change the timer made made again where the places stand as it found
// them; then what the blocks say 5K's reads became stored again, and the places a reload of
// 5K's result files gives from them, of both lists and of each. A workstation's journal holds
// the same records and the ids of the reads its server answered.
//
// The first byte chooses what the rest is. Even: the journal file as it stands, so the
// framing and its checksums are fuzzed. Odd: the records' payloads, separated by "\n--\n",
// each starting with its kind (R, S, E, X, W or K; anything else is a block); the harness frames
// them with their checksums, so a mutation reaches the payload's reader instead of failing
// the checksum.

#include "fuzz_support.h"

#include "racedb/event_results.h"
#include "racedb/read_journal.h"
#include "racedb/reload_places.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_rows.h"
#include "timing/device_ui.h"
#include "timing/journal_block.h"
#include "timing/read_replay.h"
#include "timing/stored_reads.h"

#include <memory>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kHeader = "Quoravel read journal 1\n";
constexpr std::string_view kSeparator = "\n--\n";

std::string framedJournal(std::string_view payloads) {
    std::string journal(kHeader);
    while (!payloads.empty()) {
        const size_t end = payloads.find(kSeparator);
        std::string_view record = payloads.substr(0, end);
        payloads.remove_prefix(end == std::string_view::npos ? payloads.size() : end + kSeparator.size());
        if (record.empty()) continue;
        char kind = record.front();
        if (kind == kJournalBlock || kind == kJournalSave || kind == kJournalEventSave || kind == kJournalSaveFailed ||
            kind == kJournalSnapshot || kind == kJournalLasting)
            record.remove_prefix(1);
        else kind = kJournalBlock;
        journal += journalRecord(record, kind);
    }
    return journal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = qvfuzz::textOf(data + 1, size - 1);
    const std::string journal = (data[0] & 1) ? framedJournal(rest) : std::string(rest);
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    HeadlessDeviceUi::instance().reset();
    resetRepeatFilter();
    resetChipStatus();
    resetEventsMapping();
    const std::vector<JournalEntry> entries = parseJournal(journal);
    const RecoveryPlan recovery = recoveryPlan(entries);
    if (recovery.save > 0) finishNotedSave(entries[recovery.save - 1].payload, race.folder());
    if (recovery.snapshot > 0) takeResultsSnapshot(entries[recovery.snapshot - 1].payload);
    for (size_t i : recovery.eventSaves)
        if (std::optional<EventSaveNote> note = decodeEventSave(entries[i].payload)) {
            finishNotedSave(note->renames, race.folder());
            if (note->places && race.event(note->event)) takeSavedPlaces(localEvent(*race.event(note->event)), *note->places);
        }
    for (const std::string& record : recovery.lasting) (void)decodeReadTaken(record);
    for (const std::string& block : recovery.blocks) (void)decodeReadTaken(block);
    if (!recovery.lasting.empty()) putBackJournalledReads(recovery.lasting);
    putBackJournalledReads(recovery.blocks);
    // A reload of 5K stores again what the blocks say its reads became, into the event and
    // into a copy of it.
    if (EventResults* fiveK = race.event("5K")) {
        (void)storeReadsAgain(*fiveK, *fiveK, recovery.blocks);
        if (std::unique_ptr<EventResults> copy = fiveK->deriveEvent(nullptr, false, false))
            (void)storeReadsAgain(*copy, *fiveK, recovery.blocks);
        ReadsSinceWritten since;
        since.records = recovery.blocks;
        since.at.assign(recovery.blockStarts.begin(), recovery.blockStarts.end());
        since.journalled = true;
        const std::vector<JournalledRead> reads = journalledReads(*fiveK, since.records);
        const ResultsInFiles files = resultsInFiles(*fiveK, race.folder());
        auto lock = fiveK->hold();
        for (ResultsLoad what : {ResultsLoad::Both, ResultsLoad::FinishOrder, ResultsLoad::Times})
            (void)reloadedPlaces(*fiveK, what, files, since, reads);
    }
    // What still waits, or was set aside, is let go: the next input starts from nothing.
    stopDeviceRows();
    return 0;
}
