#include "timing/place_reads.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/event_results.h"
#include "timing/device_log.h"
#include "timing/race_events.h"
#include "timing/runner_adding.h"
#include "timing/runner_keys.h"
#include "timing/stored_reads.h"

namespace {

// The record of a bib key in the first area; -1 when no record has it, kLookupFailed when the
// records could not be searched.
int recordOfBibKey(const std::string& key) { return key.empty() ? -1 : recordOfKey(0, key); }

// Stores the place; false, with nothing stored, when its runner could not be looked up.
bool storePlace(const HeldRead& r) {
    EventResults* e = eventByNumber(r.eventNumber, r.select);
    const char* method = QV_HERE;
    if (!e) {
        DEVICE_LOG(LOG_WARNING, method, "No event " + std::to_string(r.eventNumber) + " for `" + r.raw + "'");
        return true;
    }
    const bool lynx = r.kind == HeldRead::Kind::Lynx;
    const std::string key = bibKey(r.read.bib, bibKeyLength(), lynx);
    int record = recordOfBibKey(key);
    if (record == kLookupFailed) return false;
    if (record < 0) {
        record = 0;
        // A bib line adds the runner the records answered they lack.
        if (!lynx && e->notFoundAdded && !e->select)
            if (const int added = addRunnerFromRead(key, ""); added > 0) record = added;
    }
    const auto kind = lynx ? ResultsStore::ReadKind::Placed : ResultsStore::ReadKind::RunnerOnly;
    // One step under the event's lock (one request from a workstation): places and times stay paired.
    if (storeDeviceRead(*e, kind, record, lynx ? r.read.time : 0) == ResultsStore::ReadStore::Failed)
        DEVICE_LOG(LOG_ERROR, method, "Failed to store record " + std::to_string(record));
    return true;
}

}  // namespace

HeldRead placeRead(HeldRead::Kind kind, const std::string& bib, int time, int eventNumber, bool select,
                   const std::string& source) {
    HeldRead r;
    r.kind = kind;
    r.read.bib = bib;
    r.read.bibRead = true;
    r.read.time = time;
    r.eventNumber = eventNumber;
    r.select = select;
    r.raw = kind == HeldRead::Kind::Lynx ? "place " + bib + " at " + std::to_string(time) : "place " + bib;
    r.source = source;
    return r;
}

void storePlaceRead(HeldRead read, HeldReads& held) {
    if (held.placesWaiting()) holdForLookup(read, held, "a place before it waits");
    else if (!storePlace(read)) holdForLookup(read, held, "its runner could not be looked up");
}

void releasePlaceReads(std::vector<HeldRead> places, HeldReads& held) {
    std::vector<HeldRead> again;
    for (HeldRead& r : places) {
        if (again.empty() && storePlace(r)) continue;
        r.retryAt = std::chrono::steady_clock::now() + kLookupRetry;
        again.push_back(std::move(r));
    }
    held.holdFirst(std::move(again));
}
