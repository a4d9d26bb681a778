#pragma once
// FinishPlaces: where each record stands in an event's finish order, newest place first, so
// that the reads of a runner are found without reading the whole order. It is made from the
// order when first asked after a change, and follows entries appended at the end; any other
// change makes it forget. The event keeps it under its own lock.
//
// It holds the records it was made for (the race's) and no others: a number past them in the
// order (a listing's combine, an older file, a desk) costs it no memory, and its places are
// read from the order.
//
// Its tables start as zeroed memory from the system that nothing has written yet: a large
// race's first reads touch only the pages of the records and places they store, instead of
// clearing and copying whole tables while the reads wait.

#include "platform/zeroed_pages.h"

#include <cstddef>
#include <vector>

class FinishPlaces {
public:
    FinishPlaces() = default;
    // A copy is made afresh from its order when first asked.
    FinishPlaces(const FinishPlaces&) {}
    FinishPlaces& operator=(const FinishPlaces& other) {
        if (this != &other) known_ = false;
        return *this;
    }

    bool known() const { return known_; }
    void forget() { known_ = false; }
    // Made afresh from the order (element 0 the count, element i the record at place i) for
    // records 0 .. records - 1.
    void build(const std::vector<int>& finorder, int records);
    // The records it was made for.
    int records() const { return records_; }
    // True when it is known and holds the record's places.
    bool holds(int record) const { return known_ && record >= 0 && record < records_; }
    // The order's new last place holds record (when known).
    void appended(int place, int record);
    // The record's last place, 0 when it has none; -1 when it does not hold the record
    // (negative, or past the records it was made for), so that the caller reads the order.
    int last(int record) const;
    // The place of a record it holds before `place`, 0 when none.
    int previous(int place) const { return previous_.at(place); }
    // The bytes of its tables.
    size_t bytes() const { return (last_.size() + previous_.size()) * sizeof(int); }

private:
    // Integers that read 0 until written, grown by doubling.
    class ZeroedInts {
    public:
        size_t size() const { return pages_.bytes() / sizeof(int); }
        int at(int i) const { return i >= 0 && static_cast<size_t>(i) < size() ? values()[i] : 0; }
        int& operator[](size_t i) {
            if (i >= written_) written_ = i + 1;
            return values()[i];
        }
        // At least `size` integers, those added reading 0.
        void growTo(size_t size);
        // At least `size` integers, all 0.
        void reset(size_t size);

    private:
        int* values() const { return static_cast<int*>(pages_.data()); }
        platform::ZeroedPages pages_;
        size_t written_ = 0;  // integers from here on were never written
    };

    ZeroedInts last_;      // by record, records_ of them
    ZeroedInts previous_;  // by place
    int records_ = 0;
    bool known_ = false;
};
