#include "racedb/local_record_store.h"
#include "racedb/put_db.h"

#include "core/app_globals.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/put_db.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_search.h"
#include "racedb/record_write.h"
#include "racedb/remote_enter.h"
#include "racedb/search_area.h"
#include "racedb/database_lock.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

bool raceOpen() { return dbState().dataFileHandle >= 0 && dbState().recordLength > 2; }

}  // namespace

int LocalRecordStore::recordLength() const { return dbState().recordLength; }

RecordStatus LocalRecordStore::count(int& records, int& live) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    records = dbState().n_records;
    live = dbState().n_competitors;
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::isLive(int n, bool& live) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    if (n < 0 || n >= dbState().n_records) return RecordStatus::OutOfRange;
    live = dbState().isLive(n);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::read(int n, std::string& image) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    image.resize(static_cast<size_t>(dbState().recordLength));
    switch (readRecordImage(n, image.data(), static_cast<int>(image.size()))) {
    case 0: return RecordStatus::Ok;
    case 1: return RecordStatus::OutOfRange;
    default: return RecordStatus::Failed;
    }
}

RecordStatus LocalRecordStore::write(int n, std::string_view image) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    if (n < 0 || n >= dbState().n_records) return RecordStatus::OutOfRange;
    RecordWrite write{n, std::string(image), true};
    return writeRecord(write);
}

RecordStatus LocalRecordStore::writeMany(std::vector<Put>& puts, size_t& written) {
    written = 0;
    std::vector<RecordWrite> writes;
    writes.reserve(puts.size());
    for (Put& put : puts) writes.emplace_back(put.record, std::move(put.image), put.keepLive);
    const RecordStatus status = writes.empty() ? RecordStatus::Ok : writeRecords(writes, &written);
    for (size_t i = 0; i < puts.size(); ++i) {
        puts[i].image = std::move(writes[i].image);
        if (i < written) puts[i].record = writes[i].record;
    }
    return status;
}

RecordStatus LocalRecordStore::patch(int n, const std::vector<Patch>& patches) {
    std::lock_guard lock(globalLock);
    const int length = dbState().recordLength;
    if (length <= 2) return RecordStatus::OutOfRange;
    RecordWrite write{n, std::string(static_cast<size_t>(length), ' '), true};
    if (readRecordImage(n, write.image.data(), length) != 0) return RecordStatus::OutOfRange;
    if (!applyPatches(write.image, patches)) return RecordStatus::OutOfRange;
    return writeRecord(write);
}

RecordStatus LocalRecordStore::add(std::string_view image, int& record) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    RecordWrite write{kFirstFreeRecord, std::string(image)};
    if (!write.image.empty() && write.image[0] == '\\') write.image[0] = ' ';
    RecordStatus status = writeRecord(write);
    if (status == RecordStatus::Ok) record = write.record;
    return status;
}

RecordStatus LocalRecordStore::setFirstByte(int n, char byte, bool live, char* previous) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    DatabaseState& db = dbState();
    std::lock_guard lock(globalLock);
    RecordWrite write{n, std::string(static_cast<size_t>(db.recordLength), ' ')};
    int read = readRecordImage(n, write.image.data(), static_cast<int>(write.image.size()));
    if (read != 0) return read == 1 ? RecordStatus::OutOfRange : RecordStatus::Failed;
    if (db.isLive(n) == live) return RecordStatus::Ok;
    if (previous) *previous = write.image[0];
    write.image[0] = byte;
    return writeRecord(write);
}

RecordStatus LocalRecordStore::remove(int n, char& savedFirstByte) {
    return setFirstByte(n, '\\', false, &savedFirstByte);
}

RecordStatus LocalRecordStore::undelete(int n, char firstByte) {
    return setFirstByte(n, firstByte == '\\' ? ' ' : firstByte, true, nullptr);
}

RecordStatus LocalRecordStore::search(int fieldNumber, std::string_view prefix, int start, bool wrap, int& found) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    SearchArea* area;
    {
        DatabaseState::ReadLock lock = dbState().readLock();
        area = findSearchArea(dbState().searchAreas, fieldNumber);
    }
    if (!area) return RecordStatus::OutOfRange;
    std::string text(prefix);
    found = srch(area, text.c_str(), static_cast<int>(text.size()), dbState().n_records, start, wrap);
    return found < 0 ? RecordStatus::NotFound : RecordStatus::Ok;
}

