#pragma once
// Saving, deleting and re-validating entry records: the record engine side of data entry.
// Enter works on one record engine (the data-entry window's) and its buffers: the window
// copies its controls into the entry buffer before a save and shows the read buffer after.
// The checks of a record are shared with the client data-entry cursor (remote_enter.h).
//
// Enter's files: entry_records.cpp (save, delete, undelete, re-validate all), entry_rules.cpp
// (the update rules applied to a record, to all records and from a rules file).

#include <functional>
#include <optional>
#include <string>

class RecordEngine;
struct FieldDef;
struct SearchArea;

class Enter {
public:
    explicit Enter(RecordEngine& database) : database_(database) {}

    RecordEngine& database() { return database_; }

    // The record on the screen; -1 while a new entrant is entered.
    int currentRecord = -1;
    // The last deleted record and the first byte it had (record 0: nothing to restore).
    struct Deleted {
        int record = 0;
        char firstByte = 0;
    } lastDeleted;
    // The first search field's entry of the last save, as a number.
    int lastSavedBib = 0;
    // The record the last save wrote.
    int lastSavedRecord = 0;

    static constexpr int kModeUpdate = 115;  // the screen stays on the record
    static constexpr int kModeSave = 121;    // the screen becomes a fresh entrant
    static constexpr int kSaved = 0;
    static constexpr int kRefused = 1;
    static constexpr int kLookUpProblem = 2;

    // Stores the entry buffer into the current record, or into a new slot for a new
    // entrant: kSaved, kRefused (a message was shown) or kLookUpProblem.
    int saveRecord(int mode);
    // Applies the rules, case and justification to the entry buffer and checks it: 0 when
    // record n may be written, 1 when refused (after showing why).
    int prepareRecord(int n, SearchArea* firstArea, bool skipChecks, bool strictDates);
    // Writes the entry buffer as record n with its keys and stamp when it changed or is a
    // new slot: 1, or -1 when the write failed.
    int storeRecord(int oldRecord, int n, bool write);
    // Deletes the current record (the caller has asked the user); the next live record
    // becomes current.
    void deleteRecord();
    // Restores the last deleted record; false when there is none.
    bool undeleteRecord();
    // Rewrites every live record that its rules, LOOK UP, case or justification change.
    // False when a record was refused (it is then current) or a unique bib is duplicated.
    bool updateAll(const std::function<void(int record)>& progress = {});

    // The age computation and every block of the rules on an engine's entry values, for
    // the record being saved (-1 for none yet); the last block's result.
    static bool process(RecordEngine& database, int record, bool strict);
    // Reloads the rules and re-applies them to every live record (entry_rules.h).
    static void UpdateAllEntries();
    // Applies the blocks of another rules file to every live record.
    static void process_ini(const std::string& path);

private:
    RecordEngine& database_;
};

// The first failing value check of the engine's entry values, in form order.
struct FieldRefusal {
    std::string message;  // "Required input", "Too big", "Too small", "Invalid input", "Not a number"
    FieldDef* field = nullptr;
};
// With badDigits, each digits-only field holding another character than "0123456789 ()-./:"
// before the first refusal is passed to it.
std::optional<FieldRefusal> checkFieldValues(RecordEngine& database,
                                             const std::function<void(FieldDef*)>& badDigits = {});

// A unique search field whose entry another live record than n holds as its key.
struct UniqueConflict {
    FieldDef* field = nullptr;
    int record = -1;
};
std::optional<UniqueConflict> findUniqueConflict(RecordEngine& database, int n);

// Slots for new entrants, chosen under globalLock (held by the caller until the record is
// written and indexed): the first free slot from record 1 (record 0, the bandit record, is
// never taken), else a new record at the end of the file, with room in the arrays.
struct EntrantSlot {
    int record = -1;
    bool appended = false;
};
EntrantSlot reserveEntrantSlot();
// Gives an appended slot back after a refusal or a failed write.
void releaseEntrantSlot(const EntrantSlot& slot);

// Uploads one changed entrant through the online services (RaceParts); 0 when no service
// takes it.
int uploadEntrant(int record);
