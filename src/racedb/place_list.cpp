#include "racedb/place_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr unsigned kTimeMarks = kPlaceTogether | kPlaceTimeOwed;

// A value put in at a place of a list (element 0 the count): the later entries move down one.
void putIn(std::vector<int>& list, int place, int value) {
    const int count = list[0];
    std::copy_backward(list.begin() + place, list.begin() + count + 1, list.begin() + count + 2);
    list[static_cast<size_t>(place)] = value;
    list[0] = count + 1;
}

// The entry at a place taken out: the later ones move up one, the one freed at the end is 0.
void takeOut(std::vector<int>& list, int place) {
    const int count = list[0];
    std::copy(list.begin() + place + 1, list.begin() + count + 1, list.begin() + place);
    list[static_cast<size_t>(count)] = 0;
    list[0] = count - 1;
}

}  // namespace

// ---- Checks ----

unsigned PlaceList::holding(int place, unsigned marks) const {
    marks &= kPlaceFlagsKnown;
    if (place < 1 || place > finishers()) return 0;
    // A 0 that is no time yet, only in a start event (anywhere else every 0 is none).
    const bool zero = place <= timeCount() && times_[static_cast<size_t>(place)] == 0;
    if (!zero || !startEvent_) marks &= ~kPlaceTimeWaits;
    // Together, and owed its push-button time, only with both halves.
    if (!timed(place, marks)) marks &= ~kTimeMarks;
    return marks;
}

bool PlaceList::timed(int place, unsigned marks) const {
    if (place < 1 || place > timeCount()) return false;
    return times_[static_cast<size_t>(place)] != 0 || (startEvent_ && !(marks & kPlaceTimeWaits));
}

void PlaceList::fillPassed(int from, int to) {
    for (int place = std::max(from, 1); place <= to; ++place) {
        const bool placeholder = place <= finishers() && runners_[static_cast<size_t>(place)] < 0;
        times_[static_cast<size_t>(place)] = placeholder ? kPlaceholderEntry : 0;
        timeTags_[static_cast<size_t>(place)] = kNoTag;
        mayHoldNegatives_ = mayHoldNegatives_ || placeholder;
    }
}

void PlaceList::passedWhileWaiting(int from, int to) {
    if (!startEvent_) return;
    for (int place = std::max(from, 1); place <= std::min(to, finishers()); ++place)
        if (times_[static_cast<size_t>(place)] == 0)
            putMarks(place, marks_[static_cast<size_t>(place)] | kPlaceTimeWaits);
}

void PlaceList::check() const { checkPlaces(1, capacity_); }

void PlaceList::checkPlaces(int from, int to) const {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "PlaceList::check: %s\n", what.c_str());
        std::abort();
    };
    if (runners_.empty() != times_.empty() || runners_.empty() != marks_.empty()) fail("the arrays exist apart");
    if (runners_.empty()) return;
    const size_t slots = static_cast<size_t>(capacity_) + 1;
    if (runners_.size() != slots || times_.size() != slots || marks_.size() != slots || runnerTags_.size() != slots ||
        timeTags_.size() != slots)
        fail("the arrays are not sized for " + std::to_string(capacity_) + " places");
    if (finishers() < 0 || finishers() > capacity_ || timeCount() < 0 || timeCount() > capacity_)
        fail("a count lies outside 0 .. " + std::to_string(capacity_));
    for (int place = std::max(from, 1); place <= std::min(to, capacity_); ++place) {
        const unsigned marks = marks_[static_cast<size_t>(place)];
        if (marks != holding(place, marks))
            fail("place " + std::to_string(place) + " has marks " + std::to_string(marks) + " that do not hold");
    }
}

void PlaceList::verify(int from, int to) const {
#ifndef NDEBUG
    checkPlaces(from, to);
#else
    (void)from;
    (void)to;
#endif
}

// ---- Room and marks ----

void PlaceList::setStartEvent(bool start) {
    if (start == startEvent_) return;
    touching(1);
    startEvent_ = start;
    settle(1, size());
    verify(1, size());
}

void PlaceList::reserve(int n) {
    if (allocated() && capacity_ >= n) return;
    if (allocated()) n = std::max(n, capacity_);
    capacity_ = n;
    const size_t slots = static_cast<size_t>(n) + 1;
    runners_.resize(slots, 0);
    times_.resize(slots, 0);
    marks_.resize(slots, 0);
    runnerTags_.resize(slots, kNoTag);
    timeTags_.resize(slots, kNoTag);
    index_.forget();
    verify(1, capacity_);
}