RecordStatus LocalRecordStore::recordIndex(std::vector<int>& index) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    SearchArea* first;
    {
        DatabaseState::ReadLock lock = dbState().readLock();
        first = dbState().searchAreas;
    }
    index = buildRecordIndex(first);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::bibIndex(std::vector<int>& index) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    DatabaseState& db = dbState();
    // The index built last serves until a key, a live flag or the record count changes.
    bool current;
    {
        DatabaseState::ReadLock lock = db.readLock();
        current = db.bibIndexCurrent();
        if (current) index.assign(db.bibIndex.begin(), db.bibIndex.begin() + db.bibCount);
    }
    if (current) return RecordStatus::Ok;
    buildBibIndex();
    DatabaseState::ReadLock lock = db.readLock();
    index.assign(db.bibIndex.begin(), db.bibIndex.begin() + db.bibCount);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::assignedCount(int& assigned) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    assigned = countAssigned();
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::matchingRecords(int fieldNumber, std::string_view prefix, bool distinct,
                                               std::vector<int>& records) {
    RecordEngine* main = dbState().mainDatabase;
    if (!raceOpen() || !main) return RecordStatus::Unavailable;
    FieldDef* field = main->getField(fieldNumber);
    if (!field || !field->searchArea) return RecordStatus::OutOfRange;
    const std::string text(prefix);
    const int length = static_cast<int>(text.size());
    records = distinct ? searchDistinctValues(field, text.c_str(), length)
                       : searchRecords(main->form, field, text.c_str(), length);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::sortByField(int fieldNumber, bool descending, std::vector<int>& records) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = findSearchArea(dbState().searchAreas, fieldNumber);
    if (!area) return RecordStatus::OutOfRange;
    const int capacity = area->capacity();
    for (int r : records)
        if (r < 0 || r >= capacity) return RecordStatus::OutOfRange;
    sortByTextBlanksLast(area, records.data(), static_cast<int>(records.size()), descending);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::searchList(int fieldNumber, std::string_view prefix, const std::vector<int>& records,
                                          int position, bool wrap, int& found) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    SearchArea* area;
    {
        DatabaseState::ReadLock lock = dbState().readLock();
        area = findSearchArea(dbState().searchAreas, fieldNumber);
    }
    if (!area) return RecordStatus::OutOfRange;
    if (records.empty()) return RecordStatus::NotFound;
    std::string text(prefix);
    found = srchIndex(area, text.data(), static_cast<int>(text.size()), static_cast<int>(records.size()), position,
                      wrap, records.data());
    return found < 0 ? RecordStatus::NotFound : RecordStatus::Ok;
}

