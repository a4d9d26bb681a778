#pragma once
// What the race can hold of a runner and a time written into an event's results, from any desk,
// device or road: a runner among the race's live records (0: none, the bandit record; a deleted
// record is refused as one past the race is) and a time the result files can hold (never
// negative). A device read is checked before it is stored; every
// other change of a runner or a time is checked by the event's store operation that makes it
// (results_store.h). What is outside them is refused with the reason, however often it is sent.

#include "racedb/results_store_interface.h"

#include <optional>
#include <string>

struct ReadRefusal {
    enum class Why { Kind, Record, Time } why;
    std::string text;
};

// Why the race cannot hold the read, or nothing. The runner is checked against the open
// race's records when a race database is installed.
std::optional<ReadRefusal> readRefusal(ResultsStore::ReadKind kind, int record, int time);
// The same for a read whose kind came as a number.
std::optional<ReadRefusal> readRefusal(int kind, int record, int time);

// The runner a device read of a kind (a number, as the requests carry it) is stored as: a
// record deleted after the read's runner was looked up (a read that waited, a workstation's
// read sent on later) is no runner of the race any more, and the read becomes the unknown
// runner's (0) with its time, as an unknown bib or chip does. Put back from the read journal
// (ReadsPutBack) a read is stored as it was noted, and any other record as it came (a record
// past the race stays refused).
int deviceReadRunner(int kind, int record);

// The same for a runner and a time written into results, each when there is one. With
// `placeholder`, -1 (runner or time) is the results editor's placeholder, a place that waits
// for what the timer types there, and is held.
std::optional<ReadRefusal> entryRefusal(std::optional<int> record, std::optional<int> time, bool placeholder);

// While one lives on a thread, the reads it stores are put back from the read journal (a
// restart, a reload): a runner deleted since his read was stored is held as he was then, so
// that the event comes back as it stood. Nothing else is let through.
class ReadsPutBack {
public:
    ReadsPutBack();
    ~ReadsPutBack();
    ReadsPutBack(const ReadsPutBack&) = delete;
    ReadsPutBack& operator=(const ReadsPutBack&) = delete;
};

// A store operation that refuses a runner or a time keeps the refusal for the thread that
// asked (kResultsNotHeld in its result): the server replies its reason to the desk whose
// request it was. Taken once; a new request forgets what an earlier one left.
void keepEntryRefusal(const ReadRefusal& refusal);
std::optional<ReadRefusal> takeEntryRefusal();
