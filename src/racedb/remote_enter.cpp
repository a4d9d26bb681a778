#include "racedb/remote_enter.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/entry_records.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "racedb/database_lock.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kNakLength = 2048;
constexpr int kBlankKeyLength = 10;

SearchArea* firstSearchArea() {
    DatabaseState::ReadLock lock = dbState().readLock();
    return dbState().searchAreas;
}

SearchArea* searchAreaOf(int field) {
    DatabaseState::ReadLock lock = dbState().readLock();
    return findSearchArea(dbState().searchAreas, field);
}

// The first record of the index whose first-area key begins with ten blanks; -1 when none.
int firstBlankKeyRecord(const std::vector<int>& index) {
    SearchArea* area = firstSearchArea();
    if (!area || index.empty()) return -1;
    char blanks[kBlankKeyLength + 1];
    std::memset(blanks, ' ', kBlankKeyLength);
    blanks[kBlankKeyLength] = '\0';
    // From the first place of the index on.
    return srchIndex(area, blanks, kBlankKeyLength, static_cast<int>(index.size()), -1, false, index.data());
}

// The next place of the index, one step at a time from `place` in the direction (wrapping),
// that holds a live record; -1 when none does.
int liveIndexPlace(const std::vector<int>& index, int place, int direction) {
    const int size = static_cast<int>(index.size());
    for (int step = 0; step < size; ++step) {
        place = ((place + direction) % size + size) % size;
        if (dbState().isLive(index[static_cast<size_t>(place)])) return place;
    }
    return -1;
}

std::string fieldName(const FieldDef* field) { return field && field->name ? field->name : ""; }

}  // namespace

int readClientRecord(RecordEngine& database, int n) { return database.ReadRec(n) == 0 ? 0 : 1; }

int writeClientRecord(RecordEngine& database, int n, const std::string& clientName) {
    if (n < 0 || n >= dbState().n_records) return 1;
    std::string bib;
    if (FieldDef* field = database.firstSearchField(); field && field->entryText)
        bib.assign(field->entryText, strnlen(field->entryText, static_cast<size_t>(field->length)));
    if (database.WriteRec(n) != 0) return 1;
    logWrite(LOG_INFO, __func__, __LINE__,
             "Writing bib \"" + bib + "\" into record " + std::to_string(n) + " for client \"" + clientName + "\"");
    return 0;
}

RemoteEnter::RemoteEnter(int startRecord, RemoteConnection& connection, RecordEngine& database)
    : connection_(connection), database_(database) {
    curr_record = startRecord >= dbState().n_records ? 0 : startRecord;
    DebugLog("Constructor:curr_record %d", curr_record);
    EntryIndex index = entryIndexBuilt();
    position = findRecordInIndex(*index, curr_record);
}

void RemoteEnter::dittoCopy() { database_.copyEntryToDitto(); }

bool RemoteEnter::CmNext() {
    if (dbState().n_competitors <= 0) return false;
    EntryIndex index = entryIndexBuilt();
    const int size = static_cast<int>(index->size());
    if (size == 0) return false;
    if (curr_record < 0 || curr_record >= dbState().n_records) {
        int place = liveIndexPlace(*index, size - 1, +1);
        if (place < 0) return false;
        position = place;
        curr_record = (*index)[static_cast<size_t>(place)];
    } else {
        int place = liveIndexPlace(*index, findRecordInIndex(*index, curr_record), +1);
        if (place < 0) return false;
        position = place;
        curr_record = (*index)[static_cast<size_t>(place)];
    }
    dittoCopy();
    return true;
}

bool RemoteEnter::CmPrior() {
    if (dbState().n_competitors <= 0) return false;
    EntryIndex index = entryIndexBuilt();
    const int size = static_cast<int>(index->size());
    if (size == 0) return false;
    if (!Settings.useRecordNumberInEnterEdit && curr_record == dbState().n_records)
        curr_record = firstBlankKeyRecord(*index);
    int place = liveIndexPlace(*index, curr_record < 0 ? 0 : findRecordInIndex(*index, curr_record), -1);
    if (place < 0) return false;
    position = place;
    curr_record = (*index)[static_cast<size_t>(place)];
    dittoCopy();
    return true;
}

bool RemoteEnter::CmCtrlHome() {
    EntryIndex index = entryIndexBuilt();
    if (index->empty()) return false;
    position = 0;
    curr_record = (*index)[0];
    dittoCopy();
    readClientRecord(database_, curr_record);
    return true;
}

bool RemoteEnter::CmCtrlEnd() {
    EntryIndex index = entryIndexBuilt();
    const int size = static_cast<int>(index->size());
    if (size == 0) return false;
    int place = size - 1;
    if (!Settings.useRecordNumberInEnterEdit) {
        int blank = firstBlankKeyRecord(*index);
        if (blank >= 0) place = std::max(findRecordInIndex(*index, blank) - 1, 0);
    }
    position = place;
    curr_record = (*index)[static_cast<size_t>(place)];
    dittoCopy();
    readClientRecord(database_, curr_record);
    return true;
}

