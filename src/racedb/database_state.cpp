/*
 * Answers and changes which record slots are live, hands out free slots, and tells whether the bib
 * index still matches the data. Public calls that touch the flags take the state lock themselves,
 * while the Locked, retire and bib index functions rely on the caller's lock. The free-slot
 * searches and setLiveLocked cooperate through two hints that let a search skip records already
 * known to be live. Listener bookkeeping has its own mutex, apart from the state lock.
 */
#include "racedb/database_state.h"

#include "core/app_globals.h"
#include "racedb/search_area.h"
#include "racedb/database_lock.h"

#include <algorithm>
#include <unistd.h>

bool DatabaseState::isLive(int n) const {
    ReadLock lock(mutex_);
    return n >= 0 && static_cast<size_t>(n) < inUse.size() && n < n_records && inUse[static_cast<size_t>(n)] != 0;
}

bool DatabaseState::flaggedLive(int n) const {
    ReadLock lock(mutex_);
    return n >= 0 && static_cast<size_t>(n) < inUse.size() && inUse[static_cast<size_t>(n)] != 0;
}


void DatabaseState::bibIndexBuilt() {
    bibIndexTakings_ = mutex_.exclusiveTimes();
    bibIndexRecords_ = n_records;
}

// Any exclusive taking since the build makes the index stale, even one that changed no key, so a
// plain setLive is enough. The -1 left by clear means no index has been built.
bool DatabaseState::bibIndexCurrent() const {
    return bibIndexRecords_ >= 0 && bibIndexTakings_ == mutex_.exclusiveTimes() && bibIndexRecords_ == n_records;
}

bool DatabaseState::setLive(int n, bool live) {
    WriteLock lock(mutex_);
    return setLiveLocked(n, live);
}

bool DatabaseState::setLiveLocked(int n, bool live) {
    // The bound is the capacity, not n_records, so a slot can be flagged before its record is
    // counted.
    if (n < 0 || static_cast<size_t>(n) >= inUse.size()) return false;
    inUse[static_cast<size_t>(n)] = live ? 1 : 0;
    // Freeing a slot below the hint pulls the hint back: with the hint at 40, deleting record 12
    // makes the next search start at 12. Setting a slot live needs no change, because the search
    // steps over it.
    if (!live && n < freeHint_) freeHint_ = n;
    if (!live && n >= 1 && n < entrantFreeHint_) entrantFreeHint_ = n;
    for (SearchArea* area = searchAreas; area; area = area->next) area->highestNumber.liveChanged(*area, n, live);
    return true;
}

namespace {

// The first record from the hint on that is not live; the hint moves up to it.
int firstFreeFrom(const std::vector<uint8_t>& inUse, int count, std::atomic<int>& hint, int lowest) {
    const int records = std::min<int>(count, static_cast<int>(inUse.size()));
    int r = std::max(lowest, std::min<int>(hint, records));
    while (r < records && inUse[static_cast<size_t>(r)]) ++r;
    // With five records, hint 2 and flags 1 1 1 0 1, the search stops at 3 and stores 3. When no
    // slot is free the hint rests at the end, so the next search looks at newly appended records
    // only.
    hint = r;
    return r < records ? r : count;
}

}  // namespace

int DatabaseState::firstFreeSlot() {
    ReadLock lock(mutex_);
    return firstFreeFrom(inUse, n_records, freeHint_, 0);
}

int DatabaseState::firstFreeEntrantSlot() {
    ReadLock lock(mutex_);
    return firstFreeFrom(inUse, n_records, entrantFreeHint_, 1);
}

int DatabaseState::addCapacityListener(std::function<void(int)> listener) {
    std::lock_guard lock(listenersMutex_);
    int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void DatabaseState::removeCapacityListener(int id) {
    std::lock_guard lock(listenersMutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void DatabaseState::notifyCapacityListeners(int newMaxn) {
    // Listeners are called from a copy after the mutex is released, so one that adds or removes
    // listeners does not deadlock on it.
    std::vector<std::function<void(int)>> copy;
    {
        std::lock_guard lock(listenersMutex_);
        for (auto& entry : listeners_) copy.push_back(entry.second);
    }
    for (auto& listener : copy) listener(newMaxn);
}

void DatabaseState::retireSearchArea(SearchArea* area) {
    if (area) retiredAreas_.emplace_back(area);
}

void DatabaseState::retireSearchAreas() {
    while (searchAreas) {
        SearchArea* area = searchAreas;
        searchAreas = area->next;
        // The link is cut so that a retired area no longer leads into the chain still being taken
        // apart.
        area->next = nullptr;
        retireSearchArea(area);
    }
}

void DatabaseState::clear() {
    // Holding globalLock first keeps a transfer that runs under it from losing its descriptor when
    // the file is closed below.
    std::lock_guard fileLock(globalLock);
    WriteLock lock(mutex_);
    freeSearchAreas(searchAreas);
    retiredAreas_.clear();
    recordLength = 0;
    inUse.clear();
    inUse.shrink_to_fit();
    bibIndex.clear();
    bibIndex.shrink_to_fit();
    bibCount = 0;
    bibIndexRecords_ = -1;
    n_records = 0;
    maxn = 0;
    freeHint_ = 0;
    n_competitors = 0;
    if (dataFileHandle >= 0) ::close(dataFileHandle);
    dataFileHandle = -1;
    dataFilePath.clear();
    sexField = ageField = divisionField = StandardField{};
}

DatabaseState& dbState() {
    static DatabaseState state;
    return state;
}
