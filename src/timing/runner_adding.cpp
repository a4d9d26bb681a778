#include "timing/runner_adding.h"

#include "core/fixed_text.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/local_record_store.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"
#include "timing/device_log.h"

#include <algorithm>
#include <cstring>

namespace {

// The highest key of the area made only of digits and blanks (compared as text over the
// key length), plus 1, in decimal.
std::string nextFreeBib(const SearchArea& area) {
    DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const size_t length = static_cast<size_t>(area.searchLength);
    std::string best;
    const int count = std::min<int>({db.n_records.load(), area.capacity(), static_cast<int>(db.inUse.size())});
    for (int r = 0; r < count; ++r) {
        if (!db.inUse[static_cast<size_t>(r)]) continue;
        std::string_view key(area.key(r), length);
        if (key.find_first_not_of(' ') == std::string_view::npos) continue;
        if (key.find_first_not_of("0123456789 ") != std::string_view::npos) continue;
        if (best.empty() || key > best) best.assign(key);
    }
    long long value = 0;
    for (char c : best)
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    return std::to_string(value + 1);
}

void setEntry(FieldDef* field, const std::string& text, bool rightJustify) {
    copyToField(field->entryText, text, field->length);
    if (rightJustify) ::rightJustify(field->entryText, field->length);
}

}  // namespace

int addRunnerFromRead(const std::string& bib, const std::string& chip) {
    SMS* database = dbState().mainDatabase;
    if (!database || !database->form) return -1;
    FieldDef* bibField = nullptr;
    FieldDef* chipField = nullptr;
    for (FieldDef* f = database->form; f; f = f->next) {
        if (!isDataField(f) || !f->isSearchField()) continue;
        if (!bibField) bibField = f;
        else if (!chipField) chipField = f;
    }
    if (!bibField || !bibField->entryText) return -1;
    database->copyDefaultsToEntry();
    std::string number = bib;
    trimLeft(number);
    trimRight(number);
    if (!chip.empty() && chipField && chipField->entryText && bibField->searchArea) {
        setEntry(bibField, nextFreeBib(*bibField->searchArea), true);
        setEntry(chipField, chip, false);
    } else {
        setEntry(bibField, number, true);
    }
    LocalRecordStore store;
    int record = -1;
    if (store.add(database->packRecord(true), record) != RecordStatus::Ok) {
        DEVICE_LOG(LOG_ERROR, "addRunnerFromRead", "Could not add the runner " + number + " " + chip);
        return -1;
    }
    return record;
}
