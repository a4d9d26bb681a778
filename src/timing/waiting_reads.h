#pragma once
// The reads that the device rows took and have not stored: those that wait for the user's
// answer (held_reads.h) and those of the locations the user set aside with the chooser's
// "Ignore these reads". The read journal keeps both (journal_block.h), so that neither is lost
// to a crash or to the race's closing; the Tools menu lists them by location and takes the
// ignored ones back. All of it runs on the thread that polls the rows.

#include <string>
#include <vector>

struct JournalWaitingRead;

// Every waiting and ignored read, as read-journal records.
std::vector<std::string> waitingReadRecords();
// A waiting or ignored read of the journal goes back: an ignored one is set aside again
// (with its location), a waiting one goes on as a new read (it may ask again).
void putBackWaitingRead(JournalWaitingRead read);
// The race closes: what still waits or was ignored goes into its read journal, which keeps
// it for the next opening (without a journal, the waiting reads are logged as ignored, "No
// answer before the race closed"), and the questions of missing chips are taken down.
void leaveHeldReads();

// The waiting and ignored reads go without a word and the questions of missing chips are
// taken down: the read journal keeps the reads (a workstation whose race closed on a lost link).
void dropWaitingReads();
// The reads that wait for their runner's look-up (their race's link lost).
int readsWaitingForLookup();

struct ReadsOfLocation {
    std::string location;
    int waiting = 0;  // for the event chooser
    int ignored = 0;
};
// The locations with reads that wait for their event or were ignored, in the order met, then
// those whose chooser is open for a device that keeps its reads until it is answered (no
// read counted).
std::vector<ReadsOfLocation> readsWithoutEvent();
// The user takes the location's ignored reads back: they are looked up again at the next
// poll, and its next reads too (which asks for its event). How many came back.
int takeBackIgnoredReads(const std::string& location);
