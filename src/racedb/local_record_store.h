/*
 * Declares a record store that reports by status: nearly all calls return a RecordStatus and put
 * their result in a reference parameter, so a caller tests the status before using the output.
 * Records are named by an int number, and a list of records is a vector of such numbers, which
 * lets the result of a sort or match be passed on to searchList or searchKeys.
 */
#pragma once
// The records seam over the local data file and the shared database state.

#include "racedb/record_store.h"

// Adds no data members to RecordStore, so an instance carries no position or cached record of its
// own between calls.
class LocalRecordStore : public RecordStore {
public:
    LocalRecordStore() = default;

    // Returns the length directly, with no status through which a failure could be told.
    int recordLength() const override;
    RecordStatus count(int& records, int& live) override;
    RecordStatus isLive(int n, bool& live) override;
    RecordStatus read(int n, std::string& image) override;
    RecordStatus write(int n, std::string_view image) override;
    RecordStatus add(std::string_view image, int& record) override;
    // The caller must keep savedFirstByte: undelete takes the first byte as an argument and has no
    // other parameter to learn it from.
    RecordStatus remove(int n, char& savedFirstByte) override;
    RecordStatus undelete(int n, char firstByte) override;
    RecordStatus search(int fieldNumber, std::string_view prefix, int start, bool wrap, int& found) override;
    RecordStatus recordIndex(std::vector<int>& index) override;
    RecordStatus bibIndex(std::vector<int>& index) override;
    RecordStatus assignedCount(int& assigned) override;
    RecordStatus matchingRecords(int fieldNumber, std::string_view prefix, bool distinct,
                                 std::vector<int>& records) override;
    RecordStatus sortByField(int fieldNumber, bool descending, std::vector<int>& records) override;
    // Searches the caller's own list, with position as the place in it, where search takes a start
    // and no list.
    RecordStatus searchList(int fieldNumber, std::string_view prefix, const std::vector<int>& records, int position,
                            bool wrap, int& found) override;
    // Keys, counts and registration ids (the server's requests, the change of event).
    RecordStatus searchLength(int fieldNumber, int& length) override;
    RecordStatus searchKeys(int fieldNumber, const std::vector<int>& records, std::string& keys) override;
    RecordStatus keysAfterFirst(int record, int count, std::string& keys) override;
    RecordStatus setRecordCount(int records) override;
    RecordStatus setLiveCount(int live) override;
    RecordStatus registrationId(int record, std::string& id) override;
    RecordStatus setRegistrationId(int record, const std::string& id) override;

    // Listings, their printing and the display windows:
    RecordStatus liveFlags(std::vector<uint8_t>& live) override;
    RecordStatus copyKeys(int fieldNumber, SearchArea& copy) override;
    RecordStatus key(int fieldNumber, int record, std::string& key) override;
    RecordStatus firstSearchField(int& fieldNumber, int& keyLength) override;
    RecordStatus reloadKeys(RecordEngine& database) override;

    // Device reads and start-up (timing).
    RecordStatus keyForm(int area, KeyForm& form) override;
    RecordStatus findKey(int area, std::string_view key, int& found) override;
    RecordStatus prepareKeyLookUps(int area) override;
    RecordStatus keyOf(int area, int record, std::string& key) override;
    RecordStatus fieldNumber(std::string_view name, int& entryNumber) override;
    RecordStatus fieldAfterSearchField(int& entryNumber) override;
    RecordStatus addRunner(const std::string& bib, const std::string& chip, int& record) override;

    // Bulk writers: one batch of writeRecords; a patch read and written under the database lock.
    RecordStatus writeMany(std::vector<Put>& puts, size_t& written) override;
    // Use this to change part of a record: a separate read and write would leave a gap between
    // them in which another writer's change could be lost.
    RecordStatus patch(int n, const std::vector<Patch>& patches) override;

private:
    // Takes the byte and the live state in one call, so the two are given together.
    RecordStatus setFirstByte(int n, char byte, bool live, char* previous);
};
