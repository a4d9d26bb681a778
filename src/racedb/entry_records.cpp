/*
 * Carries an entrant from the entry buffer into the race file. A save runs the look-ups, then
 * prepareRecord for rules, case and checks, then storeRecord, which brings the keys up to date and
 * writes. A new entrant gets its slot from reserveEntrantSlot, with globalLock held from that
 * choice until the entry index is refreshed. A deletion overwrites the first byte of the first
 * data field, and undeleteRecord puts that byte back. updateAll sends the live records after
 * record 0 through the same look-up, prepare and store steps.
 */
#include "racedb/entry_records.h"

#include "core/app_globals.h"
#include "core/message_boxes.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/entry_rules.h"
#include "racedb/race_parts.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "racedb/race_windows.h"
#include "racedb/database_lock.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

// The entry text with leading and trailing blanks removed.
std::string trimmedEntry(const FieldDef* field) {
    // A value that fills its field may have no terminator, so strnlen stops at the field length.
    // Inner blanks stay: "  12 A " gives "12 A".
    std::string_view text(field->entryText, strnlen(field->entryText, static_cast<size_t>(field->length)));
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// An empty value passes as well, but checkFieldValues has already dealt with empty values before
// it asks.
bool allDigits(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters a digits-only field takes.
constexpr const char* kDigitFieldCharacters = "0123456789 ()-./:";

void focusField(FieldDef* field) {
    if (field && field->editControl) raceWindows().focusField(*field);
}

FieldDef* firstDataField(RecordEngine& database) {
    for (FieldDef* f = database.form; f; f = f->next)
        if (isDataField(f)) return f;
    return nullptr;
}

// The next live record after n in record order, record 0 skipped; -1 when none is live.
int nextLiveRecord(int n) {
    const int records = dbState().n_records;
    // Walks once round the file and tests n itself last. With 5 records and n = 3 the order is 4,
    // 0 (skipped), 1, 2, 3.
    for (int step = 1; step <= records; ++step) {
        int r = (n + step) % std::max(records, 1);
        if (r != 0 && dbState().isLive(r)) return r;
    }
    return -1;
}

}  // namespace

int uploadEntrant(int record) { return raceParts().uploadEntrant(record); }

// Stops at the first refusal, so later fields are not looked at. An empty field that is not
// required skips the remaining tests. Bad digits do not stop the walk, so badDigits can be called
// for several fields in one pass.
std::optional<FieldRefusal> checkFieldValues(RecordEngine& database, const std::function<void(FieldDef*)>& badDigits) {
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f) || !f->entryText) continue;
        const std::string value = trimmedEntry(f);
        if ((f->flags & kFlagRequired) && value.empty()) return FieldRefusal{"Required input", f};
        if (value.empty()) continue;
        // strtol reads only the leading number and gives 0 when there is none. "12a" with a
        // maximum of 10 is therefore refused as "Too big" before the digits test is reached, while
        // a maximum of 20 lets it pass the range.
        const long number = std::strtol(value.c_str(), nullptr, 10);
        if ((f->flags & kFlagMax) && number > f->maxValue) return FieldRefusal{"Too big", f};
        if ((f->flags & kFlagMin) && number < f->minValue) return FieldRefusal{"Too small", f};
        if (!f->allowedValues.empty() &&
            std::none_of(f->allowedValues.begin(), f->allowedValues.end(), [&value](const std::string& allowed) {
                return strcasecmp(allowed.c_str(), value.c_str()) == 0;
            }))
            return FieldRefusal{"Invalid input", f};
        // A sign is not a digit, so "-5" is refused here even where the minimum would allow it.
        if ((f->flags & kFlagNumber) && !allDigits(value)) return FieldRefusal{"Not a number", f};
        if (badDigits && f->characterType() == kTypeDigits) {
            const std::string_view text(f->entryText, strnlen(f->entryText, static_cast<size_t>(f->length)));
            if (text.find_first_not_of(kDigitFieldCharacters) != std::string_view::npos) badDigits(f);
        }
    }
    return std::nullopt;
}

