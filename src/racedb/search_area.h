#pragma once
// Search areas: for each search field of the race's form, the field's key for every record,
// kept in memory in record order so that searches never touch the data file. Record i's key
// is at i x searchLength and is exactly searchLength bytes (not terminated). Each area keeps
// an index of its keys for exact look-ups (KeyIndex) and its highest number key.

#include "racedb/highest_number_key.h"
#include "racedb/key_index.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

struct FieldDef;
class DatabaseState;

// Key stores end with this many spare bytes, so that a search may read a whole word at the
// last key.
inline constexpr size_t kKeySlack = 8;

// The bytes of a key store. Unlike a vector it leaves the bytes it makes room for as they are
// unless given a value for them, so that keys about to be written are not cleared first.
class KeyStore {
public:
    KeyStore() = default;
    KeyStore(const KeyStore& other) { *this = other; }
    KeyStore& operator=(const KeyStore& other);
    KeyStore(KeyStore&& other) noexcept { *this = std::move(other); }
    KeyStore& operator=(KeyStore&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    // Makes the store `size` bytes long, keeping the bytes that fit; added bytes are `fill`.
    void resize(size_t size, char fill) { resizeLeavingNew(size, fill, true); }
    // The same with the added bytes left as they happen to be.
    void resizeUncleared(size_t size) { resizeLeavingNew(size, 0, false); }

private:
    void resizeLeavingNew(size_t size, char fill, bool filled);

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

struct SearchArea {
    SearchArea* next = nullptr;  // next area in form order
    int offset = 0;              // offset of the field in a record
    KeyStore keys;               // capacity x searchLength bytes, then kKeySlack spare bytes
    int searchLength = 0;
    int entryNumber = 0;
    uint8_t kind = 0;
    uint8_t isDate = 0;
    uint8_t typeAhead = 0;
    // Used when the area serves as a sort key.
    bool blanksLast = false;
    bool descending = false;
    // The records by whole key, built by the first exact look-up after the keys were loaded.
    KeyIndex index;
    // The live record with the highest key of digits and blanks.
    HighestNumberKey highestNumber;

    char* key(int record) { return keys.data() + static_cast<size_t>(record) * static_cast<size_t>(searchLength); }
    const char* key(int record) const {
        return keys.data() + static_cast<size_t>(record) * static_cast<size_t>(searchLength);
    }
    // Number of records the key store holds.
    int capacity() const {
        return searchLength > 0 && keys.size() >= kKeySlack
                   ? static_cast<int>((keys.size() - kKeySlack) / static_cast<size_t>(searchLength))
                   : 0;
    }
    // Makes room for `records` keys, keeping the existing ones; new keys are blank.
    void resizeKeys(int records);
    // The keys were loaded or re-laid as a whole: the first exact look-up indexes them again,
    // and the highest number key is looked for again. The caller holds the write lock, or
    // owns an area that is not linked yet.
    void keysReloaded();
};

// The bytes of a key of at most 8 bytes as a word in memory order, the bytes past its length
// cleared; key stores end with kKeySlack spare bytes, so a whole word can be read at any key.
inline uint64_t keyBytesWord(const char* key, int length) {
    uint64_t word;
    std::memcpy(&word, key, sizeof word);
    if (length >= 8) return word;
    const uint64_t kept = (uint64_t{1} << (8 * length)) - 1;
    return std::endian::native == std::endian::little ? word & kept : word & ~(~uint64_t{0} >> (8 * length));
}

// A new area (no key store yet) for a data field lying at the offset of a record.
SearchArea* newSearchArea(const FieldDef& field, int offset);

// Gives the area a zero-filled key store for `capacity` records; its index is dropped. The
// keys of the first `filledAtOnce` records are left as they are, for a caller that writes
// them straight away.
void allocSearchArea(SearchArea& area, int capacity, int filledAtOnce = 0);
// Frees every area of the list; the head becomes null.
void freeSearchAreas(SearchArea*& list);
// The area of the field with that entry number in the list, null when none.
SearchArea* findSearchArea(SearchArea* list, int entryNumber);
// Address of record i's key.
char* searchAreaText(SearchArea* area, int record);

// Derives a record's key from a field value: its first searchLength characters (blanks past
// the value's end), upper-cased when upperCase is set, rewritten as a sortable date for a
// date field.
void makeSearchKey(char* key, const SearchArea& area, std::string_view value, bool upperCase);
// Writes record n's key in the area, made from the value by makeSearchKey, and keeps the
// area's index and highest number key in step. Every writer of a record's key uses this (or
// makeSearchKeys). The caller holds the database state's write lock, or owns an area that is
// not linked yet; n lies within the area's capacity.
void writeSearchKey(DatabaseState& db, SearchArea& area, int n, std::string_view value);
// Writes the keys of `count` records in a row from first on, whose record images lie
// `stride` bytes apart (the field at the area's offset of each, wholly inside the image).
void makeSearchKeys(SearchArea& area, int first, const char* images, int count, size_t stride, bool upperCase);

// Upper-cases the characters a to z of the text in place.
void upperCaseText(char* text, size_t length);

// True when, for every area of the list, records a and b have the same key byte for byte.
// An empty list gives true. The caller holds the database state's read lock.
bool sameSearchKeys(const SearchArea* list, int a, int b);
