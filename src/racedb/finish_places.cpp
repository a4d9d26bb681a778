/*
 * Chains the places of each record through two tables: last_ holds the newest place and previous_
 * leads from a place to the one before, with 0 as the end. For the order 7, 3, 7, last(7) is 3,
 * previous(3) is 1 and previous(1) is 0.
 */
#include "racedb/finish_places.h"

#include <algorithm>
#include <cstring>

void FinishPlaces::ZeroedInts::growTo(size_t size) {
    if (size > this->size()) pages_.growTo(std::max(size, this->size() * 2) * sizeof(int));
}

void FinishPlaces::ZeroedInts::reset(size_t size) {
    // Clearing just the written part leaves untouched pages untouched.
    if (written_) std::memset(values(), 0, written_ * sizeof(int));
    written_ = 0;
    growTo(size);
}

void FinishPlaces::build(const std::vector<int>& finorder, int records) {
    records_ = std::max(records, 0);
    last_.reset(static_cast<size_t>(std::max(records, 1)));
    previous_.reset(std::max(finorder.size(), size_t{1}));
    // Set before the loop, because appended ignores entries while the tables are not known.
    known_ = true;
    const int count = finorder.empty() ? 0 : finorder[0];
    for (int place = 1; place <= count && static_cast<std::size_t>(place) < finorder.size(); ++place)
        appended(place, finorder[static_cast<std::size_t>(place)]);
}

void FinishPlaces::appended(int place, int record) {
    if (!known_) return;
    if (place < 0) {
        known_ = false;
        return;
    }
    previous_.growTo(static_cast<std::size_t>(place) + 1);
    if (!holds(record)) {
        previous_[static_cast<std::size_t>(place)] = 0;
        return;
    }
    previous_[static_cast<std::size_t>(place)] = last_[static_cast<std::size_t>(record)];
    last_[static_cast<std::size_t>(record)] = place;
}

int FinishPlaces::last(int record) const {
    if (!holds(record)) return -1;
    return last_.at(record);
}
