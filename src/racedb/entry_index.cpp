/*
 * Keeps one shared entry index behind a mutex. Readers get a shared pointer to a list that is not
 * altered afterwards; a rebuild makes a new list and swaps the pointer, and clearing only drops
 * this file's own reference.
 */
#include "racedb/entry_index.h"

#include "racedb/database_state.h"
#include "racedb/record_index.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex indexMutex;
EntryIndex current;

EntryIndex build() {
    SearchArea* first;
    {
        DatabaseState::ReadLock lock = dbState().readLock();
        first = dbState().searchAreas;
    }
    return std::make_shared<const std::vector<int>>(buildRecordIndex(first));
}

}  // namespace

EntryIndex entryIndex() {
    std::lock_guard lock(indexMutex);
    return current;
}

EntryIndex entryIndexBuilt() {
    if (EntryIndex index = entryIndex()) return index;
    return rebuildEntryIndex();
}

EntryIndex rebuildEntryIndex() {
    EntryIndex index = build();
    // The lock is taken only after the build, so readers can still fetch the old index during it.
    std::lock_guard lock(indexMutex);
    current = index;
    return index;
}

void refreshEntryIndex() {
    if (entryIndex()) rebuildEntryIndex();
}

void clearEntryIndex() {
    std::lock_guard lock(indexMutex);
    current.reset();
}

int findRecordInIndex(const std::vector<int>& index, int record) {
    auto it = std::find(index.begin(), index.end(), record);
    return it == index.end() ? 0 : static_cast<int>(it - index.begin());
}