void PlaceList::putMarks(int place, unsigned marks) {
    if (place < 1 || place > capacity_) return;
    marks = holding(place, marks);
    unsigned char& stored = marks_[static_cast<size_t>(place)];
    if (stored == marks) return;
    stored = static_cast<unsigned char>(marks);
    changed_ |= kPlacesChanged;
}

void PlaceList::settle(int from, int to) {
    to = std::min(to, capacity_);
    for (int place = std::max(from, 1); place <= to; ++place) putMarks(place, marks_[static_cast<size_t>(place)]);
}

void PlaceList::mark(int place, unsigned add, unsigned remove) {
    touching(place);
    putMarks(place, (marksAt(place) & ~remove) | add);
    verify(place, place);
}

std::vector<unsigned char> PlaceList::marksOf(int places) const {
    std::vector<unsigned char> out(static_cast<size_t>(std::max(places, 0)), 0);
    for (int place = 1; place <= places && place <= size(); ++place)
        out[static_cast<size_t>(place - 1)] = marks_[static_cast<size_t>(place)];
    return out;
}

// ---- Watching ----

void PlaceList::touching(int from) {
    if (watch_) watch_->beforeChange(*this, std::max(from, 1));
}

bool PlaceList::holdsNegative() const {
    if (!mayHoldNegatives_) return false;
    const auto negative = [](int v) { return v < 0; };
    const std::span<const int> runners = runnerEntries(), times = timeEntries();
    mayHoldNegatives_ = std::any_of(runners.begin(), runners.end(), negative) ||
                        std::any_of(times.begin(), times.end(), negative);
    return mayHoldNegatives_;
}

// ---- Tags ----

PlaceList::Tags PlaceList::tags() const {
    Tags out;
    if (!allocated()) return out;
    out.runners.assign(runnerTags_.begin() + 1, runnerTags_.begin() + 1 + finishers());
    out.times.assign(timeTags_.begin() + 1, timeTags_.begin() + 1 + timeCount());
    return out;
}

void PlaceList::tagFiled(bool runners, bool times) {
    auto tag = [](const std::vector<int>& half, std::vector<PlaceTag>& tags, int count) {
        int filed = 0;
        for (int place = 1; place <= count; ++place)
            if (half[static_cast<size_t>(place)] >= 0) tags[static_cast<size_t>(place)] = filedTag(++filed);
    };
    if (runners) tag(runners_, runnerTags_, finishers());
    if (times) tag(times_, timeTags_, timeCount());
}

void PlaceList::putInHalf(bool runners, int place, int value) {
    std::vector<int>& list = runners ? runners_ : times_;
    std::vector<PlaceTag>& tags = runners ? runnerTags_ : timeTags_;
    const int count = list[0];
    std::copy_backward(tags.begin() + place, tags.begin() + count + 1, tags.begin() + count + 2);
    tags[static_cast<size_t>(place)] = writeTag_;
    ++tagWrites_;
    mayHoldNegatives_ = mayHoldNegatives_ || value < 0;
    putIn(list, place, value);
}

void PlaceList::takeOutHalf(bool runners, int place) {
    std::vector<int>& list = runners ? runners_ : times_;
    std::vector<PlaceTag>& tags = runners ? runnerTags_ : timeTags_;
    const int count = list[0];
    std::copy(tags.begin() + place + 1, tags.begin() + count + 1, tags.begin() + place);
    tags[static_cast<size_t>(count)] = kNoTag;
    takeOut(list, place);
}

void PlaceList::writeAt(bool runners, int place, int value, bool keep) {
    (runners ? runners_ : times_)[static_cast<size_t>(place)] = value;
    mayHoldNegatives_ = mayHoldNegatives_ || value < 0;
    PlaceTag& tag = (runners ? runnerTags_ : timeTags_)[static_cast<size_t>(place)];
    if (keep && tag != kNoTag && tagKind(writeTag_) != TagKind::Read) return;
    tag = writeTag_;
    ++tagWrites_;
}

// ---- Reading ----

PlaceList::Place PlaceList::at(int place) const {
    Place p;
    if (place >= 1 && place <= finishers()) p.runner = runners_[static_cast<size_t>(place)];
    if (place >= 1 && place <= timeCount()) p.time = times_[static_cast<size_t>(place)];
    p.marks = marksAt(place);
    return p;
}

