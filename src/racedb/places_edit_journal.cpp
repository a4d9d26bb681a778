#include "racedb/places_edit_journal.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/wire_ints.h"
#include "racedb/journal_recovery.h"
#include "racedb/place_tags.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

constexpr auto kLongestChangeWait = std::chrono::seconds(2);

// The events whose outermost change this thread holds.
thread_local std::vector<const EventResults*> editing;

std::atomic<bool> changeWaitLogged{false};

bool eventOfTheRace(const LocalEventResults& event) {
    for (const LocalEventResults* e = eventList; e; e = e->next())
        if (e == &event) return true;
    return false;
}

// Buffers of this thread for the places before a change, one a nested change, kept from one
// change to the next: a copy of a large event's places costs no fresh memory.
thread_local std::vector<std::unique_ptr<WrittenPlaces>> beforeBuffers;
thread_local size_t buffersInUse = 0;

template <typename T>
ListChange<T> listChange(std::span<const T> before, std::span<const T> after) {
    const size_t shorter = std::min(before.size(), after.size());
    size_t head = 0;
    while (head < shorter && before[head] == after[head]) ++head;
    size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    ListChange<T> change;
    change.before = static_cast<uint32_t>(before.size());
    change.at = static_cast<uint32_t>(head);
    change.removed.assign(before.begin() + static_cast<std::ptrdiff_t>(head),
                          before.end() - static_cast<std::ptrdiff_t>(tail));
    change.inserted.assign(after.begin() + static_cast<std::ptrdiff_t>(head),
                           after.end() - static_cast<std::ptrdiff_t>(tail));
    return change;
}

void putChangeWord(std::string& out, uint32_t v) { protocol::appendInt(out, static_cast<int32_t>(v)); }

template <typename T>
void putChangeList(std::string& out, const ListChange<T>& change) {
    putChangeWord(out, change.before);
    putChangeWord(out, change.at);
    for (const std::vector<T>* part : {&change.removed, &change.inserted}) {
        putChangeWord(out, static_cast<uint32_t>(part->size()));
        for (T v : *part) {
            if constexpr (sizeof(T) == 1) out.push_back(static_cast<char>(v));
            else putChangeWord(out, static_cast<uint32_t>(v));
        }
    }
}

struct ChangeReader {
    std::string_view bytes;
    size_t at = 0;
    bool u32(uint32_t& v) {
        if (bytes.size() - at < 4) return false;
        v = static_cast<uint32_t>(protocol::readInt(bytes.data() + at));
        at += 4;
        return true;
    }
    template <typename T>
    bool list(ListChange<T>& change) {
        if (!u32(change.before) || !u32(change.at)) return false;
        for (std::vector<T>* part : {&change.removed, &change.inserted}) {
            uint32_t n = 0;
            if (!u32(n) || n > kMaxResultsCapacity || (bytes.size() - at) / sizeof(T) < n) return false;
            part->resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                if constexpr (sizeof(T) == 1) {
                    (*part)[i] = static_cast<T>(bytes[at++]);
                } else {
                    uint32_t v = 0;
                    (void)u32(v);
                    (*part)[i] = static_cast<T>(v);
                }
            }
        }
        return change.at <= change.before && change.removed.size() <= change.before - change.at;
    }
};

// The change made again on one list, when it stands as it stood; `same` says whether an entry
// there stands for the one the change took out.
template <typename T, typename Same>
bool applyChangeList(std::vector<T>& list, const ListChange<T>& change, Same same) {
    if (list.size() != change.before) return false;
    for (size_t i = 0; i < change.removed.size(); ++i)
        if (!same(list[change.at + i], change.removed[i])) return false;
    const auto from = list.begin() + static_cast<std::ptrdiff_t>(change.at);
    list.erase(from, from + static_cast<std::ptrdiff_t>(change.removed.size()));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(change.at), change.inserted.begin(), change.inserted.end());
    return true;
}

}  // namespace

