#include "racedb/reload_places.h"

#include "racedb/place_tags.h"
#include "racedb/race_parts.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

using ReadKindOf = ResultsStore::ReadKind;

bool protectedHalf(PlaceTag tag) { return tagKind(tag) == TagKind::Read || tagKind(tag) == TagKind::Filed; }

// Whether a read gives a runner (a time) of its own.
bool givesRunner(const JournalledRead& read) {
    return !read.check && read.kind != static_cast<int>(ReadKindOf::TimeOnly);
}
bool givesTime(const JournalledRead& read) { return read.check || read.kind != static_cast<int>(ReadKindOf::RunnerOnly); }
bool givesBoth(const JournalledRead& read) { return givesRunner(read) && givesTime(read) && !read.check; }

// The halves of the event's places as they are: where each half of the files and each read's
// runner and time stand.
struct LiveHalves {
    explicit LiveHalves(const PlaceList& places) : list(places) {
        for (int place = 1; place <= list.size(); ++place) {
            note(runners, list.runnerTag(place), place);
            note(times, list.timeTag(place), place);
            typed += tagKind(list.runnerTag(place)) == TagKind::Typed || tagKind(list.timeTag(place)) == TagKind::Typed;
        }
    }
    int runnerOf(PlaceTag tag) const { return runners.find(tag); }
    int timeOf(PlaceTag tag) const { return times.find(tag); }
    // The tag of the runner (the time) that stands with the half at this place, kNoTag for
    // none (no runner there, or no time yet).
    PlaceTag runnerWith(int place) const {
        return place <= list.finishers() && list.runnerAt(place) >= 0 ? list.runnerTag(place) : kNoTag;
    }
    PlaceTag timeWith(int place) const { return list.hasTime(place) ? list.timeTag(place) : kNoTag; }
    // The places of one list's halves: the files' by their place in the file, the reads' by
    // serial.
    struct Index {
        std::vector<int> filed;
        std::unordered_map<uint32_t, int> read;
        int find(PlaceTag tag) const {
            if (tagKind(tag) == TagKind::Filed) return tagValue(tag) < filed.size() ? filed[tagValue(tag)] : 0;
            if (tagKind(tag) != TagKind::Read) return 0;
            auto found = read.find(tagValue(tag));
            return found == read.end() ? 0 : found->second;
        }
    };
    static void note(Index& index, PlaceTag tag, int place) {
        if (tagKind(tag) == TagKind::Filed) {
            if (index.filed.size() <= tagValue(tag)) index.filed.resize(tagValue(tag) + 1, 0);
            index.filed[tagValue(tag)] = place;
        } else if (tagKind(tag) == TagKind::Read) {
            index.read[tagValue(tag)] = place;
        }
    }
    const PlaceList& list;
    Index runners, times;
    int typed = 0;  // places holding a half the timer typed
};

// Where a tag stands in one half of a list, 0 when it is not there.
int placeOfTag(const PlaceList& list, bool runners, PlaceTag tag) {
    const int last = runners ? list.finishers() : list.timeCount();
    for (int place = 1; place <= last; ++place)
        if ((runners ? list.runnerTag(place) : list.timeTag(place)) == tag) return place;
    return 0;
}

// ---- Both lists ----

class BothLists {
public:
    BothLists(EventResults& event, const ResultsInFiles& files, const ReadsSinceWritten& since,
              const std::vector<JournalledRead>& reads)
        : event_(event), live_(localEvent(event).placeList()), since_(since), reads_(reads) {
        copy_ = event.deriveEvent(nullptr, false, false);
        scratch_ = copy_ ? &localEvent(*copy_) : nullptr;
        if (!scratch_) return;
        auto lock = scratch_->hold();
        PlaceList& places = scratch_->placeList();
        places.setWriteTag(kNoTag);
        places.setAll(files.fins.value_or(std::vector<int>()), files.times.value_or(std::vector<int>()), files.marks);
        places.tagFiled(true, true);
    }