RecordStatus LocalRecordStore::liveFlags(std::vector<uint8_t>& live) {
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const size_t records = static_cast<size_t>(std::max(db.n_records.load(), 0));
    live.assign(db.inUse.begin(), db.inUse.begin() + static_cast<std::ptrdiff_t>(std::min(db.inUse.size(), records)));
    live.resize(records, 0);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::copyKeys(int fieldNumber, SearchArea& copy) {
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = findSearchArea(dbState().searchAreas, fieldNumber);
    if (!area) return RecordStatus::OutOfRange;
    copy.next = nullptr;
    copy.offset = area->offset;
    copy.searchLength = area->searchLength;
    copy.entryNumber = area->entryNumber;
    copy.kind = area->kind;
    copy.isDate = area->isDate;
    copy.typeAhead = area->typeAhead;
    copy.blanksLast = area->blanksLast;
    copy.descending = area->descending;
    copy.keys = area->keys;
    copy.keysReloaded();
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::key(int fieldNumber, int record, std::string& key) {
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = findSearchArea(dbState().searchAreas, fieldNumber);
    if (!area) return RecordStatus::OutOfRange;
    if (record < 0 || record >= area->capacity()) return RecordStatus::OutOfRange;
    key.assign(area->key(record), static_cast<size_t>(area->searchLength));
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::firstSearchField(int& fieldNumber, int& keyLength) {
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = dbState().searchAreas;
    if (!area) return RecordStatus::OutOfRange;
    fieldNumber = area->entryNumber;
    keyLength = area->searchLength;
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::reloadKeys(RecordEngine& database) {
    DatabaseState& db = dbState();
    {
        DatabaseState::WriteLock lock = db.writeLock();
        db.retireSearchAreas();
    }
    RecordEngine* main = db.mainDatabase ? db.mainDatabase : &database;
    setFieldOffsets(main, nullptr);
    if (main != &database) setFieldOffsets(&database, main);
    loadDTA();
    main->findStandardFields();
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::searchLength(int fieldNumber, int& length) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = findSearchArea(dbState().searchAreas, fieldNumber);
    if (!area) return RecordStatus::OutOfRange;
    length = area->searchLength;
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::searchKeys(int fieldNumber, const std::vector<int>& records, std::string& keys) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    DatabaseState::ReadLock lock = dbState().readLock();
    const SearchArea* area = findSearchArea(dbState().searchAreas, fieldNumber);
    if (!area) return RecordStatus::OutOfRange;
    const size_t length = static_cast<size_t>(area->searchLength);
    keys.assign(records.size() * length, ' ');
    for (size_t k = 0; k < records.size(); ++k) {
        const int r = records[k];
        if (r >= 0 && r < area->capacity()) keys.replace(k * length, length, area->key(r), length);
    }
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::keysAfterFirst(int record, int count, std::string& keys) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    if (record < 0 || record >= db.n_records || count < 0) return RecordStatus::OutOfRange;
    std::string found;
    int left = count;
    for (const SearchArea* a = db.searchAreas ? db.searchAreas->next : nullptr; a && left > 0; a = a->next, --left) {
        if (record >= a->capacity()) return RecordStatus::OutOfRange;
        found.append(a->key(record), static_cast<size_t>(a->searchLength));
    }
    keys = std::move(found);
    return RecordStatus::Ok;
}

// The counts follow the records: writes add records and mark them live or deleted, and
// nothing takes records away from an open race. A count is taken only as it stands.
RecordStatus LocalRecordStore::setRecordCount(int records) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    std::lock_guard lock(globalLock);
    return records == dbState().n_records ? RecordStatus::Ok : RecordStatus::OutOfRange;
}

RecordStatus LocalRecordStore::setLiveCount(int live) {
    if (!raceOpen()) return RecordStatus::Unavailable;
    std::lock_guard lock(globalLock);
    return live == dbState().n_competitors ? RecordStatus::Ok : RecordStatus::OutOfRange;
}

RecordStatus LocalRecordStore::registrationId(int record, std::string& id) {
    const RecordTextHolder* ids = dbState().registrationIdHolder;
    if (!ids) return RecordStatus::Unavailable;
    if (record < 0 || record >= ids->size()) return RecordStatus::OutOfRange;
    id = ids->get(record);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::setRegistrationId(int record, const std::string& id) {
    RecordTextHolder* ids = dbState().registrationIdHolder;
    if (!ids) return RecordStatus::Unavailable;
    if (record < 0 || record >= ids->size()) return RecordStatus::OutOfRange;
    ids->put(record, id);
    return RecordStatus::Ok;
}

namespace {

// The search area at a position of the list (0 the first); null when there is none.
SearchArea* areaAt(int position) {
    if (position < 0) return nullptr;
    DatabaseState::ReadLock lock = dbState().readLock();
    SearchArea* area = dbState().searchAreas;
    for (int i = 0; area && i < position; ++i) area = area->next;
    return area;
}

}  // namespace

RecordStatus LocalRecordStore::keyForm(int area, KeyForm& form) {
    SearchArea* found = areaAt(area);
    if (!found) return RecordStatus::OutOfRange;
    form.length = std::max(found->searchLength, 0);
    form.rightJustified = (found->kind & kKindRightJustified) != 0;
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::findKey(int area, std::string_view key, int& found) {
    SearchArea* at = areaAt(area);
    if (!at) return RecordStatus::OutOfRange;
    std::string text(key);
    found = srch(at, text.c_str(), at->searchLength, dbState().n_records, 0, true);
    return found < 0 ? RecordStatus::NotFound : RecordStatus::Ok;
}

RecordStatus LocalRecordStore::prepareKeyLookUps(int area) {
    SearchArea* at = areaAt(area);
    if (!at) return RecordStatus::OutOfRange;
    buildKeyIndex(at);
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::keyOf(int area, int record, std::string& key) {
    SearchArea* at = areaAt(area);
    if (!at) return RecordStatus::OutOfRange;
    DatabaseState::ReadLock lock = dbState().readLock();
    if (record < 0 || record >= at->capacity()) return RecordStatus::OutOfRange;
    key.assign(at->key(record), static_cast<size_t>(at->searchLength));
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::fieldNumber(std::string_view name, int& entryNumber) {
    RecordEngine* database = dbState().mainDatabase;
    if (!database || !database->form) return RecordStatus::Unavailable;
    FieldDef* field = database->findField(name);
    if (!field) return RecordStatus::NotFound;
    entryNumber = field->entryNumber;
    return RecordStatus::Ok;
}

RecordStatus LocalRecordStore::fieldAfterSearchField(int& entryNumber) {
    RecordEngine* database = dbState().mainDatabase;
    if (!database || !database->form) return RecordStatus::Unavailable;
    bool searchSeen = false;
    for (FieldDef* f = database->form; f; f = f->next) {
        if (!isDataField(f)) continue;
        if (searchSeen) {
            entryNumber = f->entryNumber;
            return RecordStatus::Ok;
        }
        if (f->isSearchField()) searchSeen = true;
    }
    return RecordStatus::NotFound;
}

namespace {

std::atomic<RecordStore*> installedStore{nullptr};

}  // namespace

RecordStore& recordStore() {
    static LocalRecordStore local;
    RecordStore* store = installedStore.load();
    return store ? *store : local;
}

void installRecordStore(RecordStore* store) { installedStore = store; }

RecordStatus LocalRecordStore::addRunner(const std::string& bib, const std::string& chip, int& record) {
    std::string number = bib;
    const int n = put_db(number, chip);
    if (n <= 0) return RecordStatus::Failed;
    record = n;
    return RecordStatus::Ok;
}
