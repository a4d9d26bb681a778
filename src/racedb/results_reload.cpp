#include "racedb/results_reload.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "racedb/event_results.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"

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

// One of the event's lists becomes `wanted`: the entries both begin with stay, the rest is set
// after them. False when the event refused a change.
bool setList(EventResults& event, const std::vector<int>& wanted, bool times) {
    const std::vector<int> now = listOf(event, times);
    size_t same = 0;
    while (same < now.size() && same < wanted.size() && now[same] == wanted[same]) ++same;
    bool done = true;
    if (same < now.size())
        done = times ? event.setN_times(static_cast<int>(same), true) : event.setN_bibs(static_cast<int>(same), true);
    for (size_t i = same; done && i < wanted.size(); ++i)
        done = (times ? event.setTime(wanted[i]) : event.setFin(wanted[i])) == kResultsOk;
    return done;
}

// The event holds these lists (a change of one list may take entries of the other with it:
// the places that paired them; then the other is set again). False (logged) when it does not.
bool setLists(EventResults& event, const std::vector<int>& fins, const std::vector<int>& times) {
    for (int round = 0; round < 2; ++round) {
        if (!setList(event, fins, false) || !setList(event, times, true)) break;
        if (listOf(event, false) == fins && listOf(event, true) == times) return true;
    }
    logWrite(LOG_ERROR, QV_HERE, __LINE__,
             "Event " + event.name + " could not take the reads stored again after its result files were read");
    return false;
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
    // The event as its files hold it takes the reads; the list read takes from there what they
    // add, the other stays as it was.
    std::unique_ptr<EventResults> files = event.deriveEvent(nullptr, false, false);
    if (!files) return ReadsKept{};
    readres(*files, raceFolder);
    ReadsKept reads = records.empty() ? ReadsKept{} : raceParts().storeReadsAgain(*files, event, records);
    const std::vector<int> read = listOf(*files, times);
    if (!setLists(event, times ? other : read, times ? read : other)) {
        reads.lost += reads.kept;
        reads.kept = 0;
    }
    return reads;
}