    std::optional<ReloadedPlaces> reload() {
        if (!scratch_) return std::nullopt;
        ReloadedPlaces out;
        out.reads.typedGone = live_.typed;
        const long bothWritten = std::max(since_.finishOrder, since_.times);
        for (size_t i = 0; i < reads_.size() && i < since_.records.size(); ++i) {
            const JournalledRead& read = reads_[i];
            if (!read.read) continue;
            const PlaceTag tag = read.serial != 0 ? readTag(read.serial) : kNoTag;
            const int runnerAt = tag ? live_.runnerOf(tag) : 0, timeAt = tag ? live_.timeOf(tag) : 0;
            if (runnerAt == 0 && timeAt == 0) {
                // Its half in the newer file is there already; the other was taken out since.
                if (since_.at[i] < bothWritten) continue;
                // Taken out since, or one that made no place (a repeat, a push-button time used
                // up): stored again as its store puts it, with room for it.
                {
                    auto lock = scratch_->hold();
                    PlaceList& places = scratch_->placeList();
                    if (places.size() + 2 > places.capacity())
                        places.reserve(std::max(places.size() + 2, places.capacity() * 2));
                }
                const ReadsKept again = raceParts().storeReadsAgain(*scratch_, event_, {since_.records[i]});
                out.reads.kept += again.kept;
                out.reads.lost += again.lost;
                continue;
            }
            ++out.reads.kept;
            auto lock = scratch_->hold();
            PlaceList& places = scratch_->placeList();
            if (places.size() + 2 > places.capacity()) places.reserve(std::max(places.size() + 2, places.capacity() * 2));
            places.setWriteTag(tag);
            if (runnerAt != 0 && runnerAt == timeAt) {
                placeWhole(places, read.record, read.time, live_.list.marksAt(runnerAt));
                continue;
            }
            if (runnerAt != 0) placeHalf(places, true, read.record, live_.timeWith(runnerAt), runnerAt, out.reads);
            if (timeAt != 0) {
                // A time that waits in its own place (its typed runner went with a reload
                // before) goes on waiting there.
                const bool ownPlace = timeAt <= live_.list.finishers() && live_.list.runnerTag(timeAt) == kNoTag;
                if (ownPlace) timeOwnPlace(places, read.time, nullptr);
                else placeHalf(places, false, read.time, live_.runnerWith(timeAt), timeAt, out.reads);
            }
        }
        auto lock = scratch_->hold();
        PlaceList& places = scratch_->placeList();
        // A runner of the files who came alone keeps saying so, whatever places file was
        // written beside one list.
        for (int place = 1; place <= places.finishers(); ++place)
            if (const int was = live_.runnerOf(places.runnerTag(place));
                was && tagKind(places.runnerTag(place)) == TagKind::Filed)
                places.mark(place, live_.list.marksAt(was) & kPlaceBibLine);
        // A place whose runner and time came from one read since stays one.
        const LiveHalves given(places);
        for (int place = 1; place <= live_.list.size() && !out.reads.refused(); ++place) {
            const PlaceTag runner = live_.list.runnerTag(place), time = live_.list.timeTag(place);
            if (tagKind(runner) != TagKind::Read || runner != time || !(live_.list.marksAt(place) & kPlaceTogether))
                continue;
            const int r = given.runnerOf(runner), t = given.timeOf(time);
            if (r != t) out.reads.refusedAt = r != 0 ? r : t != 0 ? t : place;
        }
        if (out.reads.refused()) out.reads.refusal = ReloadRefusal::Parts;
        out.places = scratch_->writtenPlaces();
        out.tags = places.tags();
        return out;
    }

private:
    bool start() const { return event_.type == kEventStart; }

    // A read's runner and time as one new place, as its store puts it: after every runner,
    // before the times that wait for theirs.
    void placeWhole(PlaceList& places, int runner, int time, unsigned marks) {
        const int last = places.finishers();
        if (places.timeCount() > last) (void)places.insertTime(last + 1, time);
        else (void)places.retime(last + 1, time);
        (void)places.appendRunner(runner);
        places.mark(last + 1, marks & kPlaceFlagsKnown);
    }

    // A runner that waits alone for his time: a place of his own, before the times that wait
    // for theirs (after the runners a place that has none takes him).
    void runnerAlone(PlaceList& places, int runner, unsigned marks) {
        const int last = places.finishers();
        marks &= kPlaceBibLine;
        const bool noneNext = places.timeAt(last + 1) == 0 && (!start() || places.timeTag(last + 1) == kNoTag);
        if (places.timeCount() > last && !noneNext) {
            (void)places.insert(last + 1, runner, 0, marks | (start() ? kPlaceTimeWaits : 0));
        } else {
            (void)places.appendRunner(runner);
            places.mark(last + 1, marks);
        }
    }

