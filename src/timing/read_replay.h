#pragma once
// Putting journalled reads back (after the program ended without closing its race): each
// block goes through a stand-in of the row that took it, which parses and stores it as that
// row did (the event mapping, the lap and duplicate rules), with the row's parsing state, the
// chip read mode and the clocks of the moment it was taken. The stand-ins have no transport:
// nothing is sent to a device, and nothing is typed or put in the data-entry screen. A read
// that waited for an answer goes on from where it waited (waiting_reads.h); a workstation's
// read is stored again, once, and the ids of the reads stored for workstations are known again
// (sent_reads.h). A change the timer made (racedb/places_edit_journal.h) is made again in
// its place among them. What a block's reads became (a stored read, stored_reads.h) is passed
// over, and the reads put back are not noted again: the journal notes them already.

#include <memory>
#include <string>
#include <vector>

// The journal's records, oldest first; damaged ones are logged and skipped.
void putBackJournalledReads(const std::vector<std::string>& records);

// The same a record at a time, the stand-ins kept from one record to the next (a read may
// span two blocks); the end logs the damaged ones.
class JournalReplay {
public:
    JournalReplay();
    ~JournalReplay();
    JournalReplay(const JournalReplay&) = delete;
    JournalReplay& operator=(const JournalReplay&) = delete;
    void putBack(const std::string& record);

private:
    struct StandIns;
    std::unique_ptr<StandIns> standIns_;
    int damaged_ = 0;
};
