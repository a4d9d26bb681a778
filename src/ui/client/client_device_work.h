#pragma once
// The clock's device work on a workstation: the engine clock that runs the main loop for the
// main window from set-up to close (the clock pane, the open race's device rows and chip files,
// then the window's own beat; it beats inside a person's box too), the poll of the rows that
// the main loop's program parts run, each poll's reads kept in the workstation's journal before
// they go to the server (workstation_reads.h), the saved rows started with the server's race
// and stopped with it (a lost link leaves them running while the journal keeps their reads),
// and the read count of the status bar ("event:stored/read", and how many reads wait for the
// server).

#include <filesystem>
#include <functional>
#include <string>

class TCPClient;

class ClientDeviceWork {
public:
    // `beat` ends each beat of the clock, given the beats so far.
    explicit ClientDeviceWork(std::function<void(long ticks)> beat);

    // The clock runs the main loop (again); stopClock stops it.
    void startClock();
    void stopClock();
    // Beats of the clock so far.
    long ticks() const { return ticks_; }

    // The server's race is open: its reads are kept in the journal of the server's work folder
    // and what that holds is put back (the person is told of reads that wait for another
    // race); then the saved rows start.
    void raceOpened(const std::filesystem::path& folder, const std::string& database, const std::string& identity);
    // The connection closes while the race may be open, before its windows go. Over a lost
    // link with a journal the rows go on, their reads held (true); else the journal keeps just
    // what still waits, and the rows are to stop with the race (false).
    bool raceClosing(bool linkLost);
    // The rows stop (before the race closes).
    void stopRows();
    // The race closed on the lost link while the rows go on: the journal takes their blocks.
    void raceClosedOnLoss();

    // The main loop's poll of the rows (the program's parts), over the main window's link
    // (null without one): while a box that the link's exchange showed holds it, the rows'
    // reads wait. Each poll's reads go to the server once the journal holds them.
    static void pollRows(const TCPClient* link, long tick);
    static bool takeQueuedReads(const TCPClient* link);
    // A lost link leaves the rows running: their blocks go into the journal, their reads wait.
    static void pollRowsWithoutRace();
    // Whether the rows and chip files may use the link now.
    static bool linkFree(const TCPClient* link);

private:
    void beat();
    // The timer is told at once, in the status bar and a notice, when the reads are no more
    // kept on this workstation's disk, and when they are again.
    void tellWhereReadsAreKept();
    // Status pane 2, when it changed; nothing until a device or Scroll Lock has read something.
    void showReadCount();

    std::function<void(long)> beat_;
    long ticks_ = 0;
    bool clockStarted_ = false;
    // The read count the status bar was given last.
    std::string readCountShown_;
    bool keptOnDisk_ = true;
};