bool PlaceList::hasTime(int place) const { return timed(place, marksAt(place)); }

bool PlaceList::waitsForTime(int place) const {
    if (place < 1 || place > finishers() || runners_[static_cast<size_t>(place)] < 0) return false;
    return !hasTime(place);
}

template <typename Moved>
int PlaceList::partedAt(int from, int to, Moved moved) const {
    // Together places hold both halves: they stand within both lists.
    const int last = std::min({to, finishers(), timeCount()});
    for (int place = std::max(from, 1); place <= last; ++place)
        if ((marks_[static_cast<size_t>(place)] & kPlaceTogether) && moved(place)) return place;
    return 0;
}

int PlaceList::togetherFrom(int from) const {
    return partedAt(from, size(), [](int) { return true; });
}

PlaceList::LoneTimeSlot PlaceList::slotForLoneTime(bool pushButton) const {
    const int last = finishers();
    for (int place = 1; place <= last; ++place) {
        if (pushButton && (marks_[static_cast<size_t>(place)] & kPlaceTimeOwed)) return {place, true};
        if (waitsForTime(place)) return {place, false};
    }
    return {};
}

int PlaceList::lastPlaceOf(int record, int records) {
    // The index holds the race's records (without a race, as many as the list has room for),
    // with room for a few more to come: never a number the list holds past them.
    const int held = records > 0 ? records : capacity_;
    if (!index_.known() || index_.records() < held) index_.build(runners_, held + held / 8 + 64);
    const int place = index_.last(record);
    if (place >= 0) return place;
    for (int p = finishers(); p >= 1; --p)
        if (runners_[static_cast<size_t>(p)] == record) return p;
    return 0;
}

int PlaceList::previousPlaceOf(int record, int place) {
    if (index_.holds(record)) return index_.previous(place);
    while (--place >= 1)
        if (runners_[static_cast<size_t>(place)] == record) return place;
    return 0;
}

// ---- Whole places ----

int PlaceList::insert(int place, int record, int time, unsigned marks) {
    const int finishers = this->finishers(), times = timeCount();
    if (!allocated() || place < 1 || place > finishers + 1) return kResultsOutOfRange;
    const bool full = finishers >= capacity_ || (place <= times ? times >= capacity_ : time != 0 && place > capacity_);
    if (full) return kResultsFull;
    touching(place <= times || time == 0 ? place : std::min(place, times + 1));
    const int last = std::max(finishers, times);
    std::copy_backward(marks_.begin() + place, marks_.begin() + last + 1, marks_.begin() + last + 2);
    marks_[static_cast<size_t>(place)] = 0;
    putInHalf(true, place, record);
    index_.forget();
    changed_ |= kFinishOrderChanged | kPlacesChanged;
    if (place <= times) {
        putInHalf(false, place, time);
        changed_ |= kTimesChanged;
    } else if (time != 0) {
        // The places between the times and this one wait for theirs, with no time.
        fillPassed(times + 1, place - 1);
        writeAt(false, place, time, false);
        times_[0] = place;
        changed_ |= kTimesChanged;
        passedWhileWaiting(times + 1, place - 1);
    }
    putMarks(place, marks);
    verify(place, std::max(finishers, times) + 1);
    return kResultsOk;
}

int PlaceList::replace(int place, int record, int time, unsigned marks) {
    const int times = timeCount();
    if (place < 1 || place > finishers()) return kResultsOutOfRange;
    if (place > times && time != 0 && place > capacity_) return kResultsFull;
    touching(std::min(place, times + 1));
    // A place corrected where it stands: its halves keep their tags.
    writeAt(true, place, record, true);
    index_.forget();
    changed_ |= kFinishOrderChanged;
    if (place <= times) {
        writeAt(false, place, time, times_[static_cast<size_t>(place)] != 0);
        changed_ |= kTimesChanged;
    } else if (time != 0) {
        fillPassed(times + 1, place - 1);
        writeAt(false, place, time, false);
        times_[0] = place;
        changed_ |= kTimesChanged;
        passedWhileWaiting(times + 1, place - 1);
    }
    putMarks(place, marks);
    verify(std::min(place, times + 1), place);
    return kResultsOk;
}

