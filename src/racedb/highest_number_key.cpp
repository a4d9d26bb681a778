#include "racedb/highest_number_key.h"

#include "racedb/search_area.h"

#include <cstring>

bool isNumberKey(const char* key, int length) {
    for (int i = 0; i < length; ++i)
        if (key[i] != ' ' && (key[i] < '0' || key[i] > '9')) return false;
    return true;
}

void HighestNumberKey::consider(const SearchArea& area, int n) {
    if (n < 0 || n >= area.capacity() || !isNumberKey(area.key(n), area.searchLength)) return;
    if (record_ < 0 || std::memcmp(area.key(n), area.key(record_), static_cast<size_t>(area.searchLength)) > 0)
        record_ = n;
}

int HighestNumberKey::record(const SearchArea& area, int records, const uint8_t* live) {
    if (known_) return record_;
    record_ = -1;
    for (int r = 0; r < records; ++r)
        if (live[r]) consider(area, r);
    known_ = true;
    return record_;
}

void HighestNumberKey::keyWritten(const SearchArea& area, int n, bool live) {
    if (!known_) return;
    if (n == record_) known_ = false;
    else if (live) consider(area, n);
}

void HighestNumberKey::liveChanged(const SearchArea& area, int n, bool live) {
    if (!known_) return;
    if (!live) {
        if (n == record_) known_ = false;
    } else {
        consider(area, n);
    }
}
