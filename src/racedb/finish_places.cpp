#include "racedb/finish_places.h"

void FinishPlaces::build(const std::vector<int>& finorder) {
    last_.assign(last_.size(), 0);
    previous_.assign(finorder.size(), 0);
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
    if (static_cast<std::size_t>(place) >= previous_.size()) previous_.resize(static_cast<std::size_t>(place) + 1, 0);
    if (record < 0) {
        previous_[static_cast<std::size_t>(place)] = 0;
        return;
    }
    if (static_cast<std::size_t>(record) >= last_.size()) last_.resize(static_cast<std::size_t>(record) + 1, 0);
    previous_[static_cast<std::size_t>(place)] = last_[static_cast<std::size_t>(record)];
    last_[static_cast<std::size_t>(record)] = place;
}

int FinishPlaces::last(int record) const {
    if (record < 0) return -1;
    return static_cast<std::size_t>(record) < last_.size() ? last_[static_cast<std::size_t>(record)] : 0;
}
