#pragma once
// KeyIndex: the records of one search area grouped by whole key, so that a look-up of one
// exact key (a chip, a bib) finds its records without reading every key. A hash table of the
// distinct keys points at each key's first record; the records of a key are chained in
// ascending record order. Blank keys are left out (a blank look-up reads the keys). A slot is
// four bytes: the record and a few bits of the key's hash; the rest of the hash is made again
// from the key when it is needed. An area of more than kMaxIndexedRecords records is not
// indexed (look-ups read the keys).
//
// The index lives in its search area and is guarded like the keys by the database state's
// lock. After the keys are loaded it waits for the first exact look-up, which builds it
// (ensureBuilt) while holding the lock shared; from then on it follows every key write made
// through writeSearchKey. While it is not built, look-ups read the keys.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SearchArea;

class KeyIndex {
public:
    KeyIndex() = default;
    // A copy is taken only while no look-up runs in the index copied.
    KeyIndex(const KeyIndex& other) { *this = other; }
    KeyIndex& operator=(const KeyIndex& other) {
        slots_ = other.slots_;
        next_ = other.next_;
        prev_ = other.prev_;
        keys_ = other.keys_;
        state_.store(other.state_.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }

    bool built() const { return state_.load(std::memory_order_acquire) == State::Built; }
    // Forgets everything; look-ups read the keys until build() or buildOnFirstLookUp().
    void clear();
    // Indexes the keys of records 0 .. capacity - 1 of the area now.
    void build(const SearchArea& area);
    // Forgets everything; the next ensureBuilt() indexes the keys as they are then.
    void buildOnFirstLookUp();
    // For a look-up that holds the state's lock, shared or exclusive: builds the index when
    // it waits for its first look-up (one thread builds, the others wait for it). True when
    // the index is built.
    bool ensureBuilt(const SearchArea& area);
    // The area's key store grew to `capacity` records; the new keys are blank.
    void grow(int capacity);
    // Room for `more` keys beside those held: adding them rehashes nothing (a built index).
    void reserve(const SearchArea& area, size_t more);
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
    enum class State : uint8_t { Off, Pending, Built };
    // The key's first record plus one in the low bits (0 for an empty slot), the top bits of
    // the key's hash above them.
    using Slot = uint32_t;
    // The slot holding the key, or the empty slot where it would go.
    size_t findSlot(const SearchArea& area, const char* key, uint32_t hash) const;
    void eraseSlot(const SearchArea& area, size_t slot);
    void rehash(const SearchArea& area, size_t slots);
    // Drops the tables (the state is left as it is).
    void release();
    // Fills the tables from the area's keys (the state is left as it is).
    void fill(const SearchArea& area);
    // Puts record n under its key in the tables.
    void add(const SearchArea& area, int n);

    std::vector<Slot> slots_;    // a power of two, at most four fifths full
    std::vector<int32_t> next_;  // next record of the same key, -1 at the end, kOut when not indexed
    std::vector<int32_t> prev_;  // previous record; a key's first record holds its last one
    size_t keys_ = 0;            // distinct keys held
    // Changed under the state lock held exclusive, or by the one builder of ensureBuilt.
    std::atomic<State> state_{State::Off};
};

// Records 0 .. kMaxIndexedRecords - 1 fit in a slot; the record engine's arrays never grow
// beyond this many records.
inline constexpr int kMaxIndexedRecords = (1 << 25) - 1;

// True when the key can be indexed: not made only of blanks and NUL bytes.
bool isIndexableKey(const char* key, size_t length);
// The hash of a key.
uint32_t keyHash(const char* key, size_t length);