PlacesEdit::PlacesEdit(EventResults& event, bool reload) : event_(localEvent(event)), reload_(reload) {
    if (std::find(editing.begin(), editing.end(), &event) != editing.end()) {
        lock_ = event.hold();
        // A read stored again inside a reload is the read's.
        if (const std::optional<uint32_t> read = readBeingStored()) {
            PlaceList& places = event_.placeList();
            tagBefore_ = places.writeTag();
            writesBefore_ = places.tagWrites();
            read_ = *read;
            places.setWriteTag(readTag(*read));
        }
        return;
    }
    outer_ = true;
    editing.push_back(&event);
    const std::optional<uint32_t> read = readBeingStored();
    const bool journalled = !read && readJournal().position().start >= 0 && eventOfTheRace(event_);
    if (journalled) {
        // No save comes between the places a save takes and its note, and no block of the
        // device rows is half stored, while the change is made and noted. A caller that holds
        // the event already (a listing's change) waits for neither: a save or a block may be
        // waiting for the event.
        saves_ = std::unique_lock(resultsSaveMutex(), std::defer_lock);
        blocks_ = std::unique_lock(journalledBlockMutex(), std::defer_lock);
        const auto wait = event.heldHere() ? std::chrono::seconds(0) : kLongestChangeWait;
        const bool saves = saves_.try_lock_for(wait);
        const bool blocks = blocks_.try_lock_for(wait);
        if ((!saves || !blocks) && !changeWaitLogged.exchange(true))
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "A change of event " + event.name + " was noted in the read journal while a save or a device's "
                     "block held it");
    }
    lock_ = event.hold();
    PlaceList& places = event_.placeList();
    tagBefore_ = places.writeTag();
    writesBefore_ = places.tagWrites();
    read_ = read.value_or(0);
    places.setWriteTag(read ? readTag(*read) : typedTag(nextPlaceSerial()));
    if (!journalled) return;
    if (beforeBuffers.size() <= buffersInUse) beforeBuffers.push_back(std::make_unique<WrittenPlaces>());
    before_ = beforeBuffers[buffersInUse++].get();
    runnersBefore_ = places.finishers();
    timesBefore_ = places.timeCount();
    placesBefore_ = places.size();
    // An open insertion's placeholder is none of the files' places: they are taken whole.
    whole_ = places.holdsNegative();
    if (whole_) *before_ = event_.writtenPlaces();
    else *before_ = {};
    watchBefore_ = places.watch();
    places.setWatch(this);
}

void PlacesEdit::beforeChange(const PlaceList& list, int from) {
    if (low_ != 0 && from >= low_) return;
    if (!whole_) {
        // The places from `from` up to what is kept already stand as they stood.
        auto keep = [&](auto& kept, auto entries, int before) {
            const int last = std::min(low_ != 0 ? low_ - 1 : before, before);
            if (from > last) return;
            kept.insert(kept.begin(), entries.begin() + (from - 1), entries.begin() + last);
        };
        keep(before_->fins, list.runnerEntries(), runnersBefore_);
        keep(before_->times, list.timeEntries(), timesBefore_);
        keep(before_->marks, list.markEntries(), placesBefore_);
    }
    low_ = from;
}

PlacesEdit::~PlacesEdit() {
    PlaceList& places = event_.placeList();
    if (!outer_) {
        if (read_ != 0) {
            if (places.tagWrites() != writesBefore_) notePlacedRead(read_);
            places.setWriteTag(tagBefore_);
        }
        return;
    }
    if (read_ != 0 && places.tagWrites() != writesBefore_) notePlacedRead(read_);
    places.setWriteTag(tagBefore_);
    if (before_) {
        places.setWatch(watchBefore_);
        --buffersInUse;
        if (low_ != 0) noteChange(places);
    }
    editing.erase(std::find(editing.begin(), editing.end(), &event_));
}

void PlacesEdit::noteChange(const PlaceList& places) {
    PlacesChange change;
    if (whole_ || places.holdsNegative()) {
        // The places before and after as the files would hold them, whole.
        WrittenPlaces before;
        if (whole_) {
            before = std::move(*before_);
        } else {
            auto whole = [&](auto& kept, auto entries, int count) {
                const auto last = std::min(entries.size(), static_cast<size_t>(std::max(low_ - 1, 0)));
                kept.insert(kept.begin(), entries.begin(), entries.begin() + last);
                kept.resize(static_cast<size_t>(count));
            };
            whole(before_->fins, places.runnerEntries(), runnersBefore_);
            whole(before_->times, places.timeEntries(), timesBefore_);
            whole(before_->marks, places.markEntries(), placesBefore_);
            before = std::move(*before_);
        }
        const WrittenPlaces after = event_.writtenPlaces();
        change = placesChange(event_.name, viewOf(before), viewOf(after));
    } else {
        // Only what lies from the first place changed on.
        const size_t skip = static_cast<size_t>(low_ - 1);
        auto tail = [&](auto entries) { return skip < entries.size() ? entries.subspan(skip) : decltype(entries)(); };
        change = placesChange(event_.name, viewOf(*before_),
                              PlacesView{tail(places.runnerEntries()), tail(places.timeEntries()), tail(places.markEntries())});
        // A list shorter than the first place changed is the same up to its end.
        auto shift = [&](auto& list, int before) {
            list.at += static_cast<uint32_t>(std::min(skip, static_cast<size_t>(before)));
            list.before = static_cast<uint32_t>(before);
        };
        shift(change.runners, runnersBefore_);
        shift(change.times, timesBefore_);
        shift(change.marks, placesBefore_);
    }
    change.reload = reload_;
    if (!unchanged(change) && !readJournal().appendChange(encodePlacesChange(change)))
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "A change of event " + event_.name + " is not in the read journal: a crash before the next save "
                 "loses it");
}

