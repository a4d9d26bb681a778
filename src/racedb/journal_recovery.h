#pragma once
// The read journal through the race's life: opened when the race opens, once the reads that
// an older journal holds (the program ended without closing the race) are put back; ended
// when the race closes.

#include <string>
#include <vector>

class EventResults;

// The race's data is loaded: of a journal left by an unclean end, the save it noted last is
// finished and the reads after it go back into the results through the device rows
// (RaceParts::putBackReads), the timer's changes among them, and are saved. The journal goes
// on as it was found, its notes and write points with it, until that save holds what it put
// back (then it starts afresh, keeping what outlives the saves): an opening cut short, at any
// moment and any number of times, leaves the next one what it found. A put-back of reads is
// said in the status pane and the event log. Returns how many reads it put back.
int openReadJournal();

// While an opening puts the journal's blocks back (RaceParts::putBackReads): the put-back
// of each block begins with nextPutBackBlock, and a read it gives is not stored again in an
// event whose files hold it (filesHoldPutBackRead: the event's last noted save came after the
// block). Outside an opening's put-back, nothing is held.
void nextPutBackBlock();
bool filesHoldPutBackRead(const EventResults& event);

// The race closes, its events written (saved: every file due was written): the journal is
// removed, or kept for the next opening when something could not be saved.
void endReadJournal(bool saved);