std::optional<UniqueConflict> findUniqueConflict(RecordEngine& database, int n) {
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f) || !f->isSearchField() || !(f->kind & kKindUnique) || !f->entryText) continue;
        SearchArea* area;
        {
            DatabaseState::ReadLock lock = dbState().readLock();
            area = findSearchArea(dbState().searchAreas, f->entryNumber);
        }
        if (!area) continue;
        // Counts what was really entered: blanks, and characters that only repeat the template at
        // the same position, are left out. With a template of "  /  " the entry "  /  " counts 0
        // and is skipped, so many records may leave a unique field unfilled, while "12/  " counts
        // 2 and is searched.
        int significant = 0;
        for (int i = 0; i < f->length && f->entryText[i]; ++i) {
            const char c = f->entryText[i];
            const bool templateChar = f->hasTemplate() && i < static_cast<int>(f->templateText.size()) &&
                                      f->templateText[static_cast<size_t>(i)] == c;
            if (c != ' ' && !templateChar) ++significant;
        }
        if (significant == 0) continue;
        int found = srch(area, f->entryText, area->searchLength, dbState().n_records, n, true);
        // A record that is saved again may find its own key, which is no conflict.
        if (found >= 0 && found != n) return UniqueConflict{f, found};
    }
    return std::nullopt;
}

EntrantSlot reserveEntrantSlot() {
    DatabaseState& db = dbState();
    EntrantSlot slot;
    int free = db.firstFreeSlot();
    // A result of 0 names no usable slot, so the records from 1 up are scanned for one that is not
    // live. If none is found, free stays at n_records, which means append.
    if (free == 0) {
        free = db.n_records;
        for (int r = 1; r < db.n_records; ++r)
            if (!db.isLive(r)) {
                free = r;
                break;
            }
    }
    if (free < db.n_records) {
        slot.record = free;
        return slot;
    }
    slot.record = db.n_records;
    slot.appended = true;
    // The count goes up before the room is tested. With 100 records the new one is number 100, the
    // count becomes 101, and add_db is called when maxn is 101 or less.
    ++db.n_records;
    if (db.maxn <= db.n_records) add_db();
    return slot;
}

void releaseEntrantSlot(const EntrantSlot& slot) {
    // A reused slot changed neither the count nor the live marks when it was reserved, so there is
    // nothing to give back.
    if (!slot.appended) return;
    DatabaseState& db = dbState();
    db.setLive(slot.record, false);
    // The count drops only while the slot is still the last record; otherwise a record appended
    // after it would fall off the end.
    if (db.n_records == slot.record + 1) --db.n_records;
}

