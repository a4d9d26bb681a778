#pragma once
// The process-wide state of the open race's database, shared by every record engine (the
// main database and one per client connection): record count and capacity, in-use flags,
// search areas, the bib index and the data-file handle.
//
// Locking:
// - The state lock (a reader-writer lock that lets waiting writers in first) guards everything that can be reallocated or relinked:
//   `maxn`, `inUse`, the search areas and their keys, `bibIndex`. Searches and reads take it
//   shared; growth (`add_db`), loading, area changes, key and in-use writes and index
//   rebuilds take it exclusive. It is not recursive: the functions that take it say so, and
//   their callers must not hold it.
// - `globalLock` (database_lock.h) is the lock of each seek-and-transfer on the data file.
// - Order: globalLock, then the state lock. Code holding the state lock never takes
//   globalLock, shows a message box or writes the debug log.
// - Capacity listeners run without the state lock, but may run under globalLock (appends
//   hold it from the choice of the slot through the growth of the arrays): a listener's own
//   locks must never be held by code that then takes globalLock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "racedb/state_mutex.h"
#include <string>
#include <vector>

struct SearchArea;
struct FieldDef;
class RecordEngine;

// One of the fields that the rest of the program knows by name (sex, age, division).
struct StandardField {
    FieldDef* field = nullptr;
    char* text = nullptr;       // its value in the main database's read buffer
    char* entryText = nullptr;  // its value in the entry buffer
    SearchArea* area = nullptr;
    int length = 0;
};

// Per-record texts kept by the online services (installed by them): the modification stamps
// and the registration ids of the race's online profile.
class RecordTextHolder {
public:
    virtual ~RecordTextHolder() = default;
    virtual int size() const = 0;
    virtual void put(int record, const std::string& text) = 0;
    // The record's text; empty when it has none.
    virtual std::string get(int) const { return {}; }
};
using ModificationHolder = RecordTextHolder;

class DatabaseState {
public:
    using ReadLock = std::shared_lock<StateMutex>;
    using WriteLock = std::unique_lock<StateMutex>;

    ReadLock readLock() const { return ReadLock(mutex_); }
    WriteLock writeLock() { return WriteLock(mutex_); }

    // Number of records in the data file, the bandit record included.
    std::atomic<int> n_records{0};
    // Capacity of the per-record arrays; greater than n_records after set-up.
    std::atomic<int> maxn{0};
    // Number of live records.
    std::atomic<int> n_competitors{0};
    // 1 for a live record, 0 for a deleted record or a free slot; maxn entries.
    std::vector<uint8_t> inUse;
    // One area per search field of the main form, in form order.
    SearchArea* searchAreas = nullptr;
    // The data file, open for reading and writing while the race is open; -1 otherwise.
    int dataFileHandle = -1;
    std::string dataFilePath;
    // Live records from 1 whose first-area key is not blank, sorted by that key.
    std::vector<int> bibIndex;
    int bibCount = 0;
    // Notes that the bib index was built now (the caller holds the write lock).
    void bibIndexBuilt();
    // True when nothing that the bib index is made of may have changed since it was built:
    // the state lock was not taken exclusive since, nor the record count changed (the caller
    // holds the lock in either mode).
    bool bibIndexCurrent() const;
    // Keys are upper-cased: race data is single-byte text.
    bool upperCaseKeys = true;
    // Record length of the main database's form.
    int recordLength = 0;
    // The race's main database while one is set up.
    RecordEngine* mainDatabase = nullptr;
    StandardField sexField, ageField, divisionField;
    // Per-record modification stamps; null while no online service keeps them.
    ModificationHolder* modifiedHolder = nullptr;
    // Per-record online registration ids; null while the race has none.
    RecordTextHolder* registrationIdHolder = nullptr;

    // True when record n is a live record (takes the read lock).
    bool isLive(int n) const;
    // True when record n's in-use flag is set, also past the record count (takes the read lock).
    bool flaggedLive(int n) const;
    // Sets record n's in-use flag (takes the write lock); false when n is beyond the capacity.
    bool setLive(int n, bool live);
    // The same for a caller that holds the write lock.
    bool setLiveLocked(int n, bool live);
    // The first record from 0 that is not live, or n_records when all are (takes the read
    // lock). Records below the last answer that nobody deleted since are not looked at again.
    int firstFreeSlot();
    // The same from record 1 on: record 0, the bandit's, never takes an entrant.
    int firstFreeEntrantSlot();

    // Capacity listeners: called with the new capacity after every growth, so that arrays
    // following the database size (result arrays of events) grow with it. Returns an id.
    int addCapacityListener(std::function<void(int newMaxn)> listener);
    void removeCapacityListener(int id);
    void notifyCapacityListeners(int newMaxn);

    // Keeps an unlinked area allocated until the race closes (the caller holds the write
    // lock), so that fields of other databases that still point at it stay valid.
    void retireSearchArea(SearchArea* area);
    // Unlinks every search area and keeps them as above (the caller holds the write lock).
    void retireSearchAreas();

    // Frees the database part of the race's state (race close): search areas, arrays, the
    // handle. Listeners and the modification holder stay. Takes globalLock, then the state lock.
    void clear();

private:
    friend void loadDTA();
    std::vector<std::unique_ptr<SearchArea>> retiredAreas_;
    // Every record below it is live; every record from 1 below the second is.
    std::atomic<int> freeHint_{0};
    std::atomic<int> entrantFreeHint_{1};
    // When the bib index was built: the exclusive takings of the lock and the record count.
    uint64_t bibIndexTakings_ = 0;
    int bibIndexRecords_ = -1;
    mutable StateMutex mutex_;
    std::mutex listenersMutex_;
    std::vector<std::pair<int, std::function<void(int)>>> listeners_;
    int nextListenerId_ = 1;
};

// The one database state of the process. Only the race database uses it: code above reaches
// records, keys and counts through recordStore() (record_store.h) and the main database
// through raceDatabase() (race_database.h).
DatabaseState& dbState();
