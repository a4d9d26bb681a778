#include "racedb/results_reload.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "racedb/event_results.h"
#include "racedb/places_edit_journal.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <memory>
#include <optional>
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
    if (reads->apart > 0)
        return "Did not reload " + what + ": the bib numbers and the times were saved apart, and " +
               readsText(reads->apart) + (reads->apart == 1 ? " is" : " are") +
               " in one of the files only; reloading would part runners from their times. Save both (F10), then "
               "reload";
    std::string text = "Reloaded " + what + ": ";
    if (reads->kept == 0 && reads->lost == 0) return text + "no read was stored since the files were written";
    text += "kept " + readsText(reads->kept) + " stored since the files were written";
    if (reads->lost > 0)
        text += "; " + readsText(reads->lost) + (reads->lost == 1 ? " was" : " were") +
                " not stored again (see the event log)";
    return text;
}

std::optional<ReadsKept> reloadWithReads(EventResults& event, ResultsLoad what) {
    // No save of result files runs meanwhile, and no read of the event is stored, or noted,
    // while the files are read and the reads since them stored again.
    std::lock_guard serial(resultsSaveMutex());
    std::lock_guard blocks(journalledBlockMutex());
    // The journal notes what the reload changed, as one change.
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
    // The files would part runners from their times: nothing is read.
    if (since->apart > 0) return ReadsKept{0, 0, since->apart};
    const std::vector<std::string>& records = since->records;
    if (what == ResultsLoad::Both || records.empty()) {
        const bool failed = what == ResultsLoad::Both          ? event.load()
                            : what == ResultsLoad::FinishOrder ? event.loadBibs()
                                                               : event.loadTimes();
        if (failed) return std::nullopt;
        return records.empty() ? ReadsKept{} : raceParts().storeReadsAgain(event, event, records);
    }
    // One list: the event as its files hold it takes the reads; the list read takes from there
    // what they add, the other stays as it was, and the event's places are set whole to the
    // two, each keeping the marks of the copy or of the event where it holds what they held.
    std::unique_ptr<EventResults> files = event.deriveEvent(nullptr, false, false);
    if (!files) return std::nullopt;
    LocalEventResults& copy = localEvent(*files);
    readres(copy, raceFolder);
    const ReadsKept reads = raceParts().storeReadsAgain(copy, event, records);
    const bool times = what == ResultsLoad::Times;
    const std::vector<int> read = listOf(copy, times);
    const std::vector<int> other = listOf(event, !times);
    const std::vector<int>& fins = times ? other : read;
    const std::vector<int>& tms = times ? read : other;
    PlaceList& places = localEvent(event).placeList();
    std::vector<unsigned char> marks(std::max(fins.size(), tms.size()), 0);
    for (size_t i = 0; i < marks.size(); ++i) {
        const int place = static_cast<int>(i) + 1;
        for (const PlaceList* list : {&copy.placeList(), &places}) {
            const PlaceList::Place p = list->at(place);
            if (p.holds(fins, tms, i)) {
                marks[i] = static_cast<unsigned char>(p.marks);
                break;
            }
        }
    }
    places.setAll(fins, tms, marks);
    event.changed |= times ? kTimesChanged : kFinishOrderChanged;
    event.changed |= kPlacesChanged;
    return reads;
}