void PlaceList::erase(int place) {
    const int finishers = this->finishers(), times = timeCount();
    const int last = std::max(finishers, times);
    if (place < 1 || place > last) return;
    touching(place);
    std::copy(marks_.begin() + place + 1, marks_.begin() + last + 1, marks_.begin() + place);
    marks_[static_cast<size_t>(last)] = 0;
    changed_ |= kPlacesChanged;
    if (place <= finishers) {
        takeOutHalf(true, place);
        index_.forget();
        changed_ |= kFinishOrderChanged;
    }
    if (place <= times) {
        takeOutHalf(false, place);
        changed_ |= kTimesChanged;
    }
    // A place past the runners that moved up among them (or the reverse) keeps what holds.
    settle(place, last);
    verify(place, last);
}

bool PlaceList::isReordering(int first, const std::vector<int>& order, int last) {
    const int n = static_cast<int>(order.size());
    if (first < 1 || first + n - 1 > last) return false;
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int from : order) {
        if (from < first || from >= first + n || seen[static_cast<size_t>(from - first)]) return false;
        seen[static_cast<size_t>(from - first)] = 1;
    }
    return true;
}

int PlaceList::reorder(int first, const std::vector<int>& order) {
    if (!isReordering(first, order, finishers())) return kResultsOutOfRange;
    const int n = static_cast<int>(order.size()), times = timeCount();
    std::vector<int> runners(static_cast<size_t>(n));
    std::vector<std::optional<int>> moved(static_cast<size_t>(n));
    std::vector<unsigned char> marks(static_cast<size_t>(n));
    std::vector<PlaceTag> runnerTags(static_cast<size_t>(n)), timeTags(static_cast<size_t>(n), kNoTag);
    bool moves = false;
    int lastTimed = 0;
    for (int i = 0; i < n; ++i) {
        const int from = order[static_cast<size_t>(i)];
        runners[static_cast<size_t>(i)] = runners_[static_cast<size_t>(from)];
        runnerTags[static_cast<size_t>(i)] = runnerTags_[static_cast<size_t>(from)];
        if (from <= times) {
            moved[static_cast<size_t>(i)] = times_[static_cast<size_t>(from)];
            timeTags[static_cast<size_t>(i)] = timeTags_[static_cast<size_t>(from)];
            lastTimed = first + i;
        }
        marks[static_cast<size_t>(i)] = marks_[static_cast<size_t>(from)];
        moves = moves || from != first + i;
    }
    if (!moves) return kResultsOk;
    touching(first);
    // The times reach at least the last place that holds one now; those before it that came
    // from past the times wait there with 0.
    const int newTimes = std::max(times, lastTimed);
    if (newTimes > times) fillPassed(times + 1, newTimes);
    for (int i = 0; i < n; ++i) {
        const size_t place = static_cast<size_t>(first + i);
        runners_[place] = runners[static_cast<size_t>(i)];
        runnerTags_[place] = runnerTags[static_cast<size_t>(i)];
        if (first + i <= newTimes) {
            const int none = runners[static_cast<size_t>(i)] < 0 ? kPlaceholderEntry : 0;
            times_[place] = moved[static_cast<size_t>(i)].value_or(none);
            timeTags_[place] = timeTags[static_cast<size_t>(i)];
        }
        marks_[place] = marks[static_cast<size_t>(i)];
        if (first + i <= newTimes && !moved[static_cast<size_t>(i)] && startEvent_) marks_[place] |= kPlaceTimeWaits;
    }
    times_[0] = newTimes;
    index_.forget();
    changed_ |= kFinishOrderChanged | kTimesChanged | kPlacesChanged;
    settle(first, first + n - 1);
    verify(first, first + n - 1);
    return kResultsOk;
}

