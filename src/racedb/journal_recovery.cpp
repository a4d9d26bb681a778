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
#include <cctype>
#include <map>

namespace {

// Entries in every event: the more of finishers and times, event by event.
std::vector<int> entryCounts() {
    std::vector<int> counts;
    for (LocalEventResults* e = eventList; e; e = e->next())
        counts.push_back(std::max(e->getN_bibs(), e->getN_times()));
    return counts;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The blocks being put back: which one, and of each event (by name in lower case) the first
// block whose reads its files do not hold.
struct PutBackBlocks {
    std::map<std::string, size_t> heldBefore;
    size_t block = 0;
    bool started = false;
};
thread_local PutBackBlocks* putBackBlocks = nullptr;

// The saves of one event after the last save of the race (and its snapshot): each is finished
// in the folder, in order; of each event the last one gives where its files' reads end and,
// for a save of one list, the places the event goes on from. Events by name in lower case.
std::map<std::string, EventSaveNote> finishEventSaves(const std::vector<JournalEntry>& entries,
                                                      const RecoveryPlan& recovery) {
    std::map<std::string, EventSaveNote> last;
    for (size_t i : recovery.eventSaves) {
        std::optional<EventSaveNote> note = decodeEventSave(entries[i].payload);
        if (!note) {
            logWrite(LOG_ERROR, __func__, __LINE__, "A save of one event noted in the read journal could not be read");
            continue;
        }
        if (!finishNotedSave(note->renames, raceFolder))
            logWrite(LOG_ERROR, __func__, __LINE__,
                     "Could not finish all of the save of event " + note->event + " that the program was making when it ended");
        last[lowerCase(note->event)] = std::move(*note);
    }
    return last;
}

}  // namespace

void nextPutBackBlock() {
    if (!putBackBlocks) return;
    if (putBackBlocks->started) ++putBackBlocks->block;
    putBackBlocks->started = true;
}

bool filesHoldPutBackRead(const EventResults& event) {
    if (!putBackBlocks) return false;
    auto found = putBackBlocks->heldBefore.find(lowerCase(event.name));
    return found != putBackBlocks->heldBefore.end() && putBackBlocks->block < found->second;
}

int openReadJournal() {
    const std::string path = readJournalPath();
    const std::vector<JournalEntry> entries = readJournalEntries(path);
    // A save that the journal noted holds every read before the note: when the program ended
    // inside it, it is finished here. A snapshot after it holds the results a later save could
    // not write. The reads after both are put back.
    const RecoveryPlan recovery = recoveryPlan(entries);
    if (recovery.save > 0) {
        const bool whole = finishNotedSave(entries[recovery.save - 1].payload, raceFolder);
        logWrite(whole ? LOG_WARNING : LOG_ERROR, __func__, __LINE__,
                 whole ? "Finished the save of the results that the program was making when it ended"
                       : "Could not finish all of the save of the results that the program was making when it ended");
    }
    // The saves of one event since: each event's files hold its reads up to its last one.
    const std::map<std::string, EventSaveNote> eventSaves = finishEventSaves(entries, recovery);
    if (recovery.save > 0 || !eventSaves.empty())
        for (LocalEventResults* e = eventList; e; e = e->next()) readres(*e, raceFolder);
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

    // An event saved alone since holds what its files hold (over the snapshot, which is
    // older), or where its last save wrote one list, the places that save took; the blocks
    // before its save are in them.
    PutBackBlocks held;
    bool placesTaken = false;
    for (const auto& [name, note] : eventSaves) {
        LocalEventResults* e = eventList ? eventList->findByName(note.event) : nullptr;
        if (!e) continue;
        if (note.places) placesTaken = takeSavedPlaces(*e, *note.places) || placesTaken;
        else if (recovery.snapshot > 0) readres(*e, raceFolder);
        const auto first = std::lower_bound(recovery.blockStarts.begin(), recovery.blockStarts.end(),
                                            static_cast<size_t>(std::max(note.at, 0L)));
        held.heldBefore[name] = static_cast<size_t>(first - recovery.blockStarts.begin());
    }

    // What outlives the saves (the ids of the workstations' reads stored) is known again, also
    // after a close that left nothing else; then the reads go back, each event's from where
    // its files end.
    if (!lasting.empty()) (void)raceParts().putBackReads(lasting);
    const std::vector<int> before = entryCounts();
    bool putBack = false;
    if (!blocks.empty()) {
        putBackBlocks = &held;
        putBack = raceParts().putBackReads(blocks);
        putBackBlocks = nullptr;
    }
    // The journal holds these reads (and the results a save could not write) until a save
    // holds them, and what outlives the saves: it goes on as it was found, its notes with it,
    // so that an end before that save finds at the next opening what this one found.
    const std::optional<long> end = wholeJournalEnd(path, entries);
    const bool kept = end ? readJournal().goOn(path, *end, !blocks.empty())
                          : readJournal().start(path, blocks, lasting, snapshot);
    if (!kept) logWrite(LOG_ERROR, __func__, __LINE__, "Reads are not kept in a journal: " + path);
    if (blocks.empty()) {
        if (!snapshot.empty() || placesTaken) (void)saveAllResults(eventList);
        return 0;
    }
    // Without the devices' processing the reads stay in the journal for a later opening.
    if (!putBack) {
        if (!eventSaves.empty())
            logWrite(LOG_ERROR, __func__, __LINE__,
                     "The reads of the read journal could not be put back; the saves of single events it noted are "
                     "not kept with them");
        return 0;
    }
    const std::vector<int> after = entryCounts();
    int putBackCount = 0;
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) putBackCount += std::max(0, after[i] - before[i]);
    if (Settings.saveAsciiBibs) saveAllFna(eventList);
    (void)saveAllResults(eventList);
    auto reads = [](int n) { return std::to_string(n) + (n == 1 ? " read" : " reads"); };
    const int waiting = raceParts().readsWaiting();
    std::vector<std::string> said;
    if (putBackCount > 0 || waiting == 0)
        said.push_back("Put back " + reads(putBackCount) + " taken after the last save: the race had not been closed (" +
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
    return putBackCount;
}

void endReadJournal(bool saved) { readJournal().end(saved); }
