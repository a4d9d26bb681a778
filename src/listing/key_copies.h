#pragma once
// Copies of search fields' keys, read through the records seam: a listing step takes each
// field's keys of every record at one time and reads them without holding any lock.

#include <memory>
#include <utility>
#include <vector>

struct SearchArea;

class KeyCopies {
public:
    KeyCopies();
    ~KeyCopies();
    KeyCopies(const KeyCopies&) = delete;
    KeyCopies& operator=(const KeyCopies&) = delete;

    // The keys of the area's field as the store holds them now, copied on the first call for
    // that field; null for a null area. A field the race no longer has gives an area of the
    // same key length with no records.
    SearchArea* of(const SearchArea* area);

private:
    std::vector<std::pair<int, std::unique_ptr<SearchArea>>> copies_;
};
