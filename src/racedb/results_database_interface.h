#pragma once
// What the results store needs of the race database: the record count, which records are
// live, and the search keys of records (the bib is a record's key in the first search area).
// The race session installs the record engine's view when a race opens; the results store
// reads it from any thread, as the record engine shares its counts and search areas.

#include <string>
#include <string_view>

class ResultsDatabaseView {
public:
    virtual ~ResultsDatabaseView() = default;

    // n_records: the record slots of the data file, record 0 being the bandit record.
    virtual int recordCount() const = 0;
    // False for a deleted record and for a number out of range.
    virtual bool isRecordInUse(int record) const = 0;
    // Sets each of the n record numbers that isRecordInUse refuses to 0; a view may look at
    // the flags once for the whole list.
    virtual void zeroRecordsNotInUse(int* records, int n) const {
        for (int i = 0; i < n; ++i)
            if (!isRecordInUse(records[i])) records[i] = 0;
    }

    // The first search area (the bib): its search length, 0 when the form has none, and the
    // key of a record there, exactly bibLength() bytes (a copy: the key stores may grow). Only asked for 0 <= record < recordCount().
    virtual int bibLength() const = 0;
    virtual std::string bibKey(int record) const = 0;

    // The search area of a field (by field number): its search length, -1 when the field does
    // not exist or is no search field, and a record's key there (same rules as bibKey).
    virtual int fieldSearchLength(int field) const = 0;
    virtual std::string fieldSearchKey(int field, int record) const = 0;
};

// The installed view, or null while no race database is open.
ResultsDatabaseView* resultsDatabase();
void setResultsDatabase(ResultsDatabaseView* view);

// The record count of the installed view, 0 without one.
int resultsRecordCount();
