#include "support/places_model.h"

#include <algorithm>

namespace qvtest {

int PlacesModel::finishers() const {
    return static_cast<int>(std::count_if(places_.begin(), places_.end(), [](const Place& p) { return p.runner; }));
}

int PlacesModel::times() const {
    return static_cast<int>(std::count_if(places_.begin(), places_.end(), [](const Place& p) { return p.time; }));
}

std::vector<int> PlacesModel::runnerList() const {
    std::vector<int> out;
    for (const Place& p : places_)
        if (p.runner) out.push_back(*p.runner);
    return out;
}

std::vector<int> PlacesModel::timeList() const {
    std::vector<int> out;
    for (const Place& p : places_)
        if (p.time) out.push_back(*p.time);
    return out;
}

bool PlacesModel::timed(int place) const {
    if (place < 1 || place > static_cast<int>(places_.size())) return false;
    const Place& p = at(place);
    return p.time && (*p.time != 0 || (start_ && !p.zeroWaits));
}

void PlacesModel::passedBefore(int place) {
    for (int i = 1; i < place; ++i) {
        Place& p = at(i);
        if (p.time) continue;
        p.time = 0;
        p.zeroWaits = start_ && p.runner;
    }
}

bool PlacesModel::waits(int place) const {
    if (place < 1 || place > static_cast<int>(places_.size())) return false;
    return at(place).runner && !timed(place);
}

void PlacesModel::settle() {
    for (int place = 1; place <= static_cast<int>(places_.size()); ++place) {
        Place& p = at(place);
        if (!p.runner) p.bibLine = false;
        if (!start_ || !p.runner || !p.time || *p.time != 0) p.zeroWaits = false;
        if (!p.runner || !timed(place)) p.together = p.timeOwed = false;
    }
}

std::vector<unsigned> PlacesModel::marks() const {
    std::vector<unsigned> out;
    for (const Place& p : places_)
        out.push_back((p.together ? 1u : 0u) | (p.bibLine ? 2u : 0u) | (p.timeOwed ? 4u : 0u) |
                      (p.zeroWaits ? 8u : 0u));
    return out;
}

void PlacesModel::load(const std::vector<int>& runners, const std::vector<int>& times,
                       const std::vector<unsigned>& marks) {
    places_.assign(std::max(runners.size(), times.size()), Place{});
    for (size_t i = 0; i < places_.size(); ++i) {
        Place& p = places_[i];
        if (i < runners.size()) p.runner = runners[i];
        if (i < times.size()) p.time = times[i];
        const unsigned m = i < marks.size() ? marks[i] : 0;
        p.together = m & 1;
        p.bibLine = m & 2;
        p.timeOwed = m & 4;
        p.zeroWaits = m & 8;
    }
    settle();
}

void PlacesModel::loadOneList(bool runners, const std::vector<int>& list, const PlacesModel& written) {
    const std::vector<int> fins = runners ? list : runnerList(), times = runners ? timeList() : list;
    std::vector<unsigned> kept = marks();
    if (written.runnerList() == fins && written.timeList() == times) {
        kept = written.marks();
    } else {
        // A place keeps its marks where the list read back holds what it held.
        kept.resize(std::max(fins.size(), times.size()), 0);
        for (size_t i = 0; i < kept.size(); ++i) {
            const std::optional<int> now = i < list.size() ? std::optional<int>(list[i]) : std::nullopt;
            const std::optional<int> was =
                i < places_.size() ? (runners ? places_[i].runner : places_[i].time) : std::nullopt;
            if (now != was) kept[i] = 0;
        }
    }
    load(fins, times, kept);
}

int PlacesModel::togetherFrom(int from) const {
    for (int place = std::max(from, 1); place <= static_cast<int>(places_.size()); ++place)
        if (at(place).together) return place;
    return 0;
}

int PlacesModel::placeOf(int runner) const {
    for (int place = static_cast<int>(places_.size()); place >= 1; --place)
        if (at(place).runner == runner) return place;
    return 0;
}

std::string PlacesModel::describe() const {
    std::string out;
    for (size_t i = 0; i < places_.size(); ++i) {
        const Place& p = places_[i];
        out += std::to_string(i + 1) + ": " + (p.runner ? std::to_string(*p.runner) : "-") + " " +
               (p.time ? std::to_string(*p.time) : "-") + (p.together ? " T" : "") + (p.bibLine ? " B" : "") +
               (p.timeOwed ? " O" : "") + (p.zeroWaits ? " W" : "") + "\n";
    }
    return out;
}

void PlacesModel::trim() {
    while (!places_.empty() && !places_.back().runner && !places_.back().time) places_.pop_back();
}

PlacesModel::Place& PlacesModel::reach(int place) {
    if (static_cast<int>(places_.size()) < place) places_.resize(static_cast<size_t>(place));
    return at(place);
}

// ---- Reads ----

PlacesModel::Outcome PlacesModel::chipRead(int runner, int time) {
    if (const int own = placeOf(runner); own > 0) {
        Place& p = at(own);
        if (waits(own)) {
            // The places between the times and his wait with no time.
            passedBefore(own);
            p.time = time;
            p.together = true;
            p.timeOwed = p.bibLine;
            settle();
            return Outcome::Done;
        }
        // A start event keeps the latest read, any other the earliest.
        if (start_ ? *p.time < time : *p.time > time) {
            p.time = time;
            p.together = true;
        }
        settle();
        return Outcome::Duplicate;
    }
    // After every runner, waiting or not; the times that wait for runners move down one.
    const int place = finishers() + 1;
    passedBefore(place);
    Place fresh;
    fresh.runner = runner;
    fresh.time = time;
    fresh.together = true;
    places_.insert(places_.begin() + (place - 1), fresh);
    settle();
    return Outcome::Done;
}

void PlacesModel::bibLine(int runner) { appendRunner(runner, true); }

PlacesModel::Outcome PlacesModel::pushButton(int time) {
    for (int place = 1; place <= finishers(); ++place) {
        Place& p = at(place);
        if (p.timeOwed) {
            p.timeOwed = false;
            return Outcome::Unused;
        }
        if (!waits(place)) continue;
        passedBefore(place);
        p.time = time;
        settle();
        return Outcome::Done;
    }
    appendTime(time);
    settle();
    return Outcome::Done;
}

// ---- One list ----

void PlacesModel::appendRunner(int runner, bool typed) {
    Place& p = reach(finishers() + 1);
    p.runner = runner;
    p.bibLine = p.bibLine || typed;
}

void PlacesModel::appendTime(int time) {
    reach(times() + 1).time = time;
    settle();
}

PlacesModel::Outcome PlacesModel::insertRunner(int place, int runner, bool typed) {
    const int f = finishers();
    if (place > f) {
        appendRunner(runner, typed);
        return Outcome::Done;
    }
    if (togetherFrom(place) > 0) {
        insertPlace(place, runner, 0, false, typed, false, true);
        return Outcome::WholePlace;
    }
    // Each later runner (with his bib-line mark) to the next place.
    Place& last = reach(f + 1);
    last.runner = at(f).runner;
    last.bibLine = at(f).bibLine;
    for (int i = f; i > place; --i) {
        at(i).runner = at(i - 1).runner;
        at(i).bibLine = at(i - 1).bibLine;
    }
    at(place).runner = runner;
    at(place).bibLine = typed;
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::deleteRunner(int place) {
    const int f = finishers();
    if (place < 1 || place > f) return Outcome::Refused;
    if (waits(place) && at(place).time) {
        deletePlace(place);
        return Outcome::WholePlace;
    }
    if (togetherFrom(place) > 0) return Outcome::Refused;
    for (int i = place; i < f; ++i) {
        at(i).runner = at(i + 1).runner;
        at(i).bibLine = at(i + 1).bibLine;
    }
    at(f).runner.reset();
    at(f).bibLine = false;
    trim();
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::insertTime(int place, int time) {
    const int t = times();
    if (place > t) {
        appendTime(time);
        return Outcome::Done;
    }
    if (togetherFrom(place) > 0) return Outcome::Refused;
    // Each later time (with a 0's waiting mark) to the next place.
    const Place last = at(t);
    reach(t + 1).time = last.time;
    at(t + 1).zeroWaits = last.zeroWaits;
    for (int i = t; i > place; --i) {
        at(i).time = at(i - 1).time;
        at(i).zeroWaits = at(i - 1).zeroWaits;
    }
    at(place).time = time;
    at(place).zeroWaits = false;
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::deleteTime(int place) {
    const int t = times();
    if (place < 1 || place > t) return Outcome::Refused;
    if (togetherFrom(place) > 0) return Outcome::Refused;
    for (int i = place; i < t; ++i) {
        at(i).time = at(i + 1).time;
        at(i).zeroWaits = at(i + 1).zeroWaits;
    }
    at(t).time.reset();
    at(t).zeroWaits = false;
    trim();
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::setRunner(int place, int runner, bool typed) {
    Place& p = at(place);
    if (p.together && p.runner != runner) return Outcome::Refused;
    p.runner = runner;
    p.bibLine = p.bibLine || typed;
    return Outcome::Done;
}

void PlacesModel::setTime(int place, int time) {
    Place& p = at(place);
    if (time != 0) p.zeroWaits = false;
    p.time = time;
    if (!timed(place)) p.together = p.timeOwed = false;
}

void PlacesModel::cutRunners(int n) {
    if (n >= finishers()) return;
    if (togetherFrom(n + 1) > 0) cutTimes(std::min(n, times()));
    for (int place = n + 1; place <= static_cast<int>(places_.size()); ++place) {
        at(place).runner.reset();
        at(place).bibLine = at(place).together = at(place).timeOwed = false;
    }
    trim();
    settle();
}

void PlacesModel::cutTimes(int n) {
    if (n >= times()) return;
    const bool whole = togetherFrom(n + 1) > 0;
    for (int place = n + 1; place <= static_cast<int>(places_.size()); ++place) {
        at(place).time.reset();
        at(place).together = at(place).timeOwed = false;
        if (whole) {
            at(place).runner.reset();
            at(place).bibLine = false;
        }
    }
    trim();
    settle();
}

// ---- Whole places ----

PlacesModel::Outcome PlacesModel::insertPlace(int place, int runner, int time, bool together, bool bibLine,
                                              bool timeOwed, bool zeroWaits) {
    if (place < 1 || place > finishers() + 1) return Outcome::Refused;
    Place fresh;
    fresh.runner = runner;
    const int t = times();
    fresh.zeroWaits = zeroWaits && start_ && place <= t && time == 0;
    // Together, and owed its push-button time, only with a time.
    const bool timedPlace = (place <= t || time != 0) && (time != 0 || (start_ && !fresh.zeroWaits));
    fresh.together = together && timedPlace;
    fresh.bibLine = bibLine;
    fresh.timeOwed = timeOwed && timedPlace;
    if (place <= t) {
        fresh.time = time;
    } else if (time != 0) {
        passedBefore(std::min(place, static_cast<int>(places_.size()) + 1));
        fresh.time = time;
    }
    // A place inserted past the times moves only runners: the places after it have none.
    places_.insert(places_.begin() + std::min(place - 1, static_cast<int>(places_.size())), fresh);
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::setPlace(int place, int runner, int time, bool together) {
    if (place < 1 || place > finishers()) return Outcome::Refused;
    Place& p = at(place);
    p.runner = runner;
    if (p.time || time != 0) {
        passedBefore(place);
        p.time = time;
    }
    p.zeroWaits = false;
    p.together = together && timed(place);
    p.timeOwed = p.timeOwed && timed(place);
    return Outcome::Done;
}

void PlacesModel::deletePlace(int place) {
    if (place < 1 || place > static_cast<int>(places_.size())) return;
    places_.erase(places_.begin() + (place - 1));
    trim();
}

PlacesModel::Outcome PlacesModel::swapPlaces(int a, int b, int halves) {
    Place& pa = at(a);
    Place& pb = at(b);
    if (halves == 3) {
        std::swap(pa, pb);
        return Outcome::Done;
    }
    if (pa.together || pb.together) return Outcome::Refused;
    if (halves & 1) {
        std::swap(pa.runner, pb.runner);
        std::swap(pa.bibLine, pb.bibLine);
    }
    if (halves & 2) {
        std::swap(pa.time, pb.time);
        std::swap(pa.zeroWaits, pb.zeroWaits);
    }
    settle();
    return Outcome::Done;
}

bool PlacesModel::sortByTime() {
    if (finishers() != times() || places_.empty()) return false;
    const bool start = start_;
    std::stable_sort(places_.begin(), places_.end(), [start](const Place& a, const Place& b) {
        const bool aTimed = *a.time != 0 || (start && !a.zeroWaits);
        const bool bTimed = *b.time != 0 || (start && !b.zeroWaits);
        if (aTimed != bTimed) return aTimed;
        return *a.time < *b.time;
    });
    return true;
}

}  // namespace qvtest