int Enter::saveRecord(int mode) {
    RecordEngine& db = database_;
    // Done before a slot is reserved, so a look-up problem can return without giving one back.
    if (db.lookUp(false, nullptr, false, false) == 2) return kLookUpProblem;
    RecordEngine* main = dbState().mainDatabase ? dbState().mainDatabase : &db;
    FieldDef* firstSearch = main->firstSearchField();
    SearchArea* firstArea = firstSearch ? firstSearch->searchArea : nullptr;

    if (currentRecord >= 0) {
        if (prepareRecord(currentRecord, firstArea, false, true)) return kRefused;
        // A record that could not be written is neither uploaded nor shown as saved.
        if (storeRecord(currentRecord, currentRecord, true) < 0) {
            warningBox("Problem updating this record.\nAnother user might be using it.");
            return kRefused;
        }
        uploadEntrant(currentRecord);
    } else {
        int stored;
        {
            // Held until the index is refreshed, so that two savers cannot choose the same slot.
            // storeRecord takes globalLock again inside this block, so it has to be a lock that
            // one thread can take twice.
            std::lock_guard lock(globalLock);
            EntrantSlot slot = reserveEntrantSlot();
            if (prepareRecord(slot.record, firstArea, false, true)) {
                releaseEntrantSlot(slot);
                return kRefused;
            }
            // An old number of -1 never equals the slot, which makes storeRecord write even when
            // update_record_keys reports no change.
            if (storeRecord(-1, slot.record, true) < 0) {
                releaseEntrantSlot(slot);
                warningBox("Problem updating this record.\nAnother user might be using it.");
                return kRefused;
            }
            currentRecord = stored = slot.record;
            refreshEntryIndex();
        }
        // Runs after globalLock is released, so other writers do not wait for the upload.
        uploadEntrant(stored);
    }
    lastSavedRecord = currentRecord;
    if (FieldDef* bib = db.firstSearchField(); bib && bib->entryText)
        lastSavedBib =
            std::atoi(std::string(bib->entryText, strnlen(bib->entryText, static_cast<size_t>(bib->length))).c_str());
    if (mode == kModeSave) {
        // The ditto values are taken while the buffer still holds the saved entry. Setting
        // currentRecord to -1 then makes the next save an add.
        db.copyEntryToDitto();
        currentRecord = -1;
        db.copyDefaultsToRecord();
    } else {
        db.copyEntryToRecord();
    }
    return kSaved;
}

// The order matters: rules, then case and justification, then the checks, so that the text which
// is checked and compared for uniqueness is the text to be stored. With n below 0 nothing is
// applied and 0 is returned. skipChecks leaves out only the checks; rules and case still change
// the buffer.
int Enter::prepareRecord(int n, SearchArea* /*firstArea*/, bool skipChecks, bool strictDates) {
    if (n < 0) return 0;
    RecordEngine& db = database_;
    try {
        // An invalid date, for one, refuses the record by throwing a C string, which becomes the
        // message. Other exception types go on to the caller.
        process(db, n, strictDates);
    } catch (const char* error) {
        warningBox("%s", error ? error : "");
        return 1;
    }
    applyCaseRules(db);
    if (skipChecks) return 0;

    bool badDigits = false;
    auto reportDigits = [&badDigits](FieldDef* f) {
        warningBox("%s. Error in field: %s", "Non-digit char in digit-only field", f->name ? f->name : "");
        badDigits = true;
    };
    if (std::optional<FieldRefusal> refusal = checkFieldValues(db, reportDigits)) {
        warningBox("%s. Error in field: %s", refusal->message.c_str(),
                   refusal->field->name ? refusal->field->name : "");
        focusField(refusal->field);
        return 1;
    }
    // Each bad field has already had its own message, so the record is refused without another one
    // and before the uniqueness search.
    if (badDigits) return 1;

    if (std::optional<UniqueConflict> conflict = findUniqueConflict(db, n)) {
        const std::string text(conflict->field->entryText,
                               strnlen(conflict->field->entryText, static_cast<size_t>(conflict->field->length)));
        warningBox("New record %d (%s)\nis the same as existing record %d\nlength: %d", n, text.c_str(),
                   conflict->record, static_cast<int>(text.size()));
        warningBox("Field '%s' must be unique.", conflict->field->name ? conflict->field->name : "");
        return 1;
    }
    return 0;
}

// A result of 1 does not prove a write: it is also returned when write is false, or when the keys
// step reports no change and the record keeps its number.
int Enter::storeRecord(int oldRecord, int n, bool write) {
    if (!write) return 1;
    const bool changed = update_record_keys(database_, n);
    if (changed || oldRecord != n) {
        std::lock_guard lock(globalLock);
        if (database_.WriteRec(n) != 0) return -1;
    }
    return 1;
}