PlacesView viewOf(const WrittenPlaces& places) { return {places.fins, places.times, places.marks}; }

PlacesChange placesChange(const std::string& event, const PlacesView& before, const PlacesView& after) {
    PlacesChange change;
    change.event = event;
    change.runners = listChange(before.fins, after.fins);
    change.times = listChange(before.times, after.times);
    change.marks = listChange(before.marks, after.marks);
    return change;
}

bool unchanged(const PlacesChange& change) {
    auto none = [](const auto& list) { return list.removed.empty() && list.inserted.empty(); };
    return none(change.runners) && none(change.times) && none(change.marks);
}

std::string encodePlacesChange(const PlacesChange& change) {
    std::string out(1, kPlacesEditRecord);
    putChangeWord(out, static_cast<uint32_t>(change.event.size()));
    out += change.event;
    out.push_back(change.reload ? '\1' : '\0');
    putChangeList(out, change.runners);
    putChangeList(out, change.times);
    putChangeList(out, change.marks);
    return out;
}

std::optional<PlacesChange> decodePlacesChange(std::string_view payload) {
    ChangeReader r{payload, 0};
    if (payload.empty() || payload[0] != kPlacesEditRecord) return std::nullopt;
    r.at = 1;
    PlacesChange change;
    uint32_t name = 0;
    if (!r.u32(name) || name > payload.size() - r.at || payload.size() - r.at - name < 1) return std::nullopt;
    change.event.assign(payload.substr(r.at, name));
    r.at += name;
    const char flags = payload[r.at++];
    if ((flags & ~1) != 0) return std::nullopt;
    change.reload = flags & 1;
    if (!r.list(change.runners) || !r.list(change.times) || !r.list(change.marks) || r.at != payload.size())
        return std::nullopt;
    return change;
}

bool applyPlacesChange(WrittenPlaces& places, const PlacesChange& change) {
    WrittenPlaces changed = places;
    // A runner the race no longer holds is read back from the files as 0; his place's marks
    // went with him.
    const bool done = applyChangeList(changed.fins, change.runners, [](int now, int was) { return now == was || now == 0; }) &&
                      applyChangeList(changed.times, change.times, [](int now, int was) { return now == was; }) &&
                      applyChangeList(changed.marks, change.marks, [](unsigned char, unsigned char) { return true; });
    if (done) places = std::move(changed);
    return done;
}

bool putBackPlacesChange(std::string_view payload) {
    const std::optional<PlacesChange> change = decodePlacesChange(payload);
    LocalEventResults* event = change && eventList ? eventList->findByName(change->event) : nullptr;
    if (!event) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "A change of the results noted in the read journal could not be read");
        return false;
    }
    // Its event's files were written after it.
    if (filesHoldPutBackRead(*event)) return true;
    auto lock = event->hold();
    PlaceList& places = event->placeList();
    auto entries = [](const std::vector<int>& view) {
        return view.empty() ? std::vector<int>() : std::vector<int>(view.begin() + 1, view.begin() + 1 + view[0]);
    };
    WrittenPlaces now{entries(places.finishOrder()), entries(places.times()), {}};
    now.marks = places.marksOf(places.size());
    if (!applyPlacesChange(now, *change)) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "A change of event " + event->name +
                     " noted in the read journal was not put back: the places no longer stood as it found them");
        return false;
    }
    places.setWriteTag(typedTag(nextPlaceSerial()));
    places.setAll(now.fins, now.times, now.marks);
    event->changed |= kResultsChanged;
    return true;
}
