#include "racedb/results_database_from_state.h"

#include "racedb/database_state.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <string>

namespace {

// The key of a record in an area, copied while the state's read lock is held.
std::string copiedKey(const SearchArea* area, int record) {
    if (!area || record < 0 || record >= area->capacity()) return {};
    return std::string(area->key(record), static_cast<size_t>(area->searchLength));
}

}  // namespace

int EngineResultsView::recordCount() const { return dbState().n_records; }

bool EngineResultsView::isRecordInUse(int record) const { return dbState().isLive(record); }

void EngineResultsView::zeroRecordsNotInUse(int* records, int n) const {
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const int live = std::min<int>(db.n_records, static_cast<int>(db.inUse.size()));
    for (int i = 0; i < n; ++i)
        if (records[i] < 0 || records[i] >= live || !db.inUse[static_cast<size_t>(records[i])]) records[i] = 0;
}

int EngineResultsView::bibLength() const {
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* first = dbState().searchAreas;
    return first ? first->searchLength : 0;
}

std::string EngineResultsView::bibKey(int record) const {
    DatabaseState::ReadLock lock = dbState().readLock();
    return copiedKey(dbState().searchAreas, record);
}

int EngineResultsView::fieldSearchLength(int field) const {
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = findSearchArea(dbState().searchAreas, field);
    return area ? area->searchLength : -1;
}

std::string EngineResultsView::fieldSearchKey(int field, int record) const {
    DatabaseState::ReadLock lock = dbState().readLock();
    return copiedKey(findSearchArea(dbState().searchAreas, field), record);
}
