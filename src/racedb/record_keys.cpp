/*
 * Keeps the in-memory search keys in step with record values, and changes which fields have such
 * keys while the database is in use. An entered record is compared with its stored form, its keys
 * are rewritten from the entry buffer and, if a change calls for it, a time stamp follows. The
 * search areas form one linked list in the shared state, in the order of the form's search fields,
 * and the key rewrite, the insertion and the removal all depend on that order. Changes to keys in
 * linked areas and to the list itself are made under the state's write lock.
 */
#include "racedb/record_keys.h"

#include "core/app_globals.h"
#include "core/fixed_text.h"
#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/field_values.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"
#include "racedb/database_lock.h"

#include <cstring>
#include <ctime>
#include <strings.h>
#include <unistd.h>

bool putSearchKey(SearchArea& area, int n, std::string_view value) {
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    if (n < 0 || n >= area.capacity()) return false;
    writeSearchKey(db, area, n, value);
    return true;
}

namespace {

// Rewrites record n's keys from the values (the caller holds the write lock).
void putKeysLocked(DatabaseState& db, int n, const FieldDef* form, const FieldValueList& values) {
    SearchArea* from = db.searchAreas;
    int i = 0;
    for (const FieldDef* f = form; f && i < values.size(); f = f->next) {
        if (!isDataField(f)) continue;
        // The value index moves on for every data field, search field or not; advancing it after
        // the next test would pair later fields with the wrong values.
        std::string_view value = values.value(i++);
        if (!f->isSearchField()) continue;
        SearchArea* area = findSearchArea(from, f->entryNumber);
        if (!area) return;
        if (n >= 0 && n < area->capacity()) writeSearchKey(db, *area, n, value);
        // The next look-up starts from this area instead of the list head, which works because
        // areas follow form order.
        from = area;
    }
}

}  // namespace

void put_search_keys(int n, const FieldDef* form, const FieldValueList& values) {
    DatabaseState& db = dbState();
    // One lock covers all the keys of the record, so a reader holding the read lock does not see
    // half of them rewritten.
    DatabaseState::WriteLock lock = db.writeLock();
    putKeysLocked(db, n, form, values);
}

bool update_record_keys(RecordEngine& database, int n) {
    database.ReadRec(n);
    bool changed = false, stampDue = false;
    int i = 0;
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f)) continue;
        const char* stored = database.readBuffer.text(i);
        const char* entered = database.entryBuffer.text(i);
        ++i;
        size_t length = static_cast<size_t>(f->length);
        bool fieldChanged;
        if (f->hasTemplate()) {
            size_t b = std::min(strnlen(entered, length), length);
            // Entered text that equals the first b characters of the template counts as no change.
            // Otherwise the first b characters are compared with the stored text, ignoring case.
            bool isTemplate = f->templateText.compare(0, b, entered, b) == 0;
            fieldChanged = !isTemplate && strncasecmp(stored, entered, b) != 0;
        } else {
            fieldChanged = std::strncmp(stored, entered, length) != 0;
        }
        if (fieldChanged) {
            changed = true;
            // With a modified field set, any changed field calls for a stamp; without one, only a
            // field marked trackModified does.
            if (f->trackModified || Settings.modifiedField != 0) stampDue = true;
        }
    }
    put_search_keys(n, database.form, database.entryBuffer);
    // Comes after the key rewrite, so that the stamp's key is not overwritten from the entry
    // buffer. It takes the write lock itself, so none may be held here.
    if (stampDue) stamp_modified(database, n, true, 0);
    return changed;
}

