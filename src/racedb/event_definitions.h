#pragma once
// What an event's definition ties to outside its results: the timing locations mapped to it
// ("events_mapping.ini") and the chip results files attached to it, listed in the race
// folder's "<event>.INI" as lines "ChipFile=<file>". The mapping and the chip-line parser are
// the timing devices' (RaceParts); the questions go to the windows (RaceWindows).

#include "core/ui_host.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Dictionary;
class EventResults;

// What the user said to "Will place data in first event. Okay?" when no event was chosen for
// a location; NotAsked when that question was not reached.
enum class FirstEventAnswer { NotAsked, Agreed, Declined };

// A question about a location that the user has not answered yet; the reads of that location
// wait for it (event_definitions.cpp).
class LocationQuestion;

// The event of a location as far as it is known now. Ignored: the user chose to set the
// location's reads aside (they can be taken back: takeBackLocation).
struct LocationEvent {
    enum class State { Found, Waiting, None, Ignored };
    State state = State::None;
    EventResults* event = nullptr;                             // Found
    std::shared_ptr<LocationQuestion> question;                // Waiting: the open question
    FirstEventAnswer firstEvent = FirstEventAnswer::NotAsked;  // None: what was said of the first event
};

// The event for a timing location, without waiting for anybody: the event of that name, else
// the mapping's (once the user has said whether to keep the mapping file); else Ignored when
// the user set the location's reads aside; else the user is asked which event it is, once per
// location while the question is open, the question naming the location and the device its
// reads come from, and Waiting comes back until the answer is in. The question does not take
// the keyboard; Esc puts it off ("Later": its reads go on waiting, and the next read of the
// location puts it up again); "Ignore these reads" sets the location aside. A chosen event is
// remembered in the mapping. `waited` is the question a held read waits for: once it is
// answered its answer decides, also when it chose no event (that answer holds for the reads
// that waited for it; a later read asks again). Runs on the thread that polls the devices.
LocationEvent lookUpLocation(const std::string& location, const std::string& device,
                             const std::shared_ptr<LocationQuestion>& waited = nullptr);
// True while the question waits for the user (the polling thread).
bool questionOpen(const std::shared_ptr<LocationQuestion>& question);
// Puts the open question about the location up again, taking the keyboard focus (the user
// asked for it); false when none is open.
bool askAgainAboutLocation(const std::string& location);
// The locations whose event chooser is open (up, or put off), in the order asked.
std::vector<std::string> locationsAsked();
// The user sets the location's reads aside from now on (the chooser's "Ignore these reads",
// or ignored reads put back from the read journal).
void ignoreLocation(const std::string& location);
bool locationIgnored(const std::string& location);
// The user takes the location's reads back: its next read asks for its event again.
void takeBackLocation(const std::string& location);
// Takes the open questions down and forgets them and the ignored locations (the race closes).
void withdrawLocationQuestions();

// Reads the event's chip-file list ("<event>.INI" in the race folder) into its chipFiles; with
// "ChampionChip auto-load" on, an event with chip files gets chipAutoLoad.
void readEventChipFiles(EventResults& event);
// Writes the event's chip-file list.
void saveEventChipFiles(EventResults& event);

// Feeds every line of the event's chip files to the chip-read parser; an auto-load event's
// files are deleted afterwards when they lie in the race folder. One load runs at a time:
// true at once while another runs. False when the event has no chip files.
bool loadChipFiles(EventResults& event);
