#pragma once
// Chip reads that wait for the user's answer before they can be stored: a read of a location
// that no event maps to waits for the event chooser, a read of a chip nobody holds waits for
// "Show missing chips"; a read whose runner could not be looked up (a workstation's link to
// the server lost) waits too, looked up again every so often while its race is open. The
// question is shown without holding up the main loop; the reads wait in their row's queue
// while the row's other reads, and every other row's, are stored. Once the answer is in, the
// poll stores the reads that waited for it, in the order they came. A row that stops leaves
// its waiting reads to the reads without a row; a race that closes keeps what still waits in
// its read journal, for the next opening. However long a read waits, the read journal holds
// it (every change here tells the journal); a workstation, which has none, keeps the reads
// whose look-up failed for its race's next opening.

#include "racedb/event_definitions.h"
#include "timing/parsed_chip_read.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The question "Can't find this Chip: %s.  Quit?" while it is open (chip_read_processing.cpp).
struct ChipQuestion;

// A parsed chip read on its way to the results store, from the event look-up on; or a place:
// the bib line of a bib+time device or a FinishLynx place (place_reads.h), whose runner is
// looked up by read.bib and which keeps its order among the row's places.
struct HeldRead {
    enum class Kind : unsigned char { Chip, Bib, Lynx };
    Kind kind = Kind::Chip;
    bool select = false;  // a place's event is eventNumber's select event
    ChipRead read;
    bool bibRoute = false;
    std::string eventName;  // the event the caller or the format gave, empty for none
    int eventNumber = 0;
    bool fromRow = false;  // a device row gave the read (its event number counts)
    std::string where;     // the read's location
    bool callerLocation = false;
    std::string raw;
    int device = -1;     // the row's device code, -1 without a row
    std::string source;  // the device the read came from, as a question names it
    // What the read waits for; null when it does not.
    std::shared_ptr<LocationQuestion> location;
    std::shared_ptr<ChipQuestion> chip;
    // The runner's look-up failed: the race it was read in (its folder and name) and when it
    // is tried again.
    bool lookupFailed = false;
    std::string race;
    std::chrono::steady_clock::time_point retryAt{};
};

class HeldReads {
public:
    void hold(HeldRead read);
    // Puts the reads back in front of those that wait, in their order (places that must wait
    // again keep their place before later ones).
    void holdFirst(std::vector<HeldRead> reads);
    size_t size() const { return reads_.size(); }
    bool empty() const { return reads_.empty(); }
    const std::deque<HeldRead>& reads() const { return reads_; }
    // True while a place waits: a later place waits behind it.
    bool placesWaiting() const;
    // Takes the reads whose question is answered, in the order they came, with lookups the
    // reads whose look-up failed and whose time to try again has come; the rest stay. Places
    // are taken only up to the first that stays.
    std::vector<HeldRead> takeAnswered(bool lookups);
    // Takes every read.
    std::vector<HeldRead> takeAll();
    // Takes the reads of the location (any case).
    std::vector<HeldRead> takeOfLocation(const std::string& location);

private:
    std::deque<HeldRead> reads_;
};

// True while the question waits for the user (the poll thread).
bool chipQuestionOpen(const std::shared_ptr<ChipQuestion>& question);

// How long a read whose runner could not be looked up waits before it is looked up again.
inline constexpr std::chrono::milliseconds kLookupRetry{500};
// The open race, as a held read remembers it; empty while none is open (chip_read_processing.cpp).
std::string openRaceKey();
// The read waits to be looked up again, in the race open now (its first wait is logged, with
// why: its own look-up failed, or a place before it waits).
void holdForLookup(HeldRead& read, HeldReads& held, const char* why);
