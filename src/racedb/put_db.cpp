#include "racedb/put_db.h"

#include "core/app_globals.h"
#include "core/fixed_text.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/entry_records.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_write.h"
#include "racedb/search_area.h"
#include "racedb/work_database.h"
#include "racedb/database_lock.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Guarded by globalLock.
std::unique_ptr<RecordEngine>& putDbDatabase() {
    static std::unique_ptr<RecordEngine> database;
    return database;
}

// The highest key of the area made only of digits and blanks among live records, + 1. The
// area keeps that record as keys are written, so the keys are read only after a change it
// cannot follow.
long long nextFreeBib(SearchArea& area) {
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    const int records = std::min<int>({db.n_records.load(), area.capacity(), static_cast<int>(db.inUse.size())});
    const int best = area.highestNumber.record(area, records, db.inUse.data());
    return best >= 0 ? std::atoll(std::string(area.key(best), static_cast<size_t>(area.searchLength)).c_str()) + 1 : 1;
}

}  // namespace

int put_db(std::string& number, const std::string& chip) {
    std::lock_guard lock(globalLock);
    DatabaseState& state = dbState();
    if (state.n_records <= 0) return 0;
    std::unique_ptr<RecordEngine>& engine = putDbDatabase();
    if (!engine) engine = newWorkDatabase();
    if (!engine) return 0;
    RecordEngine& db = *engine;
    const int n = state.n_records;

    db.copyDefaultsToEntry();
    trimLeft(number);
    trimRight(number);
    FieldDef* bib = db.firstSearchField();
    if (!bib || !bib->entryText) return 0;
    std::string value = number.substr(0, static_cast<size_t>(bib->length));
    rightJustify(value, static_cast<size_t>(bib->length));
    copyToField(bib->entryText, value, bib->length);

    if (!chip.empty()) {
        SearchArea* area;
        {
            DatabaseState::ReadLock stateLock = state.readLock();
            area = findSearchArea(state.searchAreas, bib->entryNumber);
        }
        if (area) {
            std::string next = std::to_string(nextFreeBib(*area));
            rightJustify(next, static_cast<size_t>(bib->length));
            copyToField(bib->entryText, next, bib->length);
        }
        for (FieldDef* f = bib->next; f; f = f->next) {
            if (!isDataField(f) || !f->isSearchField() || !f->entryText) continue;
            copyToField(f->entryText, chip, f->length);
            break;
        }
    }

    db.lookUp(false, nullptr, false, true);
    Enter::process(db, n, false);

    // A new record at the end of the file.
    RecordWrite write{kAppendRecord, db.packRecord(true)};
    if (writeRecord(write) != RecordStatus::Ok) return -1;
    refreshEntryIndex();
    return n;
}

void releasePutDbDatabase() {
    std::lock_guard lock(globalLock);
    putDbDatabase().reset();
}
