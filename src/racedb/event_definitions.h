#pragma once
// What an event's definition ties to outside its results: the timing locations mapped to it
// ("events_mapping.ini") and the chip results files attached to it, listed in the race
// folder's "<event>.INI" as lines "ChipFile=<file>".

#include <functional>
#include <optional>
#include <string>

class Dictionary;
class EventResults;

// What these operations need of the timing devices and the windows; the race session fills
// them in. An unset hook counts as absent: no mapping, no question asked, no parser.
struct EventHooks {
    // The race's location mapping, loaded on first use (loadEventsMapping); null for none.
    std::function<Dictionary*()> locationMapping;
    // The Select Event dialog with the caption, without Clear All: the chosen line from 0
    // (-1 when none is selected), or nullopt when cancelled. May be asked from a device thread.
    std::function<std::optional<int>(const std::string& caption)> chooseEvent;
    // The chip-read parser (SerialIO::champchip) for one line of a chip file; true stops the file.
    std::function<bool(const std::string& line, EventResults* event)> champchip;
};

EventHooks& eventHooks();

// What the user said to "Will place data in first event. Okay?" when no event was chosen for
// a location; NotAsked when that question was not reached.
enum class FirstEventAnswer { NotAsked, Agreed, Declined };

// The event for a timing location: by name, by the mapping, else by asking the user (and then
// remembering the answer in the mapping). Null when none is chosen; answer (when given) tells
// whether the user was asked about the first event and agreed.
EventResults* mapLocationToEvent(const std::string& location, FirstEventAnswer* answer = nullptr);

// Reads the event's chip-file list ("<event>.INI" in the race folder) into its chipFiles; with
// "ChampionChip auto-load" on, an event with chip files gets chipAutoLoad.
void readEventChipFiles(EventResults& event);
// Writes the event's chip-file list.
void saveEventChipFiles(EventResults& event);

// Feeds every line of the event's chip files to the chip-read parser; an auto-load event's
// files are deleted afterwards when they lie in the race folder. One load runs at a time:
// true at once while another runs. False when the event has no chip files.
bool loadChipFiles(EventResults& event);
