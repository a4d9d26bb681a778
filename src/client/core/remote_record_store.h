#pragma once
// The records seam of QVClient: every count, read, write, search and index of the race's
// records is a request to the server over the link (client/core/record_requests.h). What
// the form says (the record length, the search fields and their key widths, field numbers)
// is answered from the workstation's own database engine over the race's form, without a
// request. The link and the engine outlive the store.
//
// The server's protocol reads and sets no single registration id (those answer Unavailable
// here); two records exchange theirs with "swapRegID". The server rewrites a record's keys as
// it stores it, so there are no keys to rebuild here. A new record is appended at the
// server's end of the data file (the server has no request for a free slot).

#include "racedb/record_store.h"

#include <atomic>
#include <optional>
#include <string>
#include <unordered_set>

class RecordEngine;
class TCPClient;

class RemoteRecordStore : public RecordStore {
public:
    RemoteRecordStore(TCPClient& link, RecordEngine& database) : link_(link), database_(database) {}

    int recordLength() const override;
    RecordStatus count(int& records, int& live) override;
    RecordStatus isLive(int n, bool& live) override;
    RecordStatus read(int n, std::string& image) override;
    // "ReadRecs" for the records; a server that refuses it (one of an older version) is asked
    // "ReadRec" for each, now and from then on.
    RecordStatus readMany(const std::vector<int>& records, std::vector<std::string>& images) override;
    RecordStatus write(int n, std::string_view image) override;
    RecordStatus lookUp(std::string& image) override;
    RecordStatus add(std::string_view image, int& record) override;
    RecordStatus remove(int n, char& savedFirstByte) override;
    RecordStatus undelete(int n, char firstByte) override;
    RecordStatus search(int fieldNumber, std::string_view prefix, int start, bool wrap, int& found) override;
    RecordStatus recordIndex(std::vector<int>& index) override;
    RecordStatus bibIndex(std::vector<int>& index) override;
    RecordStatus assignedCount(int& assigned) override;
    RecordStatus matchingRecords(int fieldNumber, std::string_view prefix, bool distinct,
                                 std::vector<int>& records) override;
    RecordStatus sortByField(int fieldNumber, bool descending, std::vector<int>& records) override;
    RecordStatus searchList(int fieldNumber, std::string_view prefix, const std::vector<int>& records, int position,
                            bool wrap, int& found) override;

    RecordStatus liveFlags(std::vector<uint8_t>& live) override;
    RecordStatus copyKeys(int fieldNumber, SearchArea& copy) override;
    RecordStatus key(int fieldNumber, int record, std::string& key) override;
    RecordStatus firstSearchField(int& fieldNumber, int& keyLength) override;
    RecordStatus reloadKeys(RecordEngine& database) override;

    RecordStatus searchLength(int fieldNumber, int& length) override;
    RecordStatus searchKeys(int fieldNumber, const std::vector<int>& records, std::string& keys) override;
    RecordStatus keysAfterFirst(int record, int count, std::string& keys) override;
    RecordStatus setRecordCount(int records) override;
    RecordStatus setLiveCount(int live) override;
    RecordStatus registrationId(int record, std::string& id) override;
    RecordStatus setRegistrationId(int record, const std::string& id) override;
    // "swapRegID" on the server.
    RecordStatus swapRegistrationIds(int first, int second) override;

    RecordStatus keyForm(int area, KeyForm& form) override;
    RecordStatus findKey(int area, std::string_view key, int& found) override;
    RecordStatus keyOf(int area, int record, std::string& key) override;
    RecordStatus fieldNumber(std::string_view name, int& entryNumber) override;
    RecordStatus fieldAfterSearchField(int& entryNumber) override;
    // "put_db" on the server.
    RecordStatus addRunner(const std::string& bib, const std::string& chip, int& record) override;

private:
    // The form's search fields in form order; the one by its entry number (null when the
    // field is no search field), and the one at a position.
    std::vector<FieldDef*> searchFields() const;
    FieldDef* searchField(int fieldNumber) const;
    FieldDef* searchFieldAt(int position) const;
    // The keys of the search field for the records.
    RecordStatus keysOf(const FieldDef& field, const std::vector<int>& records, std::string& keys);
    // Every live record from 1 on whose key of the search field begins with the text, in one
    // request; nullopt when the server cannot answer them all at once.
    std::optional<std::unordered_set<int>> liveHits(int fieldNumber, const std::string& text);

    TCPClient& link_;
    // The server refused "ReadRecs" / the keep mark of "WriteRec": it is of an older version.
    std::atomic<bool> pagesRefused_{false};
    std::atomic<bool> keepMarkRefused_{false};
    RecordEngine& database_;
};
