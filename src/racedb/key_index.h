#pragma once
// KeyIndex: the records of one search area grouped by whole key, so that a look-up of one
// exact key (a chip, a bib) finds its records without reading every key. A hash table of the
// distinct keys points at each key's first record; the records of a key are chained in
// ascending record order. Blank keys are left out (a blank look-up reads the keys).
//
// The index lives in its search area and is guarded like the keys by the database state's
// lock. It is built after the keys are loaded and then follows every key write made through
// writeSearchKey; while it is not built, look-ups read the keys.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SearchArea;

class KeyIndex {
public:
    bool built() const { return built_; }
    // Forgets everything; the index is not built until build() runs again.
    void clear();
    // Indexes the keys of records 0 .. capacity - 1 of the area.
    void build(const SearchArea& area);
    // The area's key store grew to `capacity` records; the new keys are blank.
    void grow(int capacity);
    // Record n's key is about to change: takes the record out (its old key is still stored).
    void remove(const SearchArea& area, int n);
    // Record n's key was written: puts the record under it.
    void insert(const SearchArea& area, int n);

    // The first record with the key (keyLength bytes, not blank) in the order of a circular
    // search that begins at `first`: records first .. usable - 1, then with wraps 0 ..
    // first - 1; only records with live[r] set count. -1 when none.
    int firstInOrder(const SearchArea& area, const char* key, int first, int usable, bool wraps,
                     const uint8_t* live) const;

    // Bytes the index holds.
    size_t memoryBytes() const;

private:
    struct Slot {
        int32_t head = -1;  // first record of the key, -1 for an empty slot
        uint32_t hash = 0;
    };
    // The slot holding the key, or the empty slot where it would go.
    size_t findSlot(const SearchArea& area, const char* key, uint32_t hash) const;
    void eraseSlot(size_t slot);
    void rehash(size_t slots);

    std::vector<Slot> slots_;    // a power of two, at most half full
    std::vector<int32_t> next_;  // next record of the same key, -1 at the end, kOut when not indexed
    std::vector<int32_t> prev_;  // previous record; a key's first record holds its last one
    size_t keys_ = 0;            // distinct keys held
    bool built_ = false;
};

// True when the key can be indexed: not made only of blanks and NUL bytes.
bool isIndexableKey(const char* key, size_t length);
// The hash of a key.
uint32_t keyHash(const char* key, size_t length);
