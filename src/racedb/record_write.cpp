#include "racedb/record_write.h"

#include "core/app_globals.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/entry_records.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"

#include <mutex>

namespace {

// Puts the stamp into the image's MODIFIED FIELD; true when the holder takes it too.
bool stampImage(DatabaseState& db, std::string& image, std::string& stamp) {
    ModificationHolder* holder = db.modifiedHolder;
    const bool holderInUse = holder && holder->size() >= 2;
    if (Settings.modifiedField == 0 && !holderInUse) return false;
    stamp = modificationStamp(0);
    if (Settings.modifiedField != 0 && db.mainDatabase) {
        const FieldDef* field = db.mainDatabase->getField(Settings.modifiedField);
        if (isDataField(field) && field->offset >= 0 &&
            field->offset + field->length <= static_cast<int>(image.size()) - 2)
        {
            std::string value = stamp.substr(0, static_cast<size_t>(field->length));
            value.resize(static_cast<size_t>(field->length), ' ');
            image.replace(static_cast<size_t>(field->offset), value.size(), value);
        }
    }
    return holderInUse;
}

// The caller holds globalLock.
RecordStatus writeLocked(DatabaseState& db, RecordWrite& w) {
    const int length = static_cast<int>(w.image.size());
    if (db.dataFileHandle < 0) return RecordStatus::Unavailable;
    if (length <= 2 || (db.recordLength > 0 && length != db.recordLength)) return RecordStatus::OutOfRange;
    const int records = db.n_records;
    const int n = w.record == kFirstFreeRecord ? db.firstFreeSlot()
                  : w.record == kAppendRecord  ? records
                                               : w.record;
    if (n < 0 || n > records) return RecordStatus::OutOfRange;
    const bool wasLive = n < records && db.isLive(n);
    if (w.keepLive) {
        if (wasLive && w.image[0] == '\\') w.image[0] = ' ';
        if (!wasLive && w.image[0] != '\\') w.image[0] = '\\';
    }
    const bool live = w.image[0] != '\\';
    if (w.admit && !w.admit(n, wasLive, live)) return RecordStatus::Refused;
    std::string stamp;
    const bool holderStamp = w.stamp && stampImage(db, w.image, stamp);
    if (!writeRecordImage(n, w.image.data(), length)) return RecordStatus::Failed;
    putRecordKeys(n, w.image.data(), length);
    db.setLive(n, live);
    if (live != wasLive) db.n_competitors += live ? 1 : -1;
    if (holderStamp) db.modifiedHolder->put(n, stamp);
    w.record = n;
    return RecordStatus::Ok;
}

}  // namespace

RecordStatus writeRecord(RecordWrite& write) {
    RecordStatus status;
    {
        std::lock_guard lock(globalLock);
        status = writeLocked(dbState(), write);
    }
    if (status == RecordStatus::Ok && write.upload) uploadEntrant(write.record);
    return status;
}

RecordStatus writeRecords(std::vector<RecordWrite>& writes, size_t* written) {
    RecordStatus status = RecordStatus::Ok;
    size_t stored = 0;
    {
        std::lock_guard lock(globalLock);
        DatabaseState& db = dbState();
        for (; stored < writes.size(); ++stored) {
            status = writeLocked(db, writes[stored]);
            if (status != RecordStatus::Ok) break;
        }
    }
    for (size_t i = 0; i < stored; ++i)
        if (writes[i].upload) uploadEntrant(writes[i].record);
    if (written) *written = stored;
    return status;
}
