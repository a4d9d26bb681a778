#pragma once
// Where a downloaded participant goes in the race's data file: the record whose key in the id
// field is the participant's id (whole keys: id 12 never matches a record keyed 123), else
// the record that holds its registration id, else the record of the same unique first search
// key, else the first free slot after the bandit record (record 0 never takes an entrant).
// Each participant is one write through the engine's record write: slot, live flag, keys
// and image together under the race's lock. A run of pages may instead stage the records of
// a page and write them together at its end (commitPage, one batch of the record write): a
// page that fails is dropped whole and leaves the race as it was. Staged and direct writes
// are not mixed within a page.

#include "racedb/record_store.h"

#include <string>
#include <unordered_map>
#include <vector>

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

    // ---- The records of a page, written together ----
    // A participant's record: one of the data file, one staged earlier in the page, or none.
    struct Match {
        int record = -1;
        int staged = -1;
        bool found() const { return record >= 0 || staged >= 0; }
    };
    // As find, the records staged in the page taken into account.
    Match findInPage(const FieldDef* idField, const std::string& idKey, const std::string& registrationId);
    // The image of a found record as the page left it; false when it cannot be read.
    bool readInPage(const Match& match, std::string& image);
    // Stages the image for the end of the page: over the matched record, else (a new
    // participant) over the record of the same unique first search key, else in a free slot.
    void stage(const Match& match, std::string image, const std::string& registrationId, const std::string& idKey);
    // Writes the staged records in one batch and keeps their registration ids; `written`
    // counts the participants stored (a participant staged twice counts twice; the first
    // records, when a write fails). The page starts anew.
    RecordStatus commitPage(int& written);

private:
    int newRecordSlot(const std::string& image);
    // The first search key of an image when that search field is unique; "" otherwise.
    std::string uniqueKeyOf(const std::string& image, int& fieldNumber) const;
    // The staged record holding the record's image, or -1.
    int stagedRecord(int record) const;
    // Points the page's look-ups at a staged record.
    void noteStaged(int staged, const std::string& registrationId, const std::string& idKey);

    struct Staged {
        int record;  // -1: a new participant's free slot
        std::string image;
        std::string registrationId;
        int participants = 0;
    };
    std::vector<Staged> staged_;
    std::unordered_map<int, int> stagedByRecord_;
    std::unordered_map<std::string, int> stagedByIdKey_;
    std::unordered_map<std::string, int> stagedByRegistrationId_;
    std::unordered_map<std::string, int> stagedByUniqueKey_;

    FieldDef* form_;
    int recordLength_ = 0;
    bool keepsIds_;
    std::unordered_map<std::string, int> idRecords_;
};

// The whole key of a value in a search field, as its search area holds it.
std::string searchKeyOf(const FieldDef& field, const std::string& value, int regSystem);