SearchArea* add_search_field(FieldDef* field, RecordEngine& database) {
    if (!isDataField(field)) return nullptr;
    DatabaseState& db = dbState();
    int offset = 0;
    // The field's byte position in a record is the total length of the data fields before it:
    // lengths 5 and 20 give offset 25.
    for (FieldDef* f = database.form; f && f != field; f = f->next)
        if (isDataField(f)) offset += f->length;
    if (field->isSearchField()) {
        DatabaseState::ReadLock lock = db.readLock();
        return findSearchArea(db.searchAreas, field->entryNumber);
    }

    // No record is written while the keys are read; searches go on until the area is linked.
    std::lock_guard fileLock(globalLock);
    std::unique_ptr<SearchArea> area(newSearchArea(*field, offset));
    area->kind = static_cast<uint8_t>(field->kind | kKindSearch);
    const int records = db.n_records;
    const int capacity = std::max<int>(db.maxn, records + 1);
    allocSearchArea(*area, capacity);
    const int recordLength = db.recordLength > 0 ? db.recordLength : database.recordLength;
    std::vector<char> value(static_cast<size_t>(std::max(area->searchLength, 0)));
    for (int i = 0; i < records && db.dataFileHandle >= 0; ++i) {
        // Reads just this field's bytes: record 3 with record length 100 and offset 25 is read at
        // byte 325. A failed read gives an empty value and a short one only the bytes received.
        ssize_t got =
            ::pread(db.dataFileHandle, value.data(), value.size(), static_cast<off_t>(i) * recordLength + offset);
        std::string_view read(value.data(), got > 0 ? static_cast<size_t>(got) : 0);
        makeSearchKey(area->key(i), *area, read, db.upperCaseKeys);
    }
    area->keysReloaded();

    DatabaseState::WriteLock lock = db.writeLock();
    // The keys were read without the state lock, so maxn is compared again before the area becomes
    // visible to searches.
    if (area->capacity() < db.maxn) area->resizeKeys(db.maxn);
    // Insert after the area of the last search field before this one.
    SearchArea* before = nullptr;
    for (FieldDef* f = database.form; f && f != field; f = f->next)
        if (isDataField(f) && f->isSearchField() && f->searchArea) before = f->searchArea;
    // Ownership passes from the unique_ptr to the shared list here.
    SearchArea* added = area.release();
    if (before) {
        added->next = before->next;
        before->next = added;
    } else {
        added->next = db.searchAreas;
        db.searchAreas = added;
    }
    field->kind = static_cast<uint8_t>(field->kind | kKindSearch);
    field->searchArea = added;
    return added;
}

void remove_search_field(FieldDef* field, RecordEngine& database) {
    if (!isDataField(field) || !field->isSearchField()) return;
    DatabaseState& db = dbState();
    DatabaseState::WriteLock lock = db.writeLock();
    // Points at the link that leads to the current area, so the list head and a middle area are
    // unlinked the same way. It moves one area per search field of the form: for the third search
    // field it has moved twice.
    SearchArea** link = &db.searchAreas;
    for (FieldDef* f = database.form; f && *link; f = f->next) {
        if (!isDataField(f) || !f->isSearchField()) continue;
        if (f == field) {
            SearchArea* area = *link;
            *link = area->next;
            area->next = nullptr;
            db.retireSearchArea(area);
            break;
        }
        link = &(*link)->next;
    }
    field->kind = static_cast<uint8_t>(field->kind & ~kKindSearch);
    field->searchArea = nullptr;
}

// Fixed widths with the largest unit first make stamps sort as text in local clock order. The
// offset is added before the conversion, so -60 at 00:00:30 gives the previous day.
std::string modificationStamp(int offsetSeconds) {
    std::time_t now = std::time(nullptr) + offsetSeconds;
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

bool stamp_modified(RecordEngine& database, int n, bool toEntry, int offsetSeconds) {
    DatabaseState& db = dbState();
    ModificationHolder* holder = db.modifiedHolder;
    // A holder with fewer than two entries counts as not in use.
    bool holderInUse = holder && holder->size() >= 2;
    if (Settings.modifiedField == 0 && !holderInUse) return false;
    std::string stamp = modificationStamp(offsetSeconds);
    if (Settings.modifiedField != 0) {
        if (FieldDef* field = database.getField(Settings.modifiedField)) {
            char* target = toEntry ? field->entryText : field->text;
            if (target) copyToField(target, stamp, field->length);
            // Record 0 gets no key from the stamp, though the holder below is still given its
            // stamp.
            if (n != 0 && field->isSearchField() && field->searchArea) putSearchKey(*field->searchArea, n, stamp);
        }
    }
    if (holderInUse) holder->put(n, stamp);
    return true;
}
