/*
 * Picks live records out of the shared database state and orders them by a search area's keys,
 * either as a list for the caller or as the shared bib index. Both builds first limit the record
 * range, then filter on the in-use flags and sort last, so the sort gets numbers that have a key
 * slot. The state's lock is held from before the first read of the records until the work is done.
 */
#include "racedb/record_index.h"

#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cstdint>

namespace {

// The smallest size wins, so a number below it can index both flags and keys: 500 records, 400
// flags and a capacity of 300 give 300.
int indexableCount(const DatabaseState& db, const SearchArea* area) {
    int n = std::min<int>(db.n_records, static_cast<int>(db.inUse.size()));
    return area ? std::min(n, area->capacity()) : n;
}

}  // namespace

std::vector<int> buildRecordIndex(SearchArea* area) {
    DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    std::vector<int> index;
    const int n = indexableCount(db, area);
    index.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int r = 1; r < n; ++r)
        if (db.inUse[static_cast<size_t>(r)]) index.push_back(r);
    // Every live record counts, the bandit record too, as the load and the record write count.
    const int records = std::max(indexableCount(db, nullptr), 0);
    db.n_competitors = static_cast<int>(std::count(db.inUse.begin(), db.inUse.begin() + records, 1));
    if (area && !Settings.useRecordNumberInEnterEdit)
        sortByTextBlanksLast(area, index.data(), static_cast<int>(index.size()), false);
    return index;
}

void sortRecordIndex(int* index, int n, SearchArea* area) {
    if (!area) return;
    DatabaseState::ReadLock lock = dbState().readLock();
    sortByTextBlanksLast(area, index, n, area->descending);
}

void buildBibIndex() {
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    std::vector<int>& index = db.bibIndex;
    const SearchArea* area = db.searchAreas;
    const int n = area ? indexableCount(db, area) : 0;
    // Sized for the largest possible result and cut to kept below; without an area n is 0, so the
    // index ends empty.
    index.resize(static_cast<size_t>(std::max(n, 0)));
    int kept = 0;
    if (area) {
        const uint8_t* live = db.inUse.data();
        for (int r = 1; r < n; ++r)
            if (live[r] && !isBlankKey(area->key(r), area->searchLength)) index[static_cast<size_t>(kept++)] = r;
        sortByKeyText(area, index.data(), kept, false);
    }
    index.resize(static_cast<size_t>(kept));
    db.bibCount = kept;
    db.bibIndexBuilt();
}

int countKeyedRecords() {
    DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const SearchArea* area = db.searchAreas;
    if (!area) return 0;
    int count = 0;
    const int n = indexableCount(db, area);
    // Starts at 0 where buildBibIndex starts at 1, so a keyed bandit record makes this one more
    // than a fresh bibCount.
    for (int r = 0; r < n; ++r)
        if (db.inUse[static_cast<size_t>(r)] && !isBlankKey(area->key(r), area->searchLength)) ++count;
    return count;
}