void RemoteEnter::CmClear() {
    curr_record = -1;
    database_.copyDefaultsToRecord();
}

bool RemoteEnter::CmAdd() {
    DebugLog("CmAdd:curr_record:%d", curr_record);
    return save(Ending::Add);
}

bool RemoteEnter::CmUpdate() { return save(Ending::Update); }

std::optional<std::string> RemoteEnter::refusal(int n) {
    try {
        Enter::process(database_, n, false);
    } catch (const char* error) {
        return std::string(error ? error : "");
    }
    if (std::optional<FieldRefusal> refused = checkFieldValues(database_))
        return refused->message + ". Error in field: " + fieldName(refused->field);
    if (std::optional<UniqueConflict> conflict = findUniqueConflict(database_, n))
        return "Field '" + fieldName(conflict->field) + "' must be unique.";
    return std::nullopt;
}

int RemoteEnter::check(int n) {
    std::optional<std::string> why = refusal(n);
    if (!why) return 0;
    nak("%s", why->c_str());
    return 1;
}

bool RemoteEnter::entryChanged() const {
    int i = 0;
    for (const FieldDef* f = database_.form; f; f = f->next) {
        if (!isDataField(f)) continue;
        if (std::strncmp(database_.readBuffer.text(i), database_.entryBuffer.text(i), static_cast<size_t>(f->length)) !=
            0)
            return true;
        ++i;
    }
    return false;
}

char RemoteEnter::nak(const char* format, ...) {
    char text[kNakLength];
    std::memcpy(text, "NAK|", 4);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + 4, sizeof text - 4, format, args);
    va_end(args);
    return connection_.askClient(text);
}

bool RemoteEnter::save(Ending ending) {
    DatabaseState& state = dbState();
    if (curr_record >= 0) {
        // No record to update after the last live record was deleted.
        if (curr_record >= state.n_records) return false;
        if (check(curr_record)) return false;
        bool written = true;
        {
            std::lock_guard lock(globalLock);
            if (entryChanged() && writeClientRecord(database_, curr_record, connection_.clientName()) != 0)
                written = false;
        }
        if (!written) {
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "Record " + std::to_string(curr_record) + " could not be written");
            nak("Problem updating this record.\nAnother user might be using it.");
            return false;
        }
        uploadEntrant(curr_record);
    } else {
        std::optional<std::string> why;
        int stored = -1;
        {
            // The slot, the keys, the write and the index change together; the client is told
            // of a refusal only after the lock is released.
            std::lock_guard lock(globalLock);
            EntrantSlot slot = reserveEntrantSlot();
            why = refusal(slot.record);
            if (why) {
                DebugLog(slot.appended ? "Problem. Did not find hole. check failed."
                                       : "Problem. Stick in hole.  check failed.");
            } else {
                if (writeClientRecord(database_, slot.record, connection_.clientName()) != 0) {
                    why = "Problem updating this record.\nAnother user might be using it.";
                } else {
                    stored = slot.record;
                    rebuildEntryIndex();
                }
            }
            if (why) releaseEntrantSlot(slot);
        }
        if (why) {
            nak("%s", why->c_str());
            return false;
        }
        curr_record = stored;
        uploadEntrant(stored);
    }
    if (ending == Ending::Add) {
        dittoCopy();
        curr_record = -1;
    }
    database_.copyEntryToRecord();
    return true;
}

bool RemoteEnter::CmSearch(int field, std::string_view text) {
    if (curr_record == -1) curr_record = 0;
    FieldDef* target = database_.getField(field);
    if (!target) return false;
    SearchArea* area = searchAreaOf(field);
    if (dbState().n_records == 0) {
        curr_record = 0;
        return true;
    }
    const int width = area ? area->searchLength : target->length;
    size_t used = text.find_last_not_of(' ');
    int length = used == std::string_view::npos ? width : std::min<int>(static_cast<int>(used) + 1, width);
    if (!area) {
        RecordEngine* main = dbState().mainDatabase;
        FieldDef* mainField = main ? main->getField(field) : nullptr;
        if (mainField) area = add_search_field(mainField, *main);
        if (!area) {
            curr_record = -1;
            return true;
        }
    }
    EntryIndex index = entryIndexBuilt();
    int found = -1;
    if (!index->empty()) {
        std::string key(text.substr(0, static_cast<size_t>(std::max(area->searchLength, length))));
        key.resize(static_cast<size_t>(std::max(area->searchLength, length)), ' ');
        found = srchIndex(area, key.data(), length, static_cast<int>(index->size()),
                          findRecordInIndex(*index, curr_record), true, index->data());
    }
    if (found < 0) {
        curr_record = -1;
        return true;
    }
    curr_record = found;
    readClientRecord(database_, found);
    return true;
}

