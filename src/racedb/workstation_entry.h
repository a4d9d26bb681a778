#pragma once
// Data entry on a workstation: the records are the server's, reached through recordStore()
// (the link), and the role's data-entry rights decide what may be saved. The data-entry model
// (data_entry.h) runs these in place of its work on the local data file: the counts of the
// status line, paging in the server's record order, the search, the record check with the
// server asked for unique keys, and the save (a changed record rewritten, a new entrant
// appended at the server's end, so two workstations adding at once lose nothing).
//
// Nothing here changes the screen's buffers unless the server took the record: a request
// that failed leaves the entry as typed.

#include "racedb/record_store.h"

#include <optional>
#include <string>

class Enter;
class RecordEngine;
struct FieldDef;

// What differs when the race's records are on a server.
struct EntryProfile {
    // The role's data-entry rights: edit allows any save, create a new entrant.
    bool mayEdit = true;
    bool mayCreate = true;
    // The record of the unregistered runner number; -1 when the race has none.
    int unregisteredRecord = -1;
    // The race's rules name a LOOK UP database: the server looks each saved entry up.
    bool lookUp = false;
    // The role's name, for the line that says what it may not do.
    std::string roleName;
};

// The server's record whose first search field holds the unregistered runner number (as
// the first field's keys hold it); -1 when none does or the server cannot be asked.
int findUnregisteredRecord(const std::string& number);

class WorkstationEntry {
public:
    WorkstationEntry(Enter& enter, EntryProfile profile) : enter_(enter), profile_(profile) {}

    const EntryProfile& profile() const { return profile_; }

    // The server's record count and live count, and the records with a bib; false when the
    // link failed (the last counts stay).
    bool refreshCounts();
    int records() const { return records_; }
    int live() const { return live_; }
    int entries() const { return entries_; }

    // The record after (step 1) or before (step -1) `current` in the server's record order,
    // wrapping round; the first or last with step 0 and `last`. -1 when there is none;
    // nullopt when the server could not be asked.
    std::optional<int> move(int current, int step, bool last = false);

    // The first record after `start` whose key in the field begins with the text, wrapping
    // round: -1 when none; nullopt when the server could not be asked.
    std::optional<int> search(const FieldDef& field, const std::string& text, int start);

    // The rules, the case rules and the value checks on the entry buffer of record n (-1 for
    // a new entrant), then the unique keys asked of the server. 0 when it may be saved, 1
    // when refused (after showing why).
    int check(int n);
    // The field a refused check named; null when none.
    FieldDef* refusedField = nullptr;
    // The last save was declined on the unregistered runner: the screen is a new entrant
    // with the defaults and is to be shown again.
    bool screenCleared = false;

    // The save routine: Enter::kSaved, or Enter::kRefused after the reason was shown (or
    // silently without the edit right). The buffers change only once the server took it.
    int save(int mode);

private:
    // The entry through the server's LOOK UP databases; a failure is told and the save goes on.
    void lookUpOnServer();

    Enter& enter_;
    EntryProfile profile_;
    int records_ = 0;
    int live_ = 0;
    int entries_ = 0;
};
