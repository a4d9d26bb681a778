#pragma once
// Device reads that workstations send to the server's results, each with an id of the
// workstation's own. The server appends such a read to the race's read journal before it
// stores it, so it answers only a read that outlives its crash, and the journal's put-back
// stores it again. An id belongs to the desk that sent it (its log-on) and to the event: a
// read whose id that desk used in that event before (sent again after a lost link, whose
// answer never arrived) gets the answer of its first store and the read stored under it, and
// is not stored twice; another desk's read, or one of another event, is never answered by it.
// The last 100,000 ids are kept in memory, and the last 8 of each sender (a desk and its id up
// to the last '-') for the last 256 senders outlive a restart of the server: every fresh
// journal starts with them and every noted save is followed by them (sentReadIdsRecords).

#include "racedb/results_store_interface.h"
#include "timing/journal_block.h"

#include <optional>
#include <string>
#include <vector>

class EventResults;

// What the server answers a sent read.
struct SentReadAnswer {
    int answer = 0;        // 0 stored, > 0 the place of the runner's earlier read
    JournalSentRead read;  // the read stored under the id: another than the one sent when the
                           // desk used the id for another read before
};

// Stores the read in the event, appended to the journal first when `journal` (a read that
// cannot be journalled is not stored), never while a save of the whole race is between its
// first look at the events and its note in the journal (it waits up to 5 s, then is not
// stored), nor while a device row stores a block (journalledBlockMutex). Nothing when it was
// not stored. An empty id is stored every time. A read whose runner was deleted after the
// workstation looked him up is journalled, stored and answered as the unknown runner's (0)
// with its time. Any thread.
std::optional<SentReadAnswer> storeSentRead(EventResults& event, const JournalSentRead& read, bool journal);
// A sent read of the journal put back: stored once in its event (by name), not journalled.
void putBackSentRead(const JournalSentRead& read);
// A reload's put-back of a sent read (racedb/results_reload.h): the event reloaded lost it, so
// it is stored again into `into` (the event, or its copy), not journalled, whether its id is
// known or not. Its id then answers as before (and is known from now on); when the read
// cannot be stored again its id is forgotten: the desk's read answers "stored" no more, and
// sent again it is stored afresh. The caller holds the event's lock.
ResultsStore::ReadStore storeSentReadAgain(EventResults& into, const JournalSentRead& read);
// The journal record of the recent ids that outlive a restart; none while no read was sent.
std::vector<std::string> sentReadIdsRecords();
// Ids of the journal, stored before: they answer as stored.
void putBackSentReadIds(const SentReadAnswers& ids);
// The race closes: its ids are forgotten (its journal keeps those that outlive it, and puts
// them back when it opens again); another race's reads are never answered by them.
void forgetSentReadIds();
