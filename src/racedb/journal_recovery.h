#pragma once
// The read journal through the race's life: opened when the race opens, once the reads that
// an older journal holds (the program ended without closing the race) are put back; ended
// when the race closes.

#include <string>
#include <vector>

// The race's data is loaded: of a journal left by an unclean end, the save it noted last is
// finished and the reads after it go back into the results through the device rows
// (RaceParts::putBackReads), which are saved (the journal keeps them until a save holds them);
// the race's journal then starts afresh, keeping what outlives the saves (put back too). A
// put-back of reads is said in the status pane and the event log. Returns how many reads it
// put back.
int openReadJournal();

// The race closes, its events written (saved: every file due was written): the journal is
// removed, or kept for the next opening when something could not be saved.
void endReadJournal(bool saved);
