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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class RecordEngine;
struct FieldDef;
struct SearchArea;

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
    // The images of several records (a page of the browser), in the order of the list; the
    // first record that cannot be read ends it with its status. A keeper that can fetch them
    // together does so; the others read them one by one.
    virtual RecordStatus readMany(const std::vector<int>& records, std::vector<std::string>& images) {
        images.clear();
        images.reserve(records.size());
        for (int n : records) {
            std::string image;
            if (RecordStatus s = read(n, image); s != RecordStatus::Ok) return s;
            images.push_back(std::move(image));
        }
        return RecordStatus::Ok;
    }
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
    // Live records from 1 with a non-blank first-field key, by that key. Built when first
    // asked for, and kept until a key, a live flag or the record count changes.
    virtual RecordStatus bibIndex(std::vector<int>& index) = 0;
    // How many live records from 1 have a non-blank first-field key (data entry's "Entries").
    virtual RecordStatus assignedCount(int& assigned) = 0;
    // The data-entry pick lists: the records whose key of the search field (by its entry
    // number) begins with the prefix (searchRecords, record_search.h), or with distinct the
    // first record of each distinct key (searchDistinctValues). OutOfRange for a field
    // without keys.
    virtual RecordStatus matchingRecords(int fieldNumber, std::string_view prefix, bool distinct,
                                         std::vector<int>& records) = 0;
    // Sorts the records of a list by the keys of the search field (by its entry number),
    // blank keys last in either direction; records with equal keys keep their order.
    virtual RecordStatus sortByField(int fieldNumber, bool descending, std::vector<int>& records) = 0;
    // The first live record of the list, from the position after `position` on (circularly
    // when wrap is set), whose key of the search field begins with the prefix.
    virtual RecordStatus searchList(int fieldNumber, std::string_view prefix, const std::vector<int>& records,
                                    int position, bool wrap, int& found) = 0;

    // Listings, their printing and the display windows:
    // The live flag (1 or 0) of every record, the bandit record included, read at one time;
    // empty while no race is open.
    virtual RecordStatus liveFlags(std::vector<uint8_t>& live) = 0;
    // A copy of the keys of the search field (by its entry number) of every record, read at
    // one time: key(r), capacity() and searchLength answer as the field's own area did. The
    // copy is not linked and has no index. OutOfRange when the form has no such search field.
    virtual RecordStatus copyKeys(int fieldNumber, SearchArea& copy) = 0;
    // The key of one record in the search field (searchLength bytes).
    virtual RecordStatus key(int fieldNumber, int record, std::string& key) = 0;
    // The entry number and key length of the first search field, the one the record and bib
    // indexes sort by; OutOfRange when the race has no search field.
    virtual RecordStatus firstSearchField(int& fieldNumber, int& keyLength) = 0;
    // Builds every search field's keys and the standard fields again from the data file, after
    // a bulk import through `database` (the main database or one over its form).
    virtual RecordStatus reloadKeys(RecordEngine& database) = 0;
    // Keys, counts and registration ids by record number, for the server's requests and the
    // data-entry window's change of event.
    // The length of the search field's keys (by its entry number); OutOfRange when the field
    // has no search area.
    virtual RecordStatus searchLength(int fieldNumber, int& length) = 0;
    // The search field's key of each record of the list, one after another at the search
    // length; blanks for a record beyond the search area.
    virtual RecordStatus searchKeys(int fieldNumber, const std::vector<int>& records, std::string& keys) = 0;
    // The record's keys in the search areas after the first, of `count` areas at most;
    // OutOfRange for a record beyond the count or a negative count.
    virtual RecordStatus keysAfterFirst(int record, int count, std::string& keys) = 0;
    // The record count and the count of live records follow the records themselves (writes
    // add records, mark them live or deleted; none are taken away): each is taken only as it
    // stands (Ok, nothing changes) and any other count is OutOfRange.
    virtual RecordStatus setRecordCount(int records) = 0;
    virtual RecordStatus setLiveCount(int live) = 0;
    // A record's online registration id; Unavailable while the race keeps none, OutOfRange
    // for a record beyond them.
    virtual RecordStatus registrationId(int record, std::string& id) = 0;
    virtual RecordStatus setRegistrationId(int record, const std::string& id) = 0;
    // Two records exchange their registration ids (the browser's bib swap: the ids go with
    // the entrants); Ok with nothing done while the race keeps no ids for them.
    virtual RecordStatus swapRegistrationIds(int first, int second) {
        std::string a, b;
        if (registrationId(first, a) != RecordStatus::Ok || registrationId(second, b) != RecordStatus::Ok)
            return RecordStatus::Ok;
        if (RecordStatus s = setRegistrationId(first, b); s != RecordStatus::Ok) return s;
        return setRegistrationId(second, a);
    }
    // Device reads (timing): the search areas by position (0 the first search field's, the
    // bib's; then the chip fields'), the form of their keys, and exact-key look-ups.
    struct KeyForm {
        int length = 0;
        bool rightJustified = false;
    };
    // OutOfRange when the race has no area at that position.
    virtual RecordStatus keyForm(int area, KeyForm& form) = 0;
    // The live record whose key in the area is the text (compared over the area's length),
    // from record 1 on and then record 0.
    virtual RecordStatus findKey(int area, std::string_view key, int& found) = 0;
    // Makes the area's exact-key look-ups ready (its index built) before the first of them
    // comes; Ok with nothing done where look-ups need nothing made.
    virtual RecordStatus prepareKeyLookUps(int /*area*/) { return RecordStatus::Ok; }
    // The key of a record in the area, at the area's length.
    virtual RecordStatus keyOf(int area, int record, std::string& key) = 0;
    // Device start-up and reads typed into data entry (timing): the entry number of the form's
    // field of that name, and of the first data field after the first search field.
    virtual RecordStatus fieldNumber(std::string_view name, int& entryNumber) = 0;
    virtual RecordStatus fieldAfterSearchField(int& entryNumber) = 0;
    // A runner a device read or the results editor was given that the database does not hold
    // ("Not found added", put_db), added as every new runner is (defaults, LOOK UP files,
    // update rules): a bib alone, or a chip that gets the next free bib. Ok with the new record's number;
    // Failed when none was added, so that no read is filed under another record.
    virtual RecordStatus addRunner(const std::string& bib, const std::string& chip, int& record) = 0;
    // Bulk writers (imports, downloads, a listing's writes of fields) hand their records over
    // in one call. A write's record is a record number from 0 to the record count (which
    // appends) or one of the free slots: the first record that is not live (kFreeRecord), or
    // the same from record 1 on, record 0 being the bandit's (kFreeEntrantRecord; refused
    // while the data file has no record). Without keepLive the image's first byte says whether
    // the record is live (a backslash: deleted).
    static constexpr int kFreeRecord = -1;
    static constexpr int kFreeEntrantRecord = -3;
    struct Put {
        Put() = default;
        Put(int recordNumber, std::string recordImage) : record(recordNumber), image(std::move(recordImage)) {}
        int record = kFreeRecord;
        std::string image;
        bool keepLive = false;
    };
    // The writes in order; stops at the first that does not succeed and gives its status.
    // `written` counts the writes stored, the first ones, each with its record number set.
    virtual RecordStatus writeMany(std::vector<Put>& puts, size_t& written);
    // Texts written into record n at their offsets in the image, its live flag kept, as one
    // change. OutOfRange when the record cannot be read or a text runs past the data fields.
    struct Patch {
        int offset = 0;
        std::string text;
    };
    virtual RecordStatus patch(int n, const std::vector<Patch>& patches);
    // The patches written into a record's image; false when one runs past its data fields
    // (the image is then left as it was).
    static bool applyPatches(std::string& image, const std::vector<Patch>& patches);

    // Data entry on a workstation: the entry image through the LOOK UP databases of the
    // records' keeper, replaced by the looked-up image; Failed on an AUTO ADD problem.
    // Unavailable where the records are the program's own (the engine looks them up).
    virtual RecordStatus lookUp(std::string& /*image*/) { return RecordStatus::Unavailable; }
};

// The records of the open race: a LocalRecordStore until another is installed. Not owned.
RecordStore& recordStore();
void installRecordStore(RecordStore* store);