    // A time that waits alone for its runner: past every runner, none of whom takes it.
    void timeAlone(PlaceList& places, int time) {
        if (places.timeCount() >= places.finishers()) (void)places.appendTime(time);
        else (void)places.retime(places.finishers() + 1, time);
    }

    // A time whose runner was typed and went: it waits in a place of its own, with the unknown
    // runner, for him to be typed again.
    void timeOwnPlace(PlaceList& places, int time, ReadsKept* reads) {
        (void)places.insert(places.finishers() + 1, 0, time, 0);
        if (reads) ++reads->timesWaiting;
    }

    // One half of a read, with the partner it has at its place among the places as they are.
    void placeHalf(PlaceList& places, bool runner, int value, PlaceTag partner, int livePlace, ReadsKept& reads) {
        const unsigned marks = live_.list.marksAt(livePlace);
        const TagKind kind = tagKind(partner);
        if (kind == TagKind::None) {
            if (runner) runnerAlone(places, value, marks);
            else timeAlone(places, value);
            return;
        }
        if (kind == TagKind::Filed || kind == TagKind::Read) {
            const int at = placeOfTag(places, !runner, partner);
            if (at == 0 && kind == TagKind::Read) {
                // Its partner comes later: it waits for it.
                if (runner) runnerAlone(places, value, marks);
                else timeAlone(places, value);
                return;
            }
            if (at != 0 && runner && at == places.finishers() + 1) {
                (void)places.appendRunner(value);
                places.mark(at, marks & kPlaceFlagsKnown);
                return;
            }
            if (at != 0 && !runner && at <= places.finishers() && !places.hasTime(at)) {
                (void)places.retime(at, value);
                places.mark(at, marks & kPlaceFlagsKnown);
                return;
            }
        }
        // Its partner was typed and went (or its place is taken): a place of its own.
        if (runner) runnerAlone(places, value, marks);
        else timeOwnPlace(places, value, &reads);
    }

    EventResults& event_;
    LiveHalves live_;
    const ReadsSinceWritten& since_;
    const std::vector<JournalledRead>& reads_;
    std::unique_ptr<EventResults> copy_;
    LocalEventResults* scratch_ = nullptr;
};

// ---- One list ----

class OneList {
public:
    OneList(EventResults& event, bool runners, const ResultsInFiles& files, const ReadsSinceWritten& since,
            const std::vector<JournalledRead>& reads)
        : event_(event), runners_(runners), live_(localEvent(event).placeList()), files_(files), since_(since),
          reads_(reads) {}

