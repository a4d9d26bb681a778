#pragma once
// The records of the open race as the rest of the program reaches them: count, read, write,
// search, add, delete and undelete, and the two indexes. QVServer works on the local data
// file (LocalRecordStore); QVClient fills the same interface with its link to the server.
// Every call can fail (a full disk, a lost connection): callers check the status.
//
// Records travel as record images: the data fields in form order, each at its length, then
// CR LF; a deleted record starts with a backslash. Record 0 is the bandit record.
// Locally every write goes through writeRecord (record_write.h).
//
// Who uses it: windows, listings, device decoders and the server's request handlers reach
// records through recordStore() (installed by the program's wiring), never through the data
// file or dbState(), which only racedb's local implementation touches.

#include <string>
#include <string_view>
#include <vector>

enum class RecordStatus {
    Ok,
    NotFound,     // a search found no record
    OutOfRange,   // no such record, or an image of the wrong length
    Failed,       // the data file could not be read or written
    Unavailable,  // no race open, or the server cannot be reached
    Refused,      // the writer's own check turned the write down
};

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Length of a record image.
    virtual int recordLength() const = 0;
    // Number of records (the bandit record and deleted records included) and of live ones.
    virtual RecordStatus count(int& records, int& live) = 0;
    virtual RecordStatus isLive(int n, bool& live) = 0;
    virtual RecordStatus read(int n, std::string& image) = 0;
    // Overwrites record n and rewrites its search keys; its live flag stays.
    virtual RecordStatus write(int n, std::string_view image) = 0;
    // Stores a new live record in the first free slot; its number in `record`.
    virtual RecordStatus add(std::string_view image, int& record) = 0;
    // Marks record n deleted (its first byte becomes a backslash, kept in savedFirstByte).
    virtual RecordStatus remove(int n, char& savedFirstByte) = 0;
    // Makes a deleted record live again with its first byte put back.
    virtual RecordStatus undelete(int n, char firstByte) = 0;
    // The first live record after `start` whose key of the search field (by its entry
    // number) begins with the prefix, circularly when wrap is set.
    virtual RecordStatus search(int fieldNumber, std::string_view prefix, int start, bool wrap, int& found) = 0;
    // Live records from 1 in the order of the first search field's keys, blank keys last.
    virtual RecordStatus recordIndex(std::vector<int>& index) = 0;
    // Live records from 1 with a non-blank first-field key, by that key.
    virtual RecordStatus bibIndex(std::vector<int>& index) = 0;
    // Sorts the records of a list by the keys of the search field (by its entry number),
    // blank keys last in either direction; records with equal keys keep their order.
    virtual RecordStatus sortByField(int fieldNumber, bool descending, std::vector<int>& records) = 0;
    // The first live record of the list, from the position after `position` on (circularly
    // when wrap is set), whose key of the search field begins with the prefix.
    virtual RecordStatus searchList(int fieldNumber, std::string_view prefix, const std::vector<int>& records,
                                    int position, bool wrap, int& found) = 0;
};

// The records of the open race: a LocalRecordStore until another is installed. Not owned.
RecordStore& recordStore();
void installRecordStore(RecordStore* store);