int RemoteEnter::Srch(int field, std::string_view text, int start, bool wrap) const {
    SearchArea* area = searchAreaOf(field);
    if (!area) return -1;
    std::string key(text);
    const int length = std::min(area->searchLength, static_cast<int>(key.size()));
    return srch(area, key.c_str(), length, dbState().n_records, start, wrap);
}

bool RemoteEnter::DeleteRecord(int record) {
    DatabaseState& state = dbState();
    if (record < 0 || record >= state.n_records) return false;
    curr_record = record;
    if (!state.isLive(record)) return true;
    {
        std::lock_guard lock(globalLock);
        // The deleted record keeps its own values behind the backslash.
        if (database_.ReadRec(record, true) != 0) return false;
        FieldDef* first = database_.form;
        while (first && !isDataField(first)) first = first->next;
        if (first && first->entryText) first->entryText[0] = '\\';
        database_.copyDefaultsToRecord();
        database_.WriteRec(record);
    }
    const int records = state.n_records;
    for (int step = 1; step <= records; ++step) {
        int r = (record + step) % records;
        if (state.isLive(r)) {
            curr_record = r;
            readClientRecord(database_, r);
            return true;
        }
    }
    curr_record = state.n_records;
    database_.copyDefaultsToEntry();
    return true;
}

int countAssigned() {
    DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const SearchArea* area = db.searchAreas;
    if (!area) return 0;
    const int records = std::min<int>({db.n_records.load(), area->capacity(), static_cast<int>(db.inUse.size())});
    int count = 0;
    for (int r = 1; r < records; ++r) {
        if (!db.inUse[static_cast<size_t>(r)]) continue;
        const char* key = area->key(r);
        for (int i = 0; i < area->searchLength; ++i)
            if (key[i] != ' ') {
                ++count;
                break;
            }
    }
    return count;
}

std::optional<std::string> serveEnterRequest(const std::vector<std::string>& fields,
                                             std::unique_ptr<RemoteEnter>& cursor, RemoteConnection& connection,
                                             RecordEngine& database) {
    if (fields.size() < 2) return std::nullopt;
    const std::string& operation = fields[1];
    auto number = [&fields](size_t i) { return i < fields.size() ? std::atoi(fields[i].c_str()) : 0; };
    auto text = [&fields](size_t i) { return i < fields.size() ? std::string_view(fields[i]) : std::string_view(); };
    const std::string ack = "ACK";
    const std::string refused = "NAK";

    if (operation == "Open") {
        cursor.reset();
        cursor = std::make_unique<RemoteEnter>(-1, connection, database);
        return ack;
    }
    if (operation == "Assigned") {
        int count = countAssigned();
        std::string reply(4, '\0');
        for (int i = 0; i < 4; ++i)
            reply[static_cast<size_t>(i)] = static_cast<char>((static_cast<unsigned>(count) >> (8 * i)) & 0xFF);
        return reply;
    }
    static const char* const kCursorOperations[] = {"CmNext",    "CmPrior",  "CmClear",  "CmAdd", "CmCtrlHome",
                                                    "CmCtrlEnd", "CmUpdate", "CmSearch", "Srch",  "DeleteRecord"};
    bool known = false;
    for (const char* name : kCursorOperations) known = known || operation == name;
    if (!known) {
        DebugLog("Unknown Enter command: %s", operation.c_str());
        return std::nullopt;
    }
    // Every other operation needs the cursor that "Open" makes.
    if (!cursor) return refused;
    RemoteEnter& enter = *cursor;
    if (operation == "CmNext") return enter.CmNext() ? ack : refused;
    if (operation == "CmPrior") return enter.CmPrior() ? ack : refused;
    if (operation == "CmCtrlHome") return enter.CmCtrlHome() ? ack : refused;
    if (operation == "CmCtrlEnd") return enter.CmCtrlEnd() ? ack : refused;
    if (operation == "CmClear") {
        enter.CmClear();
        return ack;
    }
    if (operation == "CmAdd" || operation == "CmUpdate") {
        // After a refusal the client has had its "NAK|" message.
        if (enter.curr_record >= 0 && enter.curr_record >= dbState().n_records) return refused;
        operation == "CmAdd" ? enter.CmAdd() : enter.CmUpdate();
        return ack;
    }
    if (operation == "CmSearch") {
        int field = number(2);
        if (field <= 0 || !enter.CmSearch(field, text(3))) return refused;
        return "ACK|" + std::to_string(enter.curr_record);
    }
    if (operation == "Srch") {
        int field = number(2);
        if (field <= 0) return refused;
        return "ACK|" + std::to_string(enter.Srch(field, text(4), number(3), number(5) != 0));
    }
    // DeleteRecord
    return enter.DeleteRecord(number(2)) ? ack : refused;
}
