#include "racedb/record_write.h"

#include "core/app_globals.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/entry_records.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/database_lock.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>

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

// The live flags and the record count as the writes placed so far in a batch leave them;
// the database state itself changes only once the file holds the images.
class Places {
public:
    explicit Places(DatabaseState& db) : db_(db), records_(db.n_records) {}

    int records() const { return records_; }
    bool isLive(int n) const {
        if (auto it = live_.find(n); it != live_.end()) return it->second;
        return db_.isLive(n);
    }
    // The first record not live from 0 on, or from 1 on for an entrant; records() when all are.
    int firstFree(bool entrant) {
        int& hint = entrant ? entrantHint_ : hint_;
        if (hint < 0) {
            // Every record below the state's own answer is live, unless the batch freed it.
            hint = entrant ? std::max(1, db_.firstFreeEntrantSlot()) : db_.firstFreeSlot();
            hint = std::min(hint, entrant ? lowestFreedEntrant_ : lowestFreed_);
        }
        while (hint < records_ && isLive(hint)) ++hint;
        return std::min(hint, records_);
    }
    void place(int n, bool live) {
        if (n == records_) ++records_;
        live_[n] = live;
        if (live) return;
        lowestFreed_ = std::min(lowestFreed_, n);
        if (hint_ > n) hint_ = n;
        if (n >= 1) {
            lowestFreedEntrant_ = std::min(lowestFreedEntrant_, n);
            if (entrantHint_ > n) entrantHint_ = n;
        }
    }

private:
    DatabaseState& db_;
    int records_;
    // Every record below a hint (from 1 for the entrants' one) is live; -1 until asked.
    int hint_ = -1;
    int entrantHint_ = -1;
    int lowestFreed_ = INT_MAX;
    int lowestFreedEntrant_ = INT_MAX;
    std::unordered_map<int, bool> live_;
};

// Where a write goes and what its bookkeeping changes once the file holds its image.
struct Placed {
    int n = 0;
    bool wasLive = false;
    bool live = false;
    bool holderStamp = false;
    std::string stamp;
};

// The caller holds globalLock. Places the write and makes its image final (live mark, stamp);
// nothing of the race changes here.
RecordStatus placeWrite(DatabaseState& db, Places& places, RecordWrite& w, Placed& out) {
    const int length = static_cast<int>(w.image.size());
    if (db.dataFileHandle < 0) return RecordStatus::Unavailable;
    if (length <= 2 || (db.recordLength > 0 && length != db.recordLength)) return RecordStatus::OutOfRange;
    const int records = places.records();
    int n = w.record;
    if (n == kFirstFreeRecord) {
        n = places.firstFree(false);
    } else if (n == kFirstFreeEntrantRecord) {
        // An empty file has no bandit record yet: its first record is not an entrant's.
        n = places.firstFree(true);
        if (n < 1) n = -1;
    } else if (n == kAppendRecord) {
        n = records;
    }
    if (n < 0 || n > records) return RecordStatus::OutOfRange;
    // A record added at the end never lands on a live record past the count.
    if (n == records && db.flaggedLive(n)) return RecordStatus::OutOfRange;
    const bool wasLive = n < records && places.isLive(n);
    if (w.keepLive) {
        if (wasLive && w.image[0] == '\\') w.image[0] = ' ';
        if (!wasLive && w.image[0] != '\\') w.image[0] = '\\';
    }
    const bool live = w.image[0] != '\\';
    if (w.admit && !w.admit(n, wasLive, live)) return RecordStatus::Refused;
    out.n = n;
    out.wasLive = wasLive;
    out.live = live;
    out.holderStamp = w.stamp && stampImage(db, w.image, out.stamp);
    places.place(n, live);
    return RecordStatus::Ok;
}

// The bookkeeping of a write whose image the file now holds.
void finishWrite(DatabaseState& db, RecordWrite& w, const Placed& p) {
    putRecordKeys(p.n, w.image.data(), static_cast<int>(w.image.size()));
    db.setLive(p.n, p.live);
    if (p.live != p.wasLive) db.n_competitors += p.live ? 1 : -1;
    if (p.holderStamp) db.modifiedHolder->put(p.n, p.stamp);
    w.record = p.n;
}

}  // namespace

RecordStatus writeRecord(RecordWrite& write) {
    RecordStatus status;
    {
        std::lock_guard lock(globalLock);
        DatabaseState& db = dbState();
        Places places(db);
        Placed placed;
        status = placeWrite(db, places, write, placed);
        if (status == RecordStatus::Ok) {
            if (writeRecordImage(placed.n, write.image.data(), static_cast<int>(write.image.size())))
                finishWrite(db, write, placed);
            else
                status = RecordStatus::Failed;
        }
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
        Places places(db);
        std::vector<Placed> placed(writes.size());
        size_t count = 0;
        for (; count < writes.size(); ++count) {
            status = placeWrite(db, places, writes[count], placed[count]);
            if (status != RecordStatus::Ok) break;
        }
        // The key indexes take the batch's new records at once, not by rehashing as they grow.
        reserveRecordKeys(places.records() - db.n_records);
        // Runs of consecutive records go to the file in one write each, and their bookkeeping
        // follows; a run the file does not take ends the batch there.
        std::string run;
        while (stored < count) {
            size_t end = stored + 1;
            while (end < count && placed[end].n == placed[end - 1].n + 1 &&
                   writes[end].image.size() == writes[stored].image.size())
                ++end;
            const int length = static_cast<int>(writes[stored].image.size());
            bool inFile = false;
            if (end - stored == 1) {
                inFile = writeRecordImage(placed[stored].n, writes[stored].image.data(), length);
            } else {
                run.clear();
                for (size_t i = stored; i < end; ++i) run += writes[i].image;
                inFile = writeRecordImages(placed[stored].n, run.data(), static_cast<int>(end - stored), length);
            }
            if (!inFile) {
                status = RecordStatus::Failed;
                break;
            }
            for (size_t i = stored; i < end; ++i) finishWrite(db, writes[i], placed[i]);
            stored = end;
        }
    }
    for (size_t i = 0; i < stored; ++i)
        if (writes[i].upload) uploadEntrant(writes[i].record);
    if (written) *written = stored;
    return status;
}
