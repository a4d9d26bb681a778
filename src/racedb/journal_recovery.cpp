#include "racedb/journal_recovery.h"

#include "core/message_boxes.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>

namespace {

// Entries in every event: the more of finishers and times, event by event.
std::vector<int> entryCounts() {
    std::vector<int> counts;
    for (LocalEventResults* e = eventList; e; e = e->next())
        counts.push_back(std::max(e->getN_bibs(), e->getN_times()));
    return counts;
}

}  // namespace

int openReadJournal() {
    const std::string path = readJournalPath();
    const std::vector<JournalEntry> entries = readJournalEntries(path);
    // A save that the journal noted holds every read before the note: when the program ended
    // inside it, it is finished here. A snapshot after it holds the results a later save could
    // not write. The reads after both are put back.
    const RecoveryPlan recovery = recoveryPlan(entries);
    if (recovery.save > 0) {
        const bool whole = finishNotedSave(entries[recovery.save - 1].payload, raceFolder);
        for (LocalEventResults* e = eventList; e; e = e->next()) readres(*e, raceFolder);
        logWrite(whole ? LOG_WARNING : LOG_ERROR, __func__, __LINE__,
                 whole ? "Finished the save of the results that the program was making when it ended"
                       : "Could not finish all of the save of the results that the program was making when it ended");
    }
    removeStagedFiles(eventList, raceFolder);
    const std::vector<std::string>& blocks = recovery.blocks;
    const std::vector<std::string>& lasting = recovery.lasting;
    std::string snapshot;
    if (recovery.snapshot > 0) {
        snapshot = entries[recovery.snapshot - 1].payload;
        const int events = takeResultsSnapshot(snapshot);
        NOTICE(LOG_WARNING, __func__,
               "The results of %d event(s) were taken from the read journal: the last save could not write them",
               events);
    }

    // The journal holds these reads (and the results a save could not write) until a save
    // holds them, and what outlives the saves.
    if (!readJournal().start(path, blocks, lasting, snapshot))
        logWrite(LOG_ERROR, __func__, __LINE__, "Reads are not kept in a journal: " + path);
    // What outlives the saves (the ids of the workstations' reads stored) is known again, also
    // after a close that left nothing else.
    if (!lasting.empty()) (void)raceParts().putBackReads(lasting);
    if (blocks.empty()) {
        if (!snapshot.empty()) (void)saveAllResults(eventList);
        // Without the devices' processing the reads stay in the journal for a later opening.
        return 0;
    }
    std::vector<int> before = entryCounts();
    if (!raceParts().putBackReads(blocks)) return 0;
    std::vector<int> after = entryCounts();
    int putBack = 0;
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) putBack += std::max(0, after[i] - before[i]);
    if (Settings.saveAsciiBibs) saveAllFna(eventList);
    (void)saveAllResults(eventList);
    auto reads = [](int n) { return std::to_string(n) + (n == 1 ? " read" : " reads"); };
    const int waiting = raceParts().readsWaiting();
    std::vector<std::string> said;
    if (putBack > 0 || waiting == 0)
        said.push_back("Put back " + reads(putBack) + " taken after the last save: the race had not been closed (" +
                       std::to_string(blocks.size()) + (blocks.size() == 1 ? " block" : " blocks") +
                       " in its read journal)");
    // Reads that waited for an answer when the race ended wait again.
    if (waiting > 0)
        said.push_back(reads(waiting) + " from the read journal " + (waiting == 1 ? "waits" : "wait") +
                       " for an answer (Tools > Chip options > Reads without an event)");
    // Notices as well, one a line: the status pane is soon taken by the server's and the
    // devices' texts.
    std::string text;
    for (const std::string& line : said) {
        NOTICE(LOG_WARNING, __func__, "%s", line.c_str());
        text += (text.empty() ? "" : "; ") + line;
    }
    setPaneText(ui::StatusPane::Status, text);
    return putBack;
}

void endReadJournal(bool saved) { readJournal().end(saved); }