    ReloadedPlaces reload() {
        ReloadedPlaces out;
        const std::vector<int> file = (runners_ ? files_.fins : files_.times).value_or(std::vector<int>());
        if (!since_.journalled) return fromTheFileAlone(file);
        // The list's halves of the reads since its file was written, by serial.
        const long written = runners_ ? since_.finishOrder : since_.times;
        std::unordered_map<PlaceTag, const JournalledRead*> readsSince;
        std::vector<const JournalledRead*> takenOut;
        for (size_t i = 0; i < reads_.size() && i < since_.records.size(); ++i) {
            const JournalledRead& read = reads_[i];
            if (!read.read || read.serial == 0 || since_.at[i] < written) continue;
            const PlaceTag tag = readTag(read.serial);
            // Every read since that stands, or comes back, is kept.
            const bool stands = live_.runnerOf(tag) != 0 || live_.timeOf(tag) != 0;
            out.reads.kept += stands || readWasPlaced(read.serial);
            if (!(runners_ ? givesRunner(read) : givesTime(read))) continue;
            readsSince[tag] = &read;
            // Taken out since: nothing of it stands any more, though it made a place.
            if (live_.runnerOf(tag) == 0 && live_.timeOf(tag) == 0 && readWasPlaced(read.serial))
                takenOut.push_back(&read);
        }
        // The list as it stands, each half as its file or its read gave it; what the timer typed
        // since goes out of the list where that brings the halves after it back to the partners
        // the files and the reads gave them, and leaves its place empty elsewhere.
        const std::vector<bool> typedOut = typedThatGoOut();
        const int count = runners_ ? live_.list.finishers() : live_.list.timeCount();
        std::vector<int> values;
        std::vector<PlaceTag> tags;
        std::vector<size_t> emptied;  // the places left empty, counted from 1
        std::vector<bool> filedThere(file.size(), false);
        for (int place = 1; place <= count; ++place) {
            const PlaceTag tag = runners_ ? live_.list.runnerTag(place) : live_.list.timeTag(place);
            int value = runners_ ? live_.list.runnerAt(place) : live_.list.timeAt(place);
            switch (tagKind(tag)) {
            case TagKind::Filed:
                if (tagValue(tag) <= file.size()) {
                    value = file[tagValue(tag) - 1];
                    filedThere[tagValue(tag) - 1] = true;
                }
                break;
            case TagKind::Read:
                if (auto found = readsSince.find(tag); found != readsSince.end())
                    value = runners_ ? found->second->record : found->second->time;
                break;
            case TagKind::Typed:
                if (typedOut[static_cast<size_t>(place)]) continue;
                values.push_back(0);
                tags.push_back(kNoTag);
                emptied.push_back(values.size());
                continue;
            case TagKind::None: break;
            }
            values.push_back(value);
            tags.push_back(tag);
        }
        // A place emptied at the end holds no other half in place: it goes.
        while (!emptied.empty() && emptied.back() == values.size()) {
            values.pop_back();
            tags.pop_back();
            emptied.pop_back();
        }
        // The halves of the file taken out since go back among the others in the file's order
        // (a time of 0 is none, outside a start event).
        for (size_t k = 0; k < file.size(); ++k) {
            if (filedThere[k] || (!runners_ && file[k] == 0 && !start())) continue;
            size_t at = values.size();
            for (size_t i = 0; i < tags.size(); ++i)
                if (tagKind(tags[i]) == TagKind::Filed && tagValue(tags[i]) > k + 1) {
                    at = i;
                    break;
                }
            values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), file[k]);
            tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), filedTag(static_cast<int>(k) + 1));
        }
        // The reads' halves taken out since come after them.
        for (const JournalledRead* read : takenOut) {
            values.push_back(runners_ ? read->record : read->time);
            tags.push_back(readTag(read->serial));
            if (givesBoth(*read)) partedReads_.push_back(tags.back());
        }
        // The other list as it is.
        const WrittenPlaces now = localEvent(event_).writtenPlaces();
        const PlaceList::Tags liveTags = live_.list.tags();
        out.places.fins = runners_ ? values : now.fins;
        out.places.times = runners_ ? now.times : values;
        out.tags.runners = runners_ ? tags : liveTags.runners;
        out.tags.times = runners_ ? liveTags.times : tags;
        out.tags.runners.resize(out.places.fins.size(), kNoTag);
        out.tags.times.resize(out.places.times.size(), kNoTag);
        out.places.marks = marksOf(out);
        out.reads.typedGone = typedGone();
        judge(out);
        return out;
    }