void PlaceList::setAll(const std::vector<int>& runners, const std::vector<int>& times,
                       const std::vector<unsigned char>& marks, const Tags* tags) {
    const int finishers = static_cast<int>(std::min<size_t>(runners.size(), kMaxResultsCapacity));
    const int timeCount = static_cast<int>(std::min<size_t>(times.size(), kMaxResultsCapacity));
    const int needed = std::max({finishers, timeCount, 1});
    if (!allocated() || capacity_ < needed) reserve(std::max(needed, capacity_));
    touching(1);
    // Nothing of the list before shows through a count raised later.
    std::fill(runners_.begin(), runners_.end(), 0);
    std::fill(times_.begin(), times_.end(), 0);
    std::fill(marks_.begin(), marks_.end(), 0);
    std::fill(runnerTags_.begin(), runnerTags_.end(), kNoTag);
    std::fill(timeTags_.begin(), timeTags_.end(), kNoTag);
    mayHoldNegatives_ = std::any_of(runners.begin(), runners.begin() + finishers, [](int v) { return v < 0; }) ||
                        std::any_of(times.begin(), times.begin() + timeCount, [](int v) { return v < 0; });
    std::copy(runners.begin(), runners.begin() + finishers, runners_.begin() + 1);
    std::copy(times.begin(), times.begin() + timeCount, times_.begin() + 1);
    for (int place = 1; place <= finishers; ++place) {
        const size_t i = static_cast<size_t>(place - 1);
        runnerTags_[i + 1] = tags && i < tags->runners.size() ? tags->runners[i] : writeTag_;
    }
    for (int place = 1; place <= timeCount; ++place) {
        const size_t i = static_cast<size_t>(place - 1);
        timeTags_[i + 1] = tags && i < tags->times.size() ? tags->times[i] : writeTag_;
    }
    runners_[0] = finishers;
    times_[0] = timeCount;
    const int places = std::min(static_cast<int>(marks.size()), std::max(finishers, timeCount));
    for (int place = 1; place <= places; ++place)
        marks_[static_cast<size_t>(place)] =
            static_cast<unsigned char>(holding(place, marks[static_cast<size_t>(place - 1)]));
    index_.forget();
    verify(1, capacity_);
}

// ---- One list ----

int PlaceList::appendRunner(int record) {
    const int finishers = this->finishers();
    if (!allocated() || finishers >= capacity_) return kResultsFull;
    touching(finishers + 1);
    writeAt(true, finishers + 1, record, false);
    runners_[0] = finishers + 1;
    index_.appended(finishers + 1, record);
    changed_ |= kFinishOrderChanged;
    verify(finishers + 1, finishers + 1);
    return kResultsOk;
}

int PlaceList::appendTime(int time) {
    const int times = timeCount();
    if (!allocated() || times >= capacity_) return kResultsFull;
    touching(times + 1);
    writeAt(false, times + 1, time, false);
    times_[0] = times + 1;
    changed_ |= kTimesChanged;
    verify(times + 1, times + 1);
    return kResultsOk;
}

PlaceList::Change PlaceList::shift(bool runners, int place, std::optional<int> value) {
    std::vector<int>& list = runners ? runners_ : times_;
    const int count = list.empty() ? 0 : list[0];
    if (place < 1 || place > count) return {kResultsOutOfRange};
    if (value && count >= capacity_) return {kResultsFull};
    // Every entry from the place on moves.
    if (const int together = partedAt(place, count, [](int) { return true; })) return refusedAt(together);
    touching(place);
    const int last = value ? count + 1 : count;
    if (value) putInHalf(runners, place, *value);
    else takeOutHalf(runners, place);
    // A runner's bib-line mark goes with him, a 0's waiting mark with it: they shift as the list did.
    const unsigned carried = runners ? kPlaceBibLine : kPlaceTimeWaits;
    std::vector<unsigned char> moving;
    for (int i = place; i <= count; ++i) moving.push_back(marks_[static_cast<size_t>(i)] & carried);
    if (value) moving.insert(moving.begin(), 0);
    else moving.erase(moving.begin());
    moving.resize(static_cast<size_t>(last - place + 1), 0);
    for (int i = place; i <= last; ++i)
        marks_[static_cast<size_t>(i)] = static_cast<unsigned char>((marks_[static_cast<size_t>(i)] & ~carried) |
                                                                    moving[static_cast<size_t>(i - place)]);
    if (runners) {
        index_.forget();
        changed_ |= kFinishOrderChanged;
    } else {
        changed_ |= kTimesChanged;
    }
    changed_ |= kPlacesChanged;
    settle(place, last);
    verify(place, last);
    return {};
}

PlaceList::Change PlaceList::setRunner(int place, int record) {
    if (place < 1 || place > capacity_) return {kResultsOutOfRange};
    const size_t p = static_cast<size_t>(place);
    if (place <= finishers() && runners_[p] != record)
        if (const int together = partedAt(place, place, [](int) { return true; })) return refusedAt(together);
    touching(place);
    // A corrected runner keeps his half's tag.
    writeAt(true, place, record, place <= finishers());
    index_.forget();
    changed_ |= kFinishOrderChanged;
    verify(place, place);
    return {};
}

