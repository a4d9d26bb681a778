#include "racedb/journal_recovery.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>

namespace {

// Entries in every event: the more of finishers and times, event by event.
std::vector<int> entryCounts() {
    std::vector<int> counts;
    for (EventResults* e = eventList; e; e = e->next) counts.push_back(std::max(e->getN_bibs(), e->getN_times()));
    return counts;
}

}  // namespace

std::function<void(const std::vector<std::string>& records)>& putBackReadsHook() {
    static std::function<void(const std::vector<std::string>&)> hook;
    return hook;
}

int openReadJournal() {
    const std::string path = readJournalPath();
    std::vector<std::string> records = readJournalRecords(path);
    int putBack = 0;
    // Without the devices' processing the reads stay in the journal for a later opening.
    bool saved = records.empty() || putBackReadsHook();
    if (!records.empty() && putBackReadsHook()) {
        std::vector<int> before = entryCounts();
        putBackReadsHook()(records);
        std::vector<int> after = entryCounts();
        for (size_t i = 0; i < after.size() && i < before.size(); ++i) putBack += std::max(0, after[i] - before[i]);
        if (Settings.saveAsciiBibs) saveAllFna(eventList);
        // The journal has not started yet: this save leaves the old file alone.
        saved = saveAllResults(eventList);
        const std::string text = "Put back " + std::to_string(putBack) +
                                 " reads taken after the last save: the race had not been closed (" +
                                 std::to_string(records.size()) + " blocks in its read journal)";
        logWrite(LOG_WARNING, __func__, __LINE__, text);
        DebugLog("%s", text.c_str());
        setPaneText(ui::StatusPane::Status, text);
    }
    if (!readJournal().start(path, saved ? std::vector<std::string>{} : records))
        logWrite(LOG_ERROR, __func__, __LINE__, "Reads are not kept in a journal: " + path);
    return putBack;
}

void endReadJournal(bool saved) { readJournal().end(saved); }
