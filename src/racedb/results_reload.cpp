#include "racedb/results_reload.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "racedb/event_results.h"
#include "racedb/places_edit_journal.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/reload_places.h"
#include "racedb/results_store.h"

#include <optional>
#include <vector>

namespace {

std::string readsText(int n) { return std::to_string(n) + (n == 1 ? " read" : " reads"); }

}  // namespace

std::string reloadedText(const std::string& event, ResultsLoad what) {
    switch (what) {
    case ResultsLoad::FinishOrder: return "the bib numbers of " + event;
    case ResultsLoad::Times: return "the times of " + event;
    case ResultsLoad::Both: break;
    }
    return "the results of " + event;
}

namespace {

std::string countText(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What else the reload did, after what it kept: the typed entries that went, the times that
// wait, the reads not stored again.
std::string besidesKept(const ReadsKept& reads) {
    std::string text;
    if (reads.typedGone > 0) text += "; " + countText(reads.typedGone, "typed entry", "typed entries") + " went";
    if (reads.timesWaiting > 0)
        text += "; " + countText(reads.timesWaiting, "time waits", "times wait") + " for " +
                (reads.timesWaiting == 1 ? "its runner" : "their runners");
    if (reads.lost > 0)
        text += "; " + readsText(reads.lost) + (reads.lost == 1 ? " was" : " were") + " not stored again (see the event log)";
    return text;
}

std::string refusalText(const ReadsKept& reads) {
    const std::string place = std::to_string(reads.refusedAt);
    return reads.refusal == ReloadRefusal::TakesTime
               ? "at place " + place + " a runner would take another runner's read time"
               : "place " + place + " would part a runner from the time of his own read";
}

}  // namespace

std::string reloadStatusText(const std::string& what, const std::optional<ReadsKept>& reads) {
    if (!reads) return "Could not reload " + what;
    if (reads->refused()) return "Did not reload " + what + ": " + refusalText(*reads) + "; nothing was changed";
    std::string text = "Reloaded " + what + ": ";
    if (reads->kept == 0 && reads->lost == 0) text += "no read was stored since the files were written";
    else text += "kept " + readsText(reads->kept) + " stored since the files were written";
    return text + besidesKept(*reads);
}

std::string reloadNoteText(const std::string& what, const std::optional<ReadsKept>& reads) {
    // A refusal, or what else a reload did, is read whole in its notice: the line names where.
    if (reads && reads->refused()) return "Not reloaded, place " + std::to_string(reads->refusedAt) + ": see the notice";
    if (reads && !besidesKept(*reads).empty()) return "Reloaded " + what + ": see the notice";
    return reloadStatusText(what, reads);
}

std::optional<ReadsKept> reloadWithReads(EventResults& event, ResultsLoad what) {
    // No save of result files runs meanwhile, and no read of the event is stored, or noted,
    // while the files are read and the places they give are worked out and set; the journal
    // notes what the reload changed, as one change.
    std::lock_guard serial(resultsSaveMutex());
    std::lock_guard blocks(journalledBlockMutex());
    const PlacesEdit noted(event, true);
    ReadJournal& journal = readJournal();
    std::optional<ReadsSinceWritten> since = journal.readsSinceWritten(event.name, journal.position());
    if (!since) {
        // The reads an opening put back are not saved yet (the disk full?): the files may lack
        // them, and the journal cannot tell which. Nothing is read.
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Event " + event.name + " was not reloaded: the reads put back at the opening are not saved yet");
        return std::nullopt;
    }
    const ResultsInFiles files = resultsInFiles(event, raceFolder);
    const std::vector<JournalledRead> reads = raceParts().journalledReads(event, since->records);
    const ReloadedPlaces given = reloadedPlaces(event, what, files, *since, reads);
    if (given.reads.refused()) return given.reads;
    PlaceList& places = localEvent(event).placeList();
    places.setAll(given.places.fins, given.places.times, given.places.marks, &given.tags);
    event.changed |= (what != ResultsLoad::Times ? kFinishOrderChanged : 0u) |
                     (what != ResultsLoad::FinishOrder ? kTimesChanged : 0u) | kPlacesChanged;
    return given.reads;
}
