#pragma once
// HighestNumberKey: the live record whose key in a search area is the highest key made only
// of digits and blanks (the next free bib is its number + 1). It is found once by reading
// every key and then kept as keys are written and records come and go; a change it cannot
// follow (its own record deleted or rekeyed, a reload) makes it read the keys again on the
// next question. It lives in its search area under the database state's lock.

#include <cstdint>

struct SearchArea;

class HighestNumberKey {
public:
    // The record, -1 when no live record has such a key. `records` records exist and
    // live[r] tells whether record r is live. The caller holds the write lock.
    int record(const SearchArea& area, int records, const uint8_t* live);

    // Forgets the record (keys reloaded or re-laid).
    void reset() { known_ = false; }
    // Record n's key was written; live tells whether record n is live.
    void keyWritten(const SearchArea& area, int n, bool live);
    // Record n became live or was deleted.
    void liveChanged(const SearchArea& area, int n, bool live);

private:
    // Takes record n when its key is a number key above the one kept.
    void consider(const SearchArea& area, int n);

    bool known_ = false;
    int record_ = -1;
};

// True when the key holds only digits and blanks.
bool isNumberKey(const char* key, int length);
