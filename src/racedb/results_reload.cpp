#include "racedb/results_reload.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "racedb/event_results.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <memory>
#include <vector>

namespace {

std::string readsText(int n) { return std::to_string(n) + (n == 1 ? " read" : " reads"); }

// One list of the event: the finish order or the times, place 1 on.
std::vector<int> listOf(EventResults& event, bool times) {
    const int n = times ? event.getN_times() : event.getN_bibs();
    if (n <= 0) return {};
    return (times ? event.getTimesInNewlyAllocatedArray(0, n) : event.getFinsInNewlyAllocatedArray(0, n))
        .value_or(std::vector<int>{});
}

}  // namespace

std::string reloadedText(const std::string& event, ResultsLoad what) {
    switch (what) {
    case ResultsLoad::FinishOrder: return "the bib numbers of " + event;
    case ResultsLoad::Times: return "the times of " + event;
    case ResultsLoad::Both: break;
    }
    return "the results of " + event;
}

std::string reloadStatusText(const std::string& what, const std::optional<ReadsKept>& reads) {
    if (!reads) return "Could not reload " + what;
    std::string text = "Reloaded " + what + ": ";
    if (reads->kept == 0 && reads->lost == 0) return text + "no read was stored since the files were written";
    text += "kept " + readsText(reads->kept) + " stored since the files were written";
    if (reads->lost > 0)
        text += "; " + readsText(reads->lost) + (reads->lost == 1 ? " was" : " were") +
                " not stored again (see the event log)";
    return text;
}

bool writeEventFiles(EventResults& event, const std::function<bool()>& write) {
    ReadJournal& journal = readJournal();
    JournalPosition before;
    {
        // Every read of the event is stored and noted under its lock, or under the journalled
        // blocks' lock: those noted before this are in the results the save takes.
        std::lock_guard blocks(journalledBlockMutex());
        auto lock = event.hold();
        before = journal.position();
    }
    if (!write()) return false;
    std::lock_guard blocks(journalledBlockMutex());
    auto lock = event.hold();
    // Nothing changed since the save took the results: the files hold every read noted so far.
    const bool unchanged = (event.changed & (kFinishOrderChanged | kTimesChanged)) == 0;
    journal.noteEventWritten(event.name, unchanged ? journal.position() : before);
    return true;
}

std::optional<ReadsKept> reloadWithReads(EventResults& event, ResultsLoad what) {
    // No read of the event is stored, or noted, while the files are read and the reads since
    // them stored again.
    std::lock_guard blocks(journalledBlockMutex());
    auto lock = event.hold();
    // A load of one list leaves the other as it is.
    const bool times = what == ResultsLoad::Times;
    const std::vector<int> other = what == ResultsLoad::Both ? std::vector<int>{} : listOf(event, !times);
    std::vector<std::string> records;
    ReadJournal& journal = readJournal();
    for (int tries = 1;; ++tries) {
        const JournalPosition before = journal.position();
        const bool failed = what == ResultsLoad::Both          ? event.load()
                            : what == ResultsLoad::FinishOrder ? event.loadBibs()
                                                               : event.loadTimes();
        if (failed) return std::nullopt;
        // A save of the whole race that started the journal afresh meanwhile (another thread's)
        // may have renamed its files over those read: they are read again.
        const JournalPosition end = journal.position();
        std::optional<std::vector<std::string>> since =
            end.start == before.start ? journal.blocksSinceWritten(event.name, end) : std::nullopt;
        if (since) {
            records = std::move(*since);
            break;
        }
        if (tries == 3) {
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "The read journal kept starting afresh while event " + event.name + " was reloaded");
            break;
        }
    }
    if (what == ResultsLoad::Both) return records.empty() ? ReadsKept{} : raceParts().storeReadsAgain(event, event, records);
    if (records.empty()) return ReadsKept{};
    // The event as its files hold it takes the reads; the list read takes from there what they
    // add, the other stays as it was, and the event's places are set whole to the two.
    std::unique_ptr<EventResults> files = event.deriveEvent(nullptr, false, false);
    if (!files) return ReadsKept{};
    readres(localEvent(*files), raceFolder);
    const ReadsKept reads = raceParts().storeReadsAgain(*files, event, records);
    const std::vector<int> read = listOf(*files, times);
    event.replaceResults(times ? other : read, times ? read : other);
    return reads;
}
