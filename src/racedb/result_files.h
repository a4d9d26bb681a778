#pragma once
// The result files of an event, named folder + event name + extension:
//   .FN2  the finish order, one little-endian unsigned 16-bit record number per place;
//   .FN4  the finish order, one little-endian signed 32-bit record number per place, written
//         instead of .FN2 once a record number above 65535 is in it (and read first);
//   .TM4  the times, one little-endian signed 32-bit value (hundredths) per index;
//   .TM2  older times, unsigned 16-bit whole seconds; read when no .TM4 exists, never written;
//   .FNA  the bibs of the finish order, one line per place: the key, exactly its search
//         length, then CR LF.
// No file holds a count; it is the file's length divided by the entry size. Every file is
// written to a temporary file and renamed into place, so a crash leaves the old or the new one.
//
// Every writer writes the places as LocalEventResults::writtenPlaces gives them (places_written.h):
// never an open insertion's placeholder.
//
// The writers write only when the event's change bit says so (bit 0 for .FN2 and .FNA, bit 1
// for .TM4, any for .PLC) and, with clear, clear the bit; a file that cannot be written shows a message and
// leaves the bit set for the next save. They take a copy of the arrays under the event's lock
// and write outside it.

#include "racedb/places_written.h"
#include "racedb/read_journal.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EventResults;
class LocalEventResults;

// folder + name + "." + extension; empty when the event's name is not safe for a path.
std::string eventResultPath(const std::string& folder, const EventResults& event, const char* extension);

//   .PLC  the places' flags (places_file.h), written with the others; read only beside the
//         finish order and times it was written with.
//
// Each returns false when a file that was due could not be written.
bool writeresascii(EventResults& event, const std::string& folder);
bool writeresnumbers(EventResults& event, const std::string& folder, bool clear);
bool writerestimes(EventResults& event, const std::string& folder, bool clear);
bool writeres(EventResults& event, const std::string& folder, bool clear);
// The places file of the event as it is now (logged when it cannot be written); with clear,
// clears the event's kPlacesChanged, set again when the file could not be written.
bool writePlacesFile(EventResults& event, const std::string& folder, bool clear);

// Held by every save of result files (of the race, of one event or one list) and by a reload
// of an event's files, before any event's lock or the journalled blocks' lock: no save comes
// between the places a save takes and its note in the journal, nor between a reload's files
// and the journal's reads since them.
std::recursive_timed_mutex& resultsSaveMutex();

// The save of one event's result files, or of one list of them, on any thread: the lists
// (kWritten..., read_journal.h) and the places file are written beside their targets, the read
// journal notes the save (an 'E' record: the event, the lists, where the journal stood when
// the places were taken, the renames, and for one list the places themselves), then they are
// renamed into place; the journal then knows that those files hold the event's reads up to
// there (ReadJournal::eventWritten), and a crash after the note is finished by the next
// opening. Nothing is renamed when not every file could be written, or the open journal could
// not note the save: the journal then keeps the results (keepResultsInJournal) and a box
// names the file. The copies in "Save results dir" and the .FNA follow. True when saved.
[[nodiscard]] bool saveEventFiles(EventResults& event, unsigned lists);

// A save of one event as the journal notes it: the byte 1, the event's name (a 32-bit
// little-endian length and its bytes), the lists (one byte), where the journal stood (64 bits,
// little-endian), the renames (a length and the bytes, as finishNotedSave takes them), then
// for a save of one list the places it took (the finish order, the times and the flags, each a
// 32-bit count and the entries, 32-bit little-endian, or the flag bytes).
struct EventSaveNote {
    std::string event;
    unsigned lists = 0;
    long at = 0;
    std::string renames;
    std::optional<WrittenPlaces> places;
};
std::string encodeEventSave(const EventSaveNote& note);
// Nothing when the payload is not a whole note.
std::optional<EventSaveNote> decodeEventSave(std::string_view payload);

// For every event from `first` on that has a finish order: the copy in "Save results dir"
// (bits kept), then the race folder (bits cleared) as one save: each file is written beside
// its target ("<file>.saving") first, and once all are there the read journal notes the
// renames before they are made (a crash after the note is finished by finishNotedSave). False
// when a race-folder file that was due could not be written. A whole save of eventList starts
// a fresh read journal.
[[nodiscard]] bool saveAllResults(LocalEventResults* first);
// The race-folder files of every event of eventList as one save, without the copies and
// without starting a fresh journal (the race closes, or its events are read again).
[[nodiscard]] bool saveRaceResults();
// Makes the renames and removals of a save that the journal noted, in the folder; names of
// anything but the folder's result files are refused (logged). A staged file is renamed only
// while it holds what the save wrote (its size and checksum are noted with it): one that a
// later save left half-written is not. False when not all was done.
bool finishNotedSave(std::string_view renames, const std::string& folder);

// The results of every event of eventList that has a finish order, as the read journal keeps
// them when a save cannot write them (ReadJournal::noteSnapshot): the byte 2, then per event
// its name, its finish order, its times and its places' flags, each a 32-bit little-endian
// count and the text's bytes, the entries (32-bit little-endian) or the flag bytes. A snapshot
// that starts with the byte 1 (an older program's) holds no flags.
std::string resultsSnapshot();
// Takes the results of a snapshot into the events of eventList that it names (their change
// bits set: the next save writes them); finish-order entries that name no live record become
// 0. The number of events taken; nothing is taken from a snapshot that is not whole.
int takeResultsSnapshot(std::string_view snapshot);
// Sets the event's places whole to those a save took (finish-order entries that name no live
// record become 0, their marks dropped), its change bits set: the next save writes them. False
// when the event holds no places.
bool takeSavedPlaces(LocalEventResults& event, WrittenPlaces places);
// Notes the results in the read journal after a save could not write them; withCarry where
// the device rows run (ReadJournal::noteSnapshot).
void keepResultsInJournal(bool withCarry);
// Removes the files of a save that never got as far as its note.
void removeStagedFiles(LocalEventResults* first, const std::string& folder);
// For every event from `first` on that has a finish order: its .FNA in the race folder, and in
// "Save results dir" with "Save ASCII bibs". Call before saveAllResults, which clears the bits.
void saveAllFna(LocalEventResults* first);

// True when nothing of the event's results waits to be written to its files (an event without
// a finish order has nothing to write).
bool resultsWritten(EventResults& event);

// Readers, each one whole-list set of the event's places (PlaceList::setAll) from what the
// folder's files hold: the places' marks come from the .PLC where it was written with exactly
// the lists the files hold (a place whose runner the race no longer holds, read as 0, loses its
// own marks only), else only those that still hold (a place with the same runner and time) are
// kept by the readers of one list, and none by readres. A missing .FN2 leaves the finish order;
// missing .TM4 and .TM2 empty the times. Finish-order entries that name no live record become
// 0, the bandit record.
void readresnumbers(LocalEventResults& event, const std::string& folder);
// What the folder's files hold of the event, without setting its places: each list (none when
// its file is missing; finish-order entries that name no live record become 0) and the places'
// marks where the .PLC was written with exactly those lists (else none).
struct ResultsInFiles {
    std::optional<std::vector<int>> fins, times;
    std::vector<unsigned char> marks;
};
ResultsInFiles resultsInFiles(EventResults& event, const std::string& folder);
void readrestimes(LocalEventResults& event, const std::string& folder);
void readres(LocalEventResults& event, const std::string& folder);

// "Save results dir" as a folder path ending in '/', or empty.
std::string saveResultsFolder();
