#include "support/places_model.h"

#include <algorithm>
#include <cstdlib>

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

std::optional<int> PlacesModel::runnerAt(int place) const {
    return place >= 1 && place <= static_cast<int>(places_.size()) ? at(place).runner : std::nullopt;
}

std::optional<int> PlacesModel::timeAt(int place) const {
    return place >= 1 && place <= static_cast<int>(places_.size()) ? at(place).time : std::nullopt;
}

int PlacesModel::firstWaiting() const {
    for (int place = 1, f = finishers(); place <= f; ++place)
        if (waits(place)) return place;
    return times() + 1;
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
        // A place keeps its marks where the list read back holds what it held, and takes the
        // files' where it is the files' place as they hold it.
        kept.resize(std::max(fins.size(), times.size()), 0);
        const std::vector<Place>& filed = written.places();
        const std::vector<unsigned> filedMarks = written.marks();
        for (size_t i = 0; i < kept.size(); ++i) {
            const std::optional<int> now = i < list.size() ? std::optional<int>(list[i]) : std::nullopt;
            const std::optional<int> was =
                i < places_.size() ? (runners ? places_[i].runner : places_[i].time) : std::nullopt;
            if (now == was) continue;
            const bool asFiled = i < filed.size() && i < fins.size() && i < times.size() && filed[i].runner == fins[i] &&
                                 filed[i].time == times[i];
            kept[i] = asFiled ? filedMarks[i] : 0;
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
    for (int place = 1, f = finishers(); place <= f; ++place) {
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

PlacesModel::Outcome PlacesModel::putBack(int halves, const Place& deleted, const Place& before, const Place& after,
                                          int place) {
    const bool runners = halves & 1, times = halves & 2;
    const int last = runners && times ? static_cast<int>(places_.size()) : runners ? finishers() : this->times();
    const auto none = [&](const Place& seen) { return !(runners && seen.runner) && !(times && seen.time); };
    const auto holds = [&](int p, const Place& seen) {
        if (p < 1 || p > last) return false;
        if (runners && seen.runner && (p > finishers() || at(p).runner != seen.runner)) return false;
        const bool timedSeen = seen.time && (*seen.time != 0 || start_);
        return !(times && timedSeen && (p > this->times() || at(p).time != seen.time));
    };
    int to = 0;
    for (int q = 1; q <= last + 1; ++q) {
        const bool between = (none(before) ? q == 1 : holds(q - 1, before)) && (none(after) || holds(q, after));
        if (between && (to == 0 || std::abs(q - place) < std::abs(to - place))) to = q;
    }
    if (to == 0) return Outcome::Moved;
    if (runners && times)
        return insertPlace(to, *deleted.runner, deleted.time.value_or(0), deleted.together, deleted.bibLine,
                           deleted.timeOwed, deleted.zeroWaits);
    if (to <= last && togetherFrom(to) > 0) {
        const int together = togetherFrom(to);
        // A time alone goes where a runner before the together place waits for his: the
        // times between move down one into his place.
        int waiting = 0;
        for (int p = to; !runners && p < together && waiting == 0; ++p)
            if (waits(p)) waiting = p;
        if (waiting == 0) {
            refused_ = together;
            return Outcome::Refused;
        }
        std::vector<int> order{waiting};
        for (int p = to; p < waiting; ++p) order.push_back(p);
        reorderTimes(to, order);
        setTime(to, *deleted.time);
        at(to).zeroWaits = false;
        settle();
        return Outcome::Done;
    }
    if (runners) return insertRunner(to, *deleted.runner);
    return insertTime(to, *deleted.time);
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

// ---- Block changes ----

template <typename Moves>
PlacesModel::Outcome PlacesModel::refuseWhere(int from, int to, Moves moves) {
    for (int place = std::max(from, 1); place <= std::min(to, static_cast<int>(places_.size())); ++place)
        if (at(place).together && moves(place)) {
            refused_ = place;
            return Outcome::Refused;
        }
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::reorderHalf(int first, const std::vector<int>& order, unsigned halves) {
    const int last = first + static_cast<int>(order.size()) - 1;
    auto moves = [&](int place) { return order[static_cast<size_t>(place - first)] != place; };
    if (refuseWhere(first, last, moves) == Outcome::Refused) return Outcome::Refused;
    std::vector<Place> was(places_.begin() + (first - 1), places_.begin() + last);
    // A runner's bib-line mark and a 0's waiting mark go with them.
    for (int place = first; place <= last; ++place) {
        const Place& from = was[static_cast<size_t>(order[static_cast<size_t>(place - first)] - first)];
        if (halves & 1) {
            at(place).runner = from.runner;
            at(place).bibLine = from.bibLine;
        } else {
            at(place).time = from.time;
            at(place).zeroWaits = from.zeroWaits;
        }
    }
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::reorderRunners(int first, const std::vector<int>& order) {
    return reorderHalf(first, order, 1);
}

PlacesModel::Outcome PlacesModel::reorderTimes(int first, const std::vector<int>& order) {
    return reorderHalf(first, order, 2);
}

void PlacesModel::reorderPlaces(int first, const std::vector<int>& order) {
    const int last = first + static_cast<int>(order.size()) - 1;
    std::vector<Place> was(places_.begin() + (first - 1), places_.begin() + last);
    for (int place = first; place <= last; ++place)
        at(place) = was[static_cast<size_t>(order[static_cast<size_t>(place - first)] - first)];
    int lastTimed = 0;
    for (int place = 1; place <= static_cast<int>(places_.size()); ++place)
        if (at(place).time) lastTimed = place;
    passedBefore(lastTimed);
    settle();
}

PlacesModel::Outcome PlacesModel::deleteRunners(int x, int b) {
    if (refuseWhere(x, finishers(), [](int) { return true; }) == Outcome::Refused) return Outcome::Refused;
    for (int i = x; i <= b; ++i) {
        const int f = finishers();
        for (int place = x; place < f; ++place) {
            at(place).runner = at(place + 1).runner;
            at(place).bibLine = at(place + 1).bibLine;
        }
        at(f).runner.reset();
        at(f).bibLine = false;
    }
    trim();
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::deleteTimes(int x, int b) {
    if (refuseWhere(x, times(), [](int) { return true; }) == Outcome::Refused) return Outcome::Refused;
    for (int i = x; i <= b; ++i) deleteTime(x);
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::insertTimes(int x, int n, int time) {
    if (refuseWhere(x + 1, times(), [](int) { return true; }) == Outcome::Refused) return Outcome::Refused;
    for (int i = 0; i < n; ++i) insertTime(x + 1, time);
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::insertRunners(int x, int n, int runner) {
    if (refuseWhere(x, finishers(), [](int) { return true; }) == Outcome::Refused) return Outcome::Refused;
    for (int i = 0; i < n; ++i) {
        const int f = finishers();
        reach(f + 1);
        for (int place = f + 1; place > x; --place) {
            at(place).runner = at(place - 1).runner;
            at(place).bibLine = at(place - 1).bibLine;
        }
        at(std::min(x, f + 1)).runner = runner;
        at(std::min(x, f + 1)).bibLine = false;
    }
    settle();
    return Outcome::Done;
}

PlacesModel::Outcome PlacesModel::block(Block kind, int lists, int x, int a, int b, int time, bool* follows) {
    const int f = finishers(), t = times(), size = static_cast<int>(places_.size());
    const bool runners = lists & 1, timesToo = lists & 2, whole = runners && timesToo;
    auto range = [](int first, int last) {
        std::vector<int> order;
        for (int p = first; p <= last; ++p) order.push_back(p);
        return order;
    };
    if (follows) *follows = false;
    switch (kind) {
    case Block::Reverse:
    case Block::Swap: {
        const int first = std::min(x, a), last = std::max(x, a);
        if (x == 0 || a == 0 || first < 1 || last > f || first == last) return Outcome::Done;
        std::vector<int> order = range(first, last);
        if (kind == Block::Reverse) std::reverse(order.begin(), order.end());
        else std::swap(order.front(), order.back());
        return reorderRunners(first, order);
    }
    case Block::Move: {
        if (x < 1 || a < x || b < 1 || (b >= x && b <= a)) return Outcome::Refused;
        const int last = std::max(a, b), first = std::min(x, b);
        std::vector<int> order = b > a ? range(a + 1, b) : range(x, a);
        const std::vector<int> rest = b > a ? range(x, a) : range(b, x - 1);
        order.insert(order.end(), rest.begin(), rest.end());
        if (whole && last <= f) {
            reorderPlaces(first, order);
            return Outcome::Done;
        }
        if (runners && !timesToo && last <= f) return reorderRunners(first, order);
        if (timesToo && last <= t) return reorderTimes(first, order);
        return Outcome::Done;
    }
    case Block::Delete: {
        const int last = a == 0 ? x : a;
        if (x < 1 || x > last) return Outcome::Done;
        if (whole && last <= size) {
            for (int p = x; p <= last; ++p) deletePlace(x);
            return Outcome::Done;
        }
        if (runners && !timesToo && last <= f) return deleteRunners(x, last);
        if (timesToo && !runners && last <= t) return deleteTimes(x, last);
        return Outcome::Done;
    }
    case Block::AddTimes:
    case Block::SetTimes: {
        const bool set = kind == Block::SetTimes;
        const int first = set ? std::clamp(a, 1, std::max(t, 1)) : a <= 0 ? 1 : a;
        const int last = set ? (b < 1 || b > t ? t : b) : (b == 0 || b > t ? t : b);
        for (int p = first; p <= last && t > 0; ++p) {
            const int was = *at(p).time;
            if (set) setTime(p, time);
            else if (was != 0) setTime(p, was + time);
        }
        return Outcome::Done;
    }
    case Block::ExchangeDown:
    case Block::ExchangeUp: {
        const bool down = kind == Block::ExchangeDown;
        const int first = down ? x + 1 : x, second = first + 1;
        const bool bothRun = second <= f, bothTimed = second <= t;
        if (down ? (runners && !bothRun) || (!runners && !bothTimed) : first == 0 || !bothRun) return Outcome::Done;
        if (follows) *follows = true;
        const std::vector<int> order{second, first};
        if (!timesToo) return reorderRunners(first, order);
        if (!runners) return bothTimed ? reorderTimes(first, order) : Outcome::Done;
        if (bothTimed || at(first).together) {
            reorderPlaces(first, order);
            return Outcome::Done;
        }
        if (follows) *follows = !down;
        return reorderRunners(first, order);
    }
    case Block::InsertTimes:
    case Block::InsertRunners:
        if (x < 1 || b < 1) return Outcome::Done;
        return kind == Block::InsertTimes ? insertTimes(x, b, time) : insertRunners(x, b, 0);
    }
    return Outcome::Done;
}

// ---- Lines typed in the results editor ----

PlacesModel::Outcome PlacesModel::typed(const Typed& line, int* where) {
    const int f = finishers(), t = times();
    int place = line.place;
    bool replace = line.cell;
    const auto answer = [&](Outcome outcome, int at) {
        if (where) *where = at;
        return outcome;
    };
    if (line.end) {
        if (line.runner && line.time) place = std::min(f, t) + 1;
        else if (line.runner) place = f + 1;
        else {
            place = firstWaiting();
            replace = place <= f;
        }
    } else {
        if (runnerAt(place) != line.seenRunner || timeAt(place).value_or(0) != line.seenTime.value_or(0))
            return answer(Outcome::Moved, place);
        // A runner waiting here for a time takes the typed time.
        if (line.time && !line.runner && waits(place)) replace = true;
        if ((line.runner && place > f + 1) || (line.time && place > t + 1)) return answer(Outcome::Moved, place);
    }
    if (line.runner && *line.runner > 0)
        if (const int earlier = placeOf(*line.runner); earlier > 0 && !(replace && earlier == place))
            return answer(Outcome::Duplicate, earlier);
    Outcome outcome = Outcome::Done;
    if (line.runner && line.time) {
        if (replace && place <= f) {
            outcome = setPlace(place, *line.runner, *line.time, true);
        } else if (replace) {
            // The runner for the time-only place past the runners.
            appendRunner(*line.runner);
            passedBefore(place);
            setTime(place, *line.time);
            at(place).together = true;
        } else {
            outcome = insertPlace(place, *line.runner, *line.time, true);
        }
    } else if (line.runner) {
        if (place > f) appendRunner(*line.runner, true);
        else if (replace) outcome = setRunner(place, *line.runner, true);
        else outcome = insertRunner(place, *line.runner, true);
    } else if (replace && (place <= t || waits(place))) {
        passedBefore(place);
        setTime(place, *line.time);
    } else if (place > t) {
        appendTime(*line.time);
    } else {
        outcome = insertTime(place, *line.time);
    }
    settle();
    return answer(outcome, place);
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
