/*
 * Adapts a results database view to the RecordStore interface. Counts, live flags and keys are
 * fetched from the view on each call, so nothing is cached here and the view must outlive the
 * object. Calls that return Unavailable leave their output arguments untouched, so a caller has to
 * look at the status first. Calls that take an area know only area 0, the bib's key, while calls
 * that take a field treat it as searchable when its search length is above 0.
 */
#pragma once
// Records as the record store shows them from a results database view (the benchmarks' races
// without a data file, or a store that takes no runner): the search keys of the view, for code
// that reaches keys through recordStore(). A runner cannot be added; records are not read or
// written.

#include "racedb/record_store.h"
#include "racedb/results_database_interface.h"

#include <string>
#include <vector>

namespace qvtest {

class ViewRecords : public RecordStore {
public:
    explicit ViewRecords(ResultsDatabaseView& db) : db_(db) {}

    int recordLength() const override { return 0; }
    RecordStatus count(int& records, int& live) override {
        records = db_.recordCount();
        live = 0;
        // Record 0 is part of the record count but is not looked at for the live count: with 4
        // records, only 1, 2 and 3 are tested.
        for (int r = 1; r < records; ++r) live += db_.isRecordInUse(r);
        return RecordStatus::Ok;
    }
    RecordStatus isLive(int n, bool& live) override {
        live = db_.isRecordInUse(n);
        return RecordStatus::Ok;
    }
    RecordStatus read(int, std::string&) override { return RecordStatus::Unavailable; }
    RecordStatus write(int, std::string_view) override { return RecordStatus::Unavailable; }
    RecordStatus add(std::string_view, int&) override { return RecordStatus::Unavailable; }
    RecordStatus remove(int, char&) override { return RecordStatus::Unavailable; }
    RecordStatus undelete(int, char) override { return RecordStatus::Unavailable; }
    RecordStatus search(int, std::string_view, int, bool, int&) override { return RecordStatus::Unavailable; }
    RecordStatus recordIndex(std::vector<int>&) override { return RecordStatus::Unavailable; }
    RecordStatus bibIndex(std::vector<int>&) override { return RecordStatus::Unavailable; }
    RecordStatus assignedCount(int&) override { return RecordStatus::Unavailable; }
    RecordStatus matchingRecords(int, std::string_view, bool, std::vector<int>&) override {
        return RecordStatus::Unavailable;
    }
    RecordStatus sortByField(int, bool, std::vector<int>&) override { return RecordStatus::Unavailable; }
    RecordStatus searchList(int, std::string_view, const std::vector<int>&, int, bool, int&) override {
        return RecordStatus::Unavailable;
    }
    RecordStatus liveFlags(std::vector<uint8_t>&) override { return RecordStatus::Unavailable; }
    RecordStatus copyKeys(int, SearchArea&) override { return RecordStatus::Unavailable; }
    // Only the field is checked. The record is passed on as it is, and a deleted one is not
    // blanked here as it is in searchKeys.
    RecordStatus key(int field, int record, std::string& key) override {
        if (db_.fieldSearchLength(field) <= 0) return RecordStatus::OutOfRange;
        key = db_.fieldSearchKey(field, record);
        return RecordStatus::Ok;
    }
    RecordStatus firstSearchField(int& field, int& length) override {
        // The bib's field: the first field of the view with a search area.
        for (int f = 1; f <= 256; ++f)
            if (db_.fieldSearchLength(f) > 0) {
                field = f;
                // The length is the bib's own and not the field's search length. If fields 1 and 2
                // have no search area and field 3 has one, field becomes 3 and length becomes
                // bibLength(). Both are already set when a bib length of 0 makes the result
                // OutOfRange.
                length = db_.bibLength();
                return length > 0 ? RecordStatus::Ok : RecordStatus::OutOfRange;
            }
        return RecordStatus::OutOfRange;
    }
    RecordStatus reloadKeys(RecordEngine&) override { return RecordStatus::Unavailable; }
    RecordStatus searchLength(int field, int& length) override {
        // Written before the check, so on OutOfRange the caller's length holds the view's zero or
        // negative value.
        length = db_.fieldSearchLength(field);
        return length > 0 ? RecordStatus::Ok : RecordStatus::OutOfRange;
    }
    // Blanks for a deleted record, as its key is no runner's.
    RecordStatus searchKeys(int field, const std::vector<int>& records, std::string& keys) override {
        const int length = db_.fieldSearchLength(field);
        if (length <= 0) return RecordStatus::OutOfRange;
        keys.clear();
        // Keys are joined without separators in the order of the list, duplicates included. With
        // length 5 and records {3, 7}, where 3 is deleted, the result is five blanks and then the
        // key of 7.
        for (int r : records)
            keys += db_.isRecordInUse(r) ? db_.fieldSearchKey(field, r) : std::string(static_cast<size_t>(length), ' ');
        return RecordStatus::Ok;
    }
    RecordStatus keysAfterFirst(int, int, std::string&) override { return RecordStatus::Unavailable; }
    RecordStatus setRecordCount(int) override { return RecordStatus::Unavailable; }
    RecordStatus setLiveCount(int) override { return RecordStatus::Unavailable; }
    RecordStatus registrationId(int, std::string&) override { return RecordStatus::Unavailable; }
    RecordStatus setRegistrationId(int, const std::string&) override { return RecordStatus::Unavailable; }
    RecordStatus keyForm(int area, KeyForm& form) override {
        if (area != 0) return RecordStatus::OutOfRange;
        form.length = db_.bibLength();
        form.rightJustified = true;
        return RecordStatus::Ok;
    }
    // The live record from 1 on whose bib is the key, then record 0.
    RecordStatus findKey(int area, std::string_view key, int& found) override {
        if (area != 0) return RecordStatus::OutOfRange;
        // With no records the loop body is not entered, so the remainder below never divides by 0.
        const int records = db_.recordCount();
        for (int r = 1; r <= records; ++r) {
            // Turns the last step into record 0: with 4 records, r = 1, 2, 3, 4 visits 1, 2, 3, 0.
            const int at = r % records;
            // The whole key is compared, so the caller must pass it padded as bibKey gives it. The
            // first match in this order wins, and found is left alone when there is none.
            if (db_.isRecordInUse(at) && db_.bibKey(at) == key) {
                found = at;
                return RecordStatus::Ok;
            }
        }
        return RecordStatus::NotFound;
    }
    RecordStatus keyOf(int area, int record, std::string& key) override {
        if (area != 0) return RecordStatus::OutOfRange;
        // No check that the record is in use, unlike findKey.
        key = db_.bibKey(record);
        return RecordStatus::Ok;
    }
    RecordStatus fieldNumber(std::string_view, int&) override { return RecordStatus::Unavailable; }
    RecordStatus fieldAfterSearchField(int&) override { return RecordStatus::Unavailable; }
    RecordStatus addRunner(const std::string&, const std::string&, int&) override { return RecordStatus::Failed; }

private:
    ResultsDatabaseView& db_;
};

}  // namespace qvtest
