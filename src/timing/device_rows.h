#pragma once
// The device-row list: every running external timer of the process, owned here. Rows start
// from the External Timers settings (init_ext_timer) and from the race's opening when
// "Auto enable timer" is on; the main loop's 200 ms tick polls them (pollDeviceRows).
// Everything here runs on the thread that polls the rows.

#include "timing/serial_io.h"

#include <memory>
#include <string>
#include <vector>

class DeviceRowList {
public:
    void add(std::unique_ptr<SerialIO> row);
    int size() const { return static_cast<int>(rows_.size()); }
    SerialIO* at(int index) const;
    // Removes and destroys the row (its destructor stops the transport).
    void remove(int index);
    void removeRow(SerialIO* row);
    // Race close: every row.
    void clear();

    // The first row of a dialog line, or of a COM port.
    SerialIO* findByLine(int line) const;
    SerialIO* findByPort(int port) const;

private:
    std::vector<std::unique_ptr<SerialIO>> rows_;
};

DeviceRowList& deviceRows();

// Starts the row of dialog line `row` (0..7), or keeps the running one when nothing changed.
// eventText is "*", "Event(TM)" or an event number. False with the reason in error when no
// row runs for the line.
bool init_ext_timer(int row, bool eventFromTimer, int port, int baud, bool isTcp, bool adjustDay, int device,
                    const std::string& eventText, std::string& error);

// The race has opened: with "Auto enable timer" on, starts every saved line whose port is not
// 0 and that was left started.
void startSavedDeviceRows();

// The main loop's tick (every 200 ms, counted by the caller from 1): runs what device threads
// asked of this thread, stores the held reads whose question the user has answered, polls
// every row, then lets the rows with more queued take a block each in turn until nothing
// waits or the "Device poll budget" is spent (the rest waits for the next poll), and every
// 50th tick lets each listening row unlist its ended connections. Returns how many rows
// processed data. A poll asked for inside a poll (a box shown by it) does nothing.
int pollDeviceRows(long tick);

// Between ticks, when a device thread has queued data (read_arrival.h): the same work as the
// tick's poll without its periodic checks, so that reads are stored as they arrive. True when
// data is left because the budget was spent; either poll then wakes the poll thread again,
// so that the rest is taken after the thread's other waiting work.
bool pollQueuedReads();

// What the rows took but have not stored, as read-journal records: the reads that wait for an
// answer or were ignored (waiting_reads.h), then the bytes not finished into reads yet. What
// a fresh journal starts with.
std::vector<std::string> unstoredDeviceReads();

// Stops every row, frees the retired threads that have ended, leaves the reads that still
// wait for an answer to the read journal, takes the open questions down and forgets the
// race's location mapping (race close or program end).
void stopDeviceRows();

// While the reads are held (a workstation whose link to its race is lost), the rows go on
// taking what their devices send, answering them and keeping the blocks in the read journal,
// but store no read: the reads are put back from the journal once the race is there again
// (read_replay.h). Poll thread.
void holdDeviceReads(bool held);
bool deviceReadsHeld();
// The reads the rows decoded and did not store since they were last held.
long heldDeviceReadCount();
// A workstation that can keep its rows' reads neither on its disk nor at its server lets
// the devices whose protocol allows it keep them: a MyLaps store is then not acknowledged
// (nor taken), and the decoder sends it again. Any thread.
void letDevicesKeepReads(bool keep);
bool devicesKeepReads();
// The race closes while the rows go on: the reads that wait in them (for a look-up, an
// answer, or set aside) are let go without a word, since the read journal keeps them; the
// questions are taken down and the race's location mapping is forgotten.
void leaveRaceWithRowsRunning();
