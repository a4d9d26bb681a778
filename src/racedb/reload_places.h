#pragma once
// The places a reload of an event's result files gives (results_reload.h), worked out from the
// files, the journal's reads since each list was written, and the event's places as they are,
// whose halves carry where they came from (place_tags.h). Nothing is changed here: the caller
// sets the places given, or tells why it will not.
//
// Both lists (F9, "load"): the places the files hold, then each read since, in the order it
// came, with the partner it has now: a read's runner and time that stand at one place go in as
// one place; a half whose partner is a half of the files goes to that half's place, one whose
// partner is another read's goes where that read went (or waits for it); a half whose partner
// the timer typed since goes in a place of its own (a time with the unknown runner 0: it waits
// there for the runner to be typed again), and a half that waits alone waits alone. A read the
// timer took out since, or one that made no place (a repeat, a push-button time used up), is
// stored again as its store puts it. What was typed since goes. Refused only where a place
// whose runner and time came from one read would part.
//
// One list (Load numbers, Load times, "loadBibs", "loadTimes"): that list from its file, that
// list's halves of the reads since its own file was written at the places where they stand now
// (so each stays with the partner the other list gives it; a place between them that the timer
// typed since takes the unknown runner 0, or no time), one the timer took out since after
// them; the other list as it is. Refused at the first place where a place whose runner and time
// came from one read (its files' or a read's since) would part, or a runner would take a read
// time (the files' or a read's since) that another runner has now.

#include "racedb/place_list.h"
#include "racedb/places_written.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_reload.h"

#include <string>
#include <vector>

class EventResults;

struct ReloadedPlaces {
    WrittenPlaces places;
    PlaceList::Tags tags;
    ReadsKept reads;
};

// Under the event's lock: what reloading `what` gives, from the files as read, the journal's
// records since the older file was written (and where each list was written) and what they are.
ReloadedPlaces reloadedPlaces(EventResults& event, ResultsLoad what, const ResultsInFiles& files,
                              const ReadsSinceWritten& since, const std::vector<JournalledRead>& reads);
