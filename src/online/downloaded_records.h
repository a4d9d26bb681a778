#pragma once
// Where a downloaded participant goes in the race's data file: the record whose key in the id
// field is the participant's id (whole keys: id 12 never matches a record keyed 123), else
// the record that holds its registration id, else the record of the same unique first search
// key, else the first free slot after the bandit record (record 0 never takes an entrant).
// Each participant is one write through the engine's record write: slot, live flag, keys
// and image together under the race's lock.

#include "racedb/record_store.h"

#include <string>
#include <unordered_map>

struct FieldDef;

class DownloadedRecords {
public:
    // The main form of the open race; with registrationIds, the race's registration ids are
    // kept by record (RunSignUp and the results service).
    DownloadedRecords(FieldDef* form, bool registrationIds);

    int recordLength() const { return recordLength_; }
    // Record length blanks ending in CR LF.
    std::string blankImage() const;
    // The record of the id (-1 when none). idField may be null (only registration ids match).
    int find(const FieldDef* idField, const std::string& idKey, const std::string& registrationId);
    // The record's image; false when it cannot be read.
    bool read(int record, std::string& image);
    // Writes the image over the record (-1: a new participant) and keeps its registration id.
    RecordStatus write(int record, std::string& image, const std::string& registrationId);

private:
    int newRecordSlot(const std::string& image);

    FieldDef* form_;
    int recordLength_ = 0;
    bool keepsIds_;
    std::unordered_map<std::string, int> idRecords_;
    // First records whose liveness is known: slots below it are taken.
    int freeFrom_ = 1;
};

// The whole key of a value in a search field, as its search area holds it.
std::string searchKeyOf(const FieldDef& field, const std::string& value, int regSystem);