void Enter::deleteRecord() {
    RecordEngine& db = database_;
    DatabaseState& state = dbState();
    // With a new entrant on the screen there is no record to delete, so the entry just goes back
    // to its defaults.
    if (currentRecord < 0 || state.n_competitors <= 0) {
        db.copyDefaultsToEntry();
        return;
    }
    const int n = currentRecord;
    if (!state.isLive(n)) return;
    FieldDef* first = firstDataField(db);
    if (!first || !first->entryText) return;
    {
        std::lock_guard lock(globalLock);
        // The original byte must be kept before the backslash, the mark of a deleted record,
        // overwrites it. Only one deletion is remembered; the next one replaces it.
        lastDeleted = {n, first->entryText[0]};
        first->entryText[0] = '\\';
        db.copyDefaultsToRecord();
        db.WriteRec(n);
    }
    raceParts().recordDeleted(n);
    currentRecord = nextLiveRecord(n);
    if (currentRecord >= 0) db.ReadRec(currentRecord);
    else db.copyDefaultsToEntry();
}

bool Enter::undeleteRecord() {
    if (lastDeleted.record <= 0) return false;
    RecordEngine& db = database_;
    const int n = lastDeleted.record;
    // Cleared first, so a failed read or write leaves no record current. lastDeleted is reset only
    // after success, so a failed restore can be tried again.
    currentRecord = -1;
    {
        std::lock_guard lock(globalLock);
        if (db.ReadRec(n) != 0) return false;
        if (FieldDef* first = firstDataField(db); first && first->text) first->text[0] = lastDeleted.firstByte;
        if (db.WriteRec(n, true) != 0) return false;
    }
    currentRecord = n;
    rebuildEntryIndex();
    lastDeleted = {};
    return true;
}

bool Enter::updateAll(const std::function<void(int)>& progress) {
    RecordEngine& db = database_;
    DatabaseState& state = dbState();
    RecordEngine* main = state.mainDatabase ? state.mainDatabase : &db;
    FieldDef* firstSearch = main->firstSearchField();
    SearchArea* firstArea = firstSearch ? firstSearch->searchArea : nullptr;

    if (firstSearch && (firstSearch->kind & kKindUnique) && firstArea) {
        std::vector<int> live;
        for (int r = 0; r < state.n_records; ++r)
            if (state.isLive(r)) live.push_back(r);
        // Sorting by key brings equal bibs together, so comparing neighbours is enough. Keys 12,
        // 15, 12 become 12, 12, 15, and the first pair ends the run before any record is
        // rewritten.
        sortRecordIndex(live.data(), static_cast<int>(live.size()), firstArea);
        DatabaseState::ReadLock lock = state.readLock();
        const int length = firstArea->searchLength;
        for (size_t i = 1; i < live.size(); ++i) {
            const char* a = firstArea->key(live[i - 1]);
            const char* b = firstArea->key(live[i]);
            if (std::memcmp(a, b, static_cast<size_t>(length)) != 0) continue;
            // The comparison used the full key length; this copy of at most 23 characters serves
            // the blank test and the message. Blank keys may repeat, since entrants without a bib
            // are no duplicates.
            std::string key(a, static_cast<size_t>(std::min(length, 23)));
            if (key.find_first_not_of(' ') == std::string::npos) continue;
            const int first = live[i - 1];
            // Released before the message, so that writers are not held up while it is shown. The
            // key is already a copy and no longer needs the lock.
            lock.unlock();
            warningBox("Bib number %s, record %d is not unique", key.c_str(), first);
            return false;
        }
    }

    for (int r = 1; r < state.n_records; ++r) {
        if (progress && r % 10 == 0) progress(r);
        if (!state.isLive(r)) continue;
        if (db.ReadRec(r, true) != 0) continue;
        // Only a warning here, unlike in saveRecord: the record becomes current but is still
        // prepared and stored.
        if (db.lookUp(false, nullptr, false, false) == 2) {
            warningBox("Auto add problem. Data missing in record %d.", r);
            currentRecord = r;
        }
        // The run ends at the first refused record. Records stored before it keep their changes.
        if (prepareRecord(r, firstArea, false, false)) {
            currentRecord = r;
            return false;
        }
        storeRecord(r, r, true);
    }
    return true;
}