private:
    bool start() const { return event_.type == kEventStart; }

    // Without a journal no read since the file was written is known: the list is its file's.
    ReloadedPlaces fromTheFileAlone(const std::vector<int>& file) {
        ReloadedPlaces out;
        std::vector<PlaceTag> tags(file.size());
        for (size_t i = 0; i < tags.size(); ++i) tags[i] = filedTag(static_cast<int>(i) + 1);
        const WrittenPlaces now = localEvent(event_).writtenPlaces();
        const PlaceList::Tags liveTags = live_.list.tags();
        out.places.fins = runners_ ? file : now.fins;
        out.places.times = runners_ ? now.times : file;
        out.tags.runners = runners_ ? tags : liveTags.runners;
        out.tags.times = runners_ ? liveTags.times : tags;
        out.tags.runners.resize(out.places.fins.size(), kNoTag);
        out.tags.times.resize(out.places.times.size(), kNoTag);
        // The places file's marks where it was written with exactly these lists, else each
        // place's own where it holds what it held, or the files' where it is their place.
        const std::vector<int> filedFins = files_.fins.value_or(std::vector<int>());
        const std::vector<int> filedTimes = files_.times.value_or(std::vector<int>());
        const bool asFiled = out.places.fins == filedFins && out.places.times == filedTimes && !files_.marks.empty();
        out.places.marks.assign(std::max(out.places.fins.size(), out.places.times.size()), 0);
        for (size_t i = 0; i < out.places.marks.size(); ++i) {
            const int place = static_cast<int>(i) + 1;
            const bool filedPlace = i < files_.marks.size() && i < out.places.fins.size() && i < out.places.times.size() &&
                                    i < filedFins.size() && i < filedTimes.size() &&
                                    out.places.fins[i] == filedFins[i] && out.places.times[i] == filedTimes[i];
            if (asFiled) out.places.marks[i] = i < files_.marks.size() ? files_.marks[i] : 0;
            else if (live_.list.at(place).holds(out.places.fins, out.places.times, i))
                out.places.marks[i] = static_cast<unsigned char>(live_.list.marksAt(place));
            else if (filedPlace) out.places.marks[i] = files_.marks[i];
        }
        out.reads.typedGone = typedGone();
        judge(out);
        return out;
    }

    // Which typed halves of the list (by place) go out of it: a half of the files or of one
    // read that stands past its partner in the other list (its file's place there, its read's
    // other half) shows as many typed halves before it were put in ahead of it; the latest of
    // them go.
    std::vector<bool> typedThatGoOut() const {
        const int count = runners_ ? live_.list.finishers() : live_.list.timeCount();
        std::vector<bool> out(static_cast<size_t>(count) + 1, false);
        std::vector<int> typed;  // places of the typed halves not yet going out
        int gone = 0;
        for (int place = 1; place <= count; ++place) {
            const PlaceTag tag = runners_ ? live_.list.runnerTag(place) : live_.list.timeTag(place);
            if (tagKind(tag) == TagKind::Typed) {
                typed.push_back(place);
                continue;
            }
            if (!protectedHalf(tag)) continue;
            // Its partner: the other list's half of the same file place, or of the same read.
            const int partner = runners_ ? live_.timeOf(tag) : live_.runnerOf(tag);
            if (partner == 0) continue;
            for (int due = place - partner - gone; due > 0 && !typed.empty(); --due, ++gone) {
                out[static_cast<size_t>(typed.back())] = true;
                typed.pop_back();
            }
        }
        return out;
    }

    int typedGone() const {
        int typed = 0;
        for (int place = 1; place <= live_.list.size(); ++place)
            typed += tagKind(runners_ ? live_.list.runnerTag(place) : live_.list.timeTag(place)) == TagKind::Typed;
        return typed;
    }

    // The marks of each place given: its own where it is the place it was, the files' where
    // both halves are the files' one place, one read's where both halves are one read's, and a
    // bib line's runner's own.
    std::vector<unsigned char> marksOf(const ReloadedPlaces& given) const {
        const size_t n = std::max(given.places.fins.size(), given.places.times.size());
        std::vector<unsigned char> marks(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const int place = static_cast<int>(i) + 1;
            const PlaceTag runner = i < given.tags.runners.size() ? given.tags.runners[i] : kNoTag;
            const PlaceTag time = i < given.tags.times.size() ? given.tags.times[i] : kNoTag;
            if (place <= live_.list.size() && live_.list.at(place).holds(given.places.fins, given.places.times, i)) {
                marks[i] = static_cast<unsigned char>(live_.list.marksAt(place));
            } else if (tagKind(runner) == TagKind::Filed && runner == time && tagValue(runner) <= files_.marks.size()) {
                marks[i] = files_.marks[tagValue(runner) - 1];
            } else if (tagKind(runner) == TagKind::Read && runner == time) {
                marks[i] = static_cast<unsigned char>(live_.list.marksAt(live_.runnerOf(runner)) & ~kPlaceTimeOwed);
            } else if (const int was = live_.runnerOf(runner)) {
                marks[i] = static_cast<unsigned char>(live_.list.marksAt(was) & kPlaceBibLine);
            } else if (tagKind(runner) == TagKind::Filed && tagValue(runner) <= files_.marks.size()) {
                marks[i] = files_.marks[tagValue(runner) - 1] & kPlaceBibLine;
            }
        }
        return marks;
    }

    void refuse(ReadsKept& reads, int place, ReloadRefusal why) const {
        if (place <= 0 || (reads.refused() && reads.refusedAt <= place)) return;
        reads.refusedAt = place;
        reads.refusal = why;
    }

    // Where a runner (a time) tag stands in the places given, 0 when it is not there.
    static int placeIn(const std::vector<PlaceTag>& tags, PlaceTag tag) {
        if (tagKind(tag) == TagKind::None) return 0;
        auto found = std::find(tags.begin(), tags.end(), tag);
        return found == tags.end() ? 0 : static_cast<int>(found - tags.begin()) + 1;
    }

    void judge(ReloadedPlaces& given) const {
        ReadsKept& reads = given.reads;
        const std::vector<PlaceTag>& runners = given.tags.runners;
        const std::vector<PlaceTag>& times = given.tags.times;
        std::unordered_map<PlaceTag, int> runnerPlace, timePlace;
        for (size_t i = 0; i < runners.size(); ++i)
            if (protectedHalf(runners[i])) runnerPlace.emplace(runners[i], static_cast<int>(i) + 1);
        for (size_t i = 0; i < times.size(); ++i)
            if (protectedHalf(times[i])) timePlace.emplace(times[i], static_cast<int>(i) + 1);
        auto placeOf = [](const std::unordered_map<PlaceTag, int>& map, PlaceTag tag) {
            auto found = map.find(tag);
            return found == map.end() ? 0 : found->second;
        };
        // A place whose runner and time came from one read (since, or the files'): both stay
        // at one place, or both go.
        auto together = [&](PlaceTag runner, PlaceTag time, int livePlace) {
            const int r = placeOf(runnerPlace, runner), t = placeOf(timePlace, time);
            if (r != t) refuse(reads, r != 0 && t != 0 ? std::min(r, t) : r != 0 ? r : t != 0 ? t : livePlace,
                               ReloadRefusal::Parts);
        };
        for (int place = 1; place <= live_.list.size(); ++place) {
            const PlaceTag runner = live_.list.runnerTag(place), time = live_.list.timeTag(place);
            // Its runner and its time came together and are a read's or the files'.
            if (protectedHalf(runner) && protectedHalf(time) && (live_.list.marksAt(place) & kPlaceTogether))
                together(runner, time, place);
        }
        for (size_t k = 0; k < files_.marks.size(); ++k)
            if (files_.marks[k] & kPlaceTogether)
                together(filedTag(static_cast<int>(k) + 1), filedTag(static_cast<int>(k) + 1), static_cast<int>(k) + 1);
        for (PlaceTag tag : partedReads_) refuse(reads, placeIn(runners_ ? runners : times, tag), ReloadRefusal::Parts);
        // A read time (the files' or one since) that a runner has now goes to no other runner.
        for (size_t i = 0; i < times.size() && i < runners.size(); ++i) {
            const int place = static_cast<int>(i) + 1;
            const PlaceTag time = times[i], runner = runners[i];
            if (!protectedHalf(time) || tagKind(runner) == TagKind::None) continue;
            if (given.places.times[i] == 0 && !start()) continue;
            PlaceTag partner = kNoTag;
            if (const int was = live_.timeOf(time)) partner = live_.runnerWith(was);
            else if (tagKind(time) == TagKind::Filed) partner = time;
            if (tagKind(partner) != TagKind::None && partner != runner) refuse(reads, place, ReloadRefusal::TakesTime);
        }
        // The times whose runner went now wait for one.
        if (runners_)
            for (size_t i = runners.size(); i < times.size(); ++i)
                if (const int was = live_.timeOf(times[i]); was && tagKind(live_.runnerWith(was)) != TagKind::None)
                    ++reads.timesWaiting;
        for (size_t i = 0; i < std::min(times.size(), runners.size()); ++i)
            if (runners_ && tagKind(runners[i]) == TagKind::None && protectedHalf(times[i]))
                if (const int was = live_.timeOf(times[i]); was && tagKind(live_.runnerWith(was)) != TagKind::None)
                    ++reads.timesWaiting;
    }

    EventResults& event_;
    bool runners_;
    LiveHalves live_;
    const ResultsInFiles& files_;
    const ReadsSinceWritten& since_;
    const std::vector<JournalledRead>& reads_;
    // Reads taken out since whose runner and time came together: one half alone would part them.
    mutable std::vector<PlaceTag> partedReads_;
};

}  // namespace

ReloadedPlaces reloadedPlaces(EventResults& event, ResultsLoad what, const ResultsInFiles& files,
                              const ReadsSinceWritten& since, const std::vector<JournalledRead>& reads) {
    if (what != ResultsLoad::Both) return OneList(event, what == ResultsLoad::FinishOrder, files, since, reads).reload();
    if (std::optional<ReloadedPlaces> both = BothLists(event, files, since, reads).reload()) return std::move(*both);
    ReloadedPlaces none;
    none.reads.lost = static_cast<int>(since.records.size());
    return none;
}
