#pragma once
// FinishPlaces: where each record stands in an event's finish order, newest place first, so
// that the reads of a runner are found without reading the whole order. It is made from the
// order when first asked after a change, and follows entries appended at the end; any other
// change makes it forget. The event keeps it under its own lock.

#include <cstddef>
#include <vector>

class FinishPlaces {
public:
    bool known() const { return known_; }
    void forget() { known_ = false; }
    // Made afresh from the order (element 0 the count, element i the record at place i).
    void build(const std::vector<int>& finorder);
    // The order's new last place holds record (when known).
    void appended(int place, int record);
    // The record's last place, 0 when it has none; -1 when the record cannot be held here
    // (negative), so that the caller reads the order.
    int last(int record) const;
    // The place of the same record before `place`, 0 when none.
    int previous(int place) const { return previous_[static_cast<std::size_t>(place)]; }

private:
    std::vector<int> last_;      // by record
    std::vector<int> previous_;  // by place
    bool known_ = false;
};
