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

bool PlacesModel::waits(int place) const {
    if (place < 1 || place > static_cast<int>(places_.size())) return false;
    const Place& p = at(place);
    return p.runner && (!p.time || *p.time == 0);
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
               (p.timeOwed ? " O" : "") + "\n";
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
            for (int i = 1; i < own; ++i)
                if (!at(i).time) at(i).time = 0;
            p.time = time;
            p.together = true;
            p.timeOwed = p.bibLine;
            return Outcome::Done;
        }
        if (*p.time > time) {
            p.time = time;
            p.together = true;
        }
        return Outcome::Duplicate;
    }
    // After every runner, waiting or not; the times that wait for runners move down one.
    const int place = finishers() + 1;
    for (int i = 1; i < place; ++i)
        if (!at(i).time) at(i).time = 0;
    Place fresh;
    fresh.runner = runner;
    fresh.time = time;
    fresh.together = true;
    places_.insert(places_.begin() + (place - 1), fresh);
    return Outcome::Done;
}

void PlacesModel::bibLine(int runner) {
    appendRunner(runner);
    at(finishers()).bibLine = true;
}

PlacesModel::Outcome PlacesModel::pushButton(int time) {
    for (int place = 1; place <= finishers(); ++place) {
        Place& p = at(place);
        if (p.timeOwed) {
            p.timeOwed = false;
            return Outcome::Unused;
        }
        if (!waits(place)) continue;
        for (int i = 1; i < place; ++i)
            if (!at(i).time) at(i).time = 0;
        p.time = time;
        return Outcome::Done;
    }
    appendTime(time);
    return Outcome::Done;
}

// ---- One list ----

void PlacesModel::appendRunner(int runner) { reach(finishers() + 1).runner = runner; }

void PlacesModel::appendTime(int time) { reach(times() + 1).time = time; }

PlacesModel::Outcome PlacesModel::insertRunner(int place, int runner) {
    const int f = finishers();
    if (place > f) {
        appendRunner(runner);
        return Outcome::Done;
    }
    if (togetherFrom(place) > 0) {
        insertPlace(place, runner, 0, false);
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
    at(place).bibLine = false;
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
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::insertTime(int place, int time) {
    const int t = times();
    if (place > t) {
        appendTime(time);
        return Outcome::Done;
    }
    if (togetherFrom(place) > 0) return Outcome::Refused;
    const std::optional<int> last = at(t).time;
    reach(t + 1).time = last;
    for (int i = t; i > place; --i) at(i).time = at(i - 1).time;
    at(place).time = time;
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::deleteTime(int place) {
    const int t = times();
    if (place < 1 || place > t) return Outcome::Refused;
    if (togetherFrom(place) > 0) return Outcome::Refused;
    for (int i = place; i < t; ++i) at(i).time = at(i + 1).time;
    at(t).time.reset();
    trim();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::setRunner(int place, int runner) {
    Place& p = at(place);
    if (p.together && p.runner != runner) return Outcome::Refused;
    if (p.runner != runner) p.bibLine = p.timeOwed = false;
    p.runner = runner;
    return Outcome::Done;
}

void PlacesModel::setTime(int place, int time) {
    Place& p = at(place);
    p.time = time;
    if (time == 0) p.together = p.timeOwed = false;
}

void PlacesModel::cutRunners(int n) {
    if (n >= finishers()) return;
    if (togetherFrom(n + 1) > 0) cutTimes(std::min(n, times()));
    for (int place = n + 1; place <= static_cast<int>(places_.size()); ++place) {
        at(place).runner.reset();
        at(place).bibLine = at(place).together = at(place).timeOwed = false;
    }
    trim();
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
}

// ---- Whole places ----

PlacesModel::Outcome PlacesModel::insertPlace(int place, int runner, int time, bool together, bool bibLine,
                                              bool timeOwed) {
    if (place < 1 || place > finishers() + 1) return Outcome::Refused;
    Place fresh;
    fresh.runner = runner;
    fresh.together = together && time != 0;
    fresh.bibLine = bibLine;
    fresh.timeOwed = timeOwed && time != 0;
    const int t = times();
    if (place <= t) {
        fresh.time = time;
    } else if (time != 0) {
        for (int i = 1; i < place && i <= static_cast<int>(places_.size()); ++i)
            if (!at(i).time) at(i).time = 0;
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
        for (int i = 1; i < place; ++i)
            if (!at(i).time) at(i).time = 0;
        p.time = time;
    }
    p.together = together && time != 0;
    p.bibLine = p.timeOwed = false;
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
    if (halves & 2) std::swap(pa.time, pb.time);
    return Outcome::Done;
}

bool PlacesModel::sortByTime() {
    if (finishers() != times() || places_.empty()) return false;
    std::stable_sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
        if ((*a.time == 0) != (*b.time == 0)) return *b.time == 0;
        return *a.time < *b.time;
    });
    return true;
}

}  // namespace qvtest