PlaceList::Change PlaceList::retime(int first, std::span<const int> values) {
    const int n = static_cast<int>(values.size());
    if (n == 0) return {};
    const int times = timeCount();
    if (!allocated() || first < 1 || first > capacity_ - n + 1) return {first < 1 ? kResultsOutOfRange : kResultsFull};
    touching(std::min(first, times + 1));
    fillPassed(times + 1, first - 1);
    // A time changed where it stands keeps its tag; one given to a place that had none takes
    // the write tag.
    for (int i = 0; i < n; ++i) {
        const int place = first + i;
        writeAt(false, place, values[static_cast<size_t>(i)], place <= times && times_[static_cast<size_t>(place)] != 0);
    }
    times_[0] = std::max(times, first + n - 1);
    changed_ |= kTimesChanged;
    // The runners between the times and these wait for theirs: the read went past them.
    passedWhileWaiting(times + 1, first - 1);
    settle(std::min(first, times + 1), first + n - 1);
    verify(std::min(first, times + 1), first + n - 1);
    return {};
}

PlaceList::Change PlaceList::reorderRunners(int first, const std::vector<int>& order) {
    if (!isReordering(first, order, finishers())) return {kResultsOutOfRange};
    if (const int together = partedBy(first, order)) return refusedAt(together);
    touching(first);
    permute(runners_, runnerTags_, kPlaceBibLine, first, order);
    index_.forget();
    changed_ |= kFinishOrderChanged;
    verify(first, first + static_cast<int>(order.size()) - 1);
    return {};
}

PlaceList::Change PlaceList::reorderTimes(int first, const std::vector<int>& order) {
    if (!isReordering(first, order, timeCount())) return {kResultsOutOfRange};
    if (const int together = partedBy(first, order)) return refusedAt(together);
    touching(first);
    // A 0's waiting mark goes with it.
    permute(times_, timeTags_, kPlaceTimeWaits, first, order);
    const int last = first + static_cast<int>(order.size()) - 1;
    changed_ |= kTimesChanged | kPlacesChanged;
    settle(first, last);
    verify(first, last);
    return {};
}

int PlaceList::partedBy(int first, const std::vector<int>& order) const {
    const int n = static_cast<int>(order.size());
    return partedAt(first, first + n - 1,
                    [&](int place) { return order[static_cast<size_t>(place - first)] != place; });
}

void PlaceList::permute(std::vector<int>& half, std::vector<PlaceTag>& tags, unsigned mark, int first,
                        const std::vector<int>& order) {
    const size_t n = order.size();
    std::vector<int> values(n);
    std::vector<PlaceTag> moved(n);
    std::vector<unsigned> marks(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t from = static_cast<size_t>(order[i]);
        values[i] = half[from];
        moved[i] = tags[from];
        marks[i] = marks_[from] & mark;
    }
    for (size_t i = 0; i < n; ++i) {
        const int place = first + static_cast<int>(i);
        half[static_cast<size_t>(place)] = values[i];
        tags[static_cast<size_t>(place)] = moved[i];
        putMarks(place, (marksAt(place) & ~mark) | marks[i]);
    }
}

void PlaceList::cutRunners(int n) {
    const int count = finishers(), times = timeCount();
    if (!allocated() || n < 0 || n > capacity_) return;
    touching(std::min(n, count) + 1);
    // A cut past a together place takes its time with it.
    if (n < count && n < times && togetherFrom(n + 1) > 0) {
        std::fill(times_.begin() + n + 1, times_.begin() + times + 1, 0);
        times_[0] = n;
        changed_ |= kTimesChanged;
    }
    runners_[0] = n;
    index_.forget();
    changed_ |= kFinishOrderChanged;
    settle(std::min(n, count) + 1, std::max({n, count, times}));
    verify(std::min(n, count) + 1, std::max({n, count, times}));
}

void PlaceList::cutTimes(int n) {
    const int count = timeCount(), finishers = this->finishers();
    if (!allocated() || n < 0 || n > capacity_) return;
    touching(std::min(n, count) + 1);
    // A cut past a together place takes its runner with it.
    if (n < count && n < finishers && togetherFrom(n + 1) > 0) {
        runners_[0] = n;
        index_.forget();
        changed_ |= kFinishOrderChanged;
    }
    times_[0] = n;
    changed_ |= kTimesChanged;
    settle(std::min(n, count) + 1, std::max({n, count, finishers}));
    verify(std::min(n, count) + 1, std::max({n, count, finishers}));
}
