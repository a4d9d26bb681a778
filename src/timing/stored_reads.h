#pragma once
// Device reads stored in their events. Each is stored under its event's lock and noted in the
// race's read journal as it was stored (journal_block.h: a stored read), so that a reload of
// the event's result files stores again exactly what the devices stored since the files were
// written (racedb/results_reload.h), without asking the event rules, the location questions or
// the runner look-ups again. The reads of a block a row takes are noted together, in one write
// after the block, while the row still holds the journalled blocks' lock, which a reload and a
// save of one event take too; a read stored elsewhere is noted at once, under its event's lock.
// While the journal's blocks are put back (read_replay.h) nothing is noted: the reads those
// blocks gave are noted in it already.

#include "racedb/read_journal.h"
#include "racedb/results_reload.h"
#include "racedb/results_store_interface.h"

#include <string>
#include <vector>

class EventResults;

// Stores the read in the event (ResultsStore::storeRead) and notes it, unless the store refused
// it or handed it on (a workstation's read queue).
ResultsStore::ReadStore storeDeviceRead(EventResults& event, ResultsStore::ReadKind kind, int record, int time);
// A chip checker's read: the runner's earlier place (ResultsStore::didFinish, which a start
// event brings up to a later time), noted as well.
int checkDeviceRead(EventResults& event, int record, int time);

// While one lives on this thread, the reads stored are noted together when it goes (the
// caller holds journalledBlockMutex meanwhile).
class StoredReadNotes {
public:
    StoredReadNotes();
    ~StoredReadNotes();
    StoredReadNotes(const StoredReadNotes&) = delete;
    StoredReadNotes& operator=(const StoredReadNotes&) = delete;

private:
    std::vector<JournalRead> notes_;
    bool owner_ = false;
};

// While one lives on this thread, the reads stored are not noted.
class ReadsNotNoted {
public:
    ReadsNotNoted();
    ~ReadsNotNoted();
    ReadsNotNoted(const ReadsNotNoted&) = delete;
    ReadsNotNoted& operator=(const ReadsNotNoted&) = delete;
};

// A reload's put-back (RaceParts::storeReadsAgain): the reads of `event` among the journal's
// records (the devices' stored reads, the workstations' reads) stored again into `into`, in
// order, none noted again. Kept: stored again; lost: refused now (logged; a workstation's read
// then answers by its id no more). A read that was a duplicate when it came counts as neither.
ReadsKept storeReadsAgain(EventResults& into, const EventResults& event, const std::vector<std::string>& records);
// What the records are (RaceParts::journalledReads): the devices' stored reads and the
// workstations' reads of `event`, with their serials.
std::vector<JournalledRead> journalledReads(const EventResults& event, const std::vector<std::string>& records);
