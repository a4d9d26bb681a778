#pragma once
// The timer's changes of an event's places in the read journal, so that a crash brings back
// every place as the windows showed it. A device's or a workstation's read is journalled as a
// read (timing/stored_reads.h, timing/sent_reads.h); every other change of the places (a typed
// entry, a delete, a correction, a block command, a sort, an import, a listing's write, a
// reload) is noted as what it changed in the places the result files would hold
// (LocalEventResults::writtenPlaces: an open insertion's placeholder is none of it): for the
// runners, the times and the marks, where the change begins, what it took out and what it put
// in. It is noted in the same step as the change, under the event's lock and between two
// blocks of the device rows, so that an opening after a crash puts the reads and the changes
// back in the order they were made, each event's from where its files were last written
// (journal_recovery.h).
//
// The record is a block of the journal (read_journal.h) whose payload is the byte 10, the
// event's name (a 32-bit little-endian length and its bytes), a byte of flags (1: a reload's
// change), then for the runners, the times and the marks each: the count before the change,
// where it begins (from 0), how many it took out and those, how many it put in and those
// (32-bit little-endian entries; the marks one byte each). An older program passes it over as
// a block it cannot read.

#include "racedb/event_results.h"
#include "racedb/place_list.h"
#include "racedb/places_written.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class EventResults;
class LocalEventResults;

inline constexpr char kPlacesEditRecord = '\x0a';

// Held around every change of an event's places other than a read (each operation of the
// event holds one; a caller that makes several changes as one holds one around them all):
// takes the event's lock after the saves' and the journalled blocks' (each bounded: a save
// that shows a box holds no change up for long), tags what the change puts in as the timer's,
// and when the race's journal is open and the event is one of the race's, notes what changed
// when the outermost one ends. Within a read's store (ReadStoring, place_tags.h) it only holds
// the lock and tags what the read writes as the read's.
class PlacesEdit : private PlaceList::Watch {
public:
    explicit PlacesEdit(EventResults& event, bool reload = false);
    ~PlacesEdit();
    PlacesEdit(const PlacesEdit&) = delete;
    PlacesEdit& operator=(const PlacesEdit&) = delete;

private:
    // What the change may change is kept as it stood, from the first place it reaches: a line
    // typed at the end of a large event costs what it changes, not the event's length.
    void beforeChange(const PlaceList& list, int from) override;
    // Notes in the journal what changed from low_ on.
    void noteChange(const PlaceList& places);

    LocalEventResults& event_;
    std::unique_lock<std::recursive_timed_mutex> saves_, blocks_;
    std::unique_lock<EventMutex> lock_;
    // The places before the change from `low_` on (a buffer of this thread's, kept for the next
    // change), or, with `whole_`, all of them as the files would hold them; none when nothing
    // is noted.
    WrittenPlaces* before_ = nullptr;
    bool whole_ = false;
    int low_ = 0;  // the first place changed; 0: none yet
    int runnersBefore_ = 0, timesBefore_ = 0, placesBefore_ = 0;
    PlaceList::Watch* watchBefore_ = nullptr;
    bool outer_ = false;
    bool reload_ = false;
    uint32_t read_ = 0;
    unsigned tagBefore_ = 0;
    long writesBefore_ = 0;
};

// One list's change: the count before, where it begins, what it took out and put in.
template <typename T>
struct ListChange {
    uint32_t before = 0;
    uint32_t at = 0;
    std::vector<T> removed, inserted;
    bool operator==(const ListChange&) const = default;
};

struct PlacesChange {
    std::string event;
    bool reload = false;
    ListChange<int> runners, times;
    ListChange<unsigned char> marks;
    bool operator==(const PlacesChange&) const = default;
};

// What changed from `before` to `after` (the lists as the files would hold them): the shortest
// stretch of each list that differs.
struct PlacesView {
    std::span<const int> fins, times;
    std::span<const unsigned char> marks;
};
PlacesChange placesChange(const std::string& event, const PlacesView& before, const PlacesView& after);
PlacesView viewOf(const WrittenPlaces& places);
// Whether the change changes nothing.
bool unchanged(const PlacesChange& change);
std::string encodePlacesChange(const PlacesChange& change);
// Nothing when the payload is not a whole change.
std::optional<PlacesChange> decodePlacesChange(std::string_view payload);

// The change made again on `places` (the lists as the files would hold them): false, with
// nothing changed, when they do not stand as they stood before it (a runner the race no longer
// holds, read back as 0, stands for him).
bool applyPlacesChange(WrittenPlaces& places, const PlacesChange& change);

// An opening puts a noted change back into its event (read_replay.h): unless the event's files
// hold it already (filesHoldPutBackRead); false (logged) when the payload is not a whole
// change, names no event of the race, or the event's places do not stand as they stood before
// it.
bool putBackPlacesChange(std::string_view payload);
