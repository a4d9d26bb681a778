#pragma once
// The reads the workstation's devices took that its server has not stored yet, kept on its
// disk: the workstation's read journal, one for each race (its identity) in the work folder of
// the server ("reads-<database>-<identity>.journal"). It holds, as QVServer's journal does,
// every block the rows take before it is parsed and the reads that wait for an answer, and the
// reads on their way to the server with their ids and the ids the server has answered. At the
// end of each poll of the rows one record stands for the poll's blocks: the reads they gave,
// which go to the server only then, and what the rows still hold (workstation_journal.h).
// Only what changed is appended; the journal starts afresh once it is four times what it
// keeps (and past 1 MiB).
//
// A disk that refuses the journal (a full one) loses nothing while the program runs: the
// journal keeps its records in memory and the disk follows once it takes them again
// (racedb/read_journal.h), the reads going to the server meanwhile; checkKeptOnDisk() says
// which.
//
// A lost link closes the race but not the rows: they go on taking and answering their devices,
// their reads held (device_rows.h) and their blocks kept in the journal. When the race opens
// again, and when the program starts again after an end or a crash, what the journal holds is
// put back over the next polls: the reads on their way go to the server again with their ids
// (the server stores each once), the blocks are parsed again, and the rows' reads are held
// until all of it is back. A race of another identity never gets them: its journal is another
// file, and the reads wait there for their own race.
//
// Window thread, which polls the rows.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class JournalReplay;

class WorkstationReads {
public:
    WorkstationReads();
    ~WorkstationReads();
    WorkstationReads(const WorkstationReads&) = delete;
    WorkstationReads& operator=(const WorkstationReads&) = delete;

    // The race is open (its link set): its journal opens and what it holds is put back from
    // the next poll on. Without an identity the reads wait only in the program, as the reads
    // of a race without a journal do (false).
    bool raceOpened(const std::filesystem::path& folder, const std::string& database, const std::string& identity);
    // Before and after each poll of the rows while the race is open.
    void beforePoll();
    void afterPoll();
    // The link is lost and the race will close: with a journal the rows go on, their reads
    // held, and what waits in the program goes (the journal keeps it); false without one (the
    // rows then stop with the race).
    bool linkLost();
    // The race has closed on the lost link: the journal goes on taking the rows' blocks.
    void raceClosedOnLoss();
    // Before each poll of the rows that go on without the race: an opening that failed
    // meanwhile (the race's files did not fit) ended the journal, which takes the blocks again.
    void beforePollWithoutRace();
    // The connection or the program closes while the race is open (before the rows stop):
    // the journal keeps just what still waits, or goes when nothing does.
    void closing();

    // Reads that wait for the server: on their way, held by the rows, waiting for a runner.
    long waiting() const;
    // False while the journal's disk does not hold all it keeps (its reads wait in memory);
    // each call tries the disk again, at most once a second. True without a journal. While
    // the reads can be kept neither on the disk nor at the server (no race open), the devices
    // that can keep them are let to (device_rows.h).
    bool checkKeptOnDisk();
    // True while what the journal held is being put back.
    bool puttingBack() const { return replay_ != nullptr; }
    // The journals of other races in the folder with reads their server has not stored yet:
    // their databases' names.
    static std::vector<std::string> otherRaces(const std::filesystem::path& folder, const std::string& identity);
    // The journal of a race.
    static std::filesystem::path journalPath(const std::filesystem::path& folder, const std::string& database,
                                             const std::string& identity);

private:
    // What the journal held is put back, as much as the poll's budget allows; true once all is.
    bool putBack();
    // The poll's end: its reads and what the rows still hold stand for its blocks.
    void notePollEnd();
    void startAfresh();
    // The journal starts afresh when it has grown to four times what it keeps.
    void startAfreshWhenDue();

    std::filesystem::path path_;  // empty without a journal
    std::unique_ptr<JournalReplay> replay_;
    bool planned_ = false;            // the put-back's plan is made
    std::vector<std::string> parse_;  // the records the put-back parses again
    size_t next_ = 0;                 // the next of them
    size_t cursor_ = 0;               // the journal's records looked at by the put-back
    long waitingAtLoss_ = 0;          // what waited when the link was lost
    bool raceOpen_ = false;
};

// The workstation's one.
WorkstationReads& workstationReads();
