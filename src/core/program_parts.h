#pragma once
// ProgramParts: the work of the program's other parts (device rows, listings, the online
// services, the race's upkeep, the main window's figures) that the main window and the main
// loop start. The program's start-up wiring installs the implementation; each default does
// what the program does without that part (nothing, or an empty answer). UI thread unless
// said otherwise.

#include "core/installed.h"
#include "core/race_state.h"

#include <string>

class EventResults;

class ProgramParts {
public:
    virtual ~ProgramParts() = default;

    // ---- The main window's set-up and the opening and closing of a race ----
    // Loads the chip-code converter of "Tiris2CC.DLL" (known to hold Int2CC).
    virtual void loadChipConverter() {}
    // Empties the scheduled listing jobs (opening and closing).
    virtual void clearScheduledListings() {}
    // Deletes the events-mapping dictionary of the race (opening and closing).
    virtual void deleteEventsMapping() {}
    // Reads the race's online profile (its online system among it).
    virtual void loadOnlineProfile() {}
    // The field-mapping file of the current online system; empty when none.
    virtual std::string mappingFilePath() { return {}; }
    // Refreshes the online-system check marks of the main menu.
    virtual void updateOnlineSystemChecks() {}
    // Restores the sync switches from their marker files (may ask the user).
    virtual void restoreSyncSwitches() {}
    // Signs in to the race's online system ("Auto login").
    virtual void signInOnlineSystem() {}
    // Sends the race statistics to the owner's service when the network is up.
    virtual void sendRaceStatistics() {}
    // Stops the device rows' threads and waits for them.
    virtual void stopDevices() {}
    // Deletes the race's custom-variable dictionary.
    virtual void deleteCustomVariables() {}
    // Saves the online profile and clears the registration ids and modification stamps.
    virtual void saveOnlineProfile() {}
    // Writes or deletes the sync marker files and releases the online clients.
    virtual void closeOnlineServices() {}
    // The number of external-timer device rows.
    virtual int deviceRowCount() { return 0; }
    // The choices of the Listings window's pop-ups for its current auto-run listing: the
    // interval in seconds (counted from now), the event, and a copy of the listing for every
    // event that is not a select event ("All").
    virtual void setAutoRunInterval(int /*seconds*/) {}
    virtual void setAutoRunEvent(EventResults& /*event*/) {}
    virtual void setAutoRunAllEvents() {}

    // ---- The main loop ----
    // True while the program has a race open, so that the loop does the race's work: QVServer's
    // own race, or the server's race a workstation opened over its link.
    virtual bool raceOpen() { return raceState().raceOpen; }
    // The reader text and counts of the last reader status line, or empty (message pane).
    virtual std::string readerProgress() { return {}; }
    // Repaints the Listings window's list.
    virtual void refreshListings() {}
    // Takes the device rows' pending reads; the tick count lets it pace its own checks.
    virtual void pollDevices(long /*tick*/) {}
    // The same while no race is open, for rows that go on without one (a workstation's while
    // its link is lost); they pace their own checks.
    virtual void pollDevicesWithoutRace() {}
    // Takes the reads that device threads queued since the last poll, between ticks; true
    // when some are left for another call (its time budget was spent).
    virtual bool takeQueuedReads() { return false; }
    // Feeds the chip files of the events with auto-load to the chip-read parser.
    virtual void loadAutoChipFiles() {}
    // Saves the open race's results (and a copy of its data file) on the auto-save period.
    virtual void autoSave() {}
    // Makes the runner of the auto-run listings; called once, on the first due tick.
    virtual void createAutoRunner() {}
    // Whether this program runs auto-run listing files; without, the loop leaves them listed.
    virtual bool runsAutoRunFiles() const { return false; }
    // Runs one auto-run listing file (on a worker thread).
    virtual void runAutoRunFile(const std::string& /*file*/) {}
    // The scheduled listing jobs: partial prints, live uploads and timed runs.
    virtual void scheduledListings() {}
    // Whether this program carries out sync commands; without, the loop starts no sync run.
    virtual bool runsSyncCommands() const { return false; }
    // Carries out one sync command (on a worker thread).
    virtual void syncCommand(int /*command*/) {}
    // Shows the open race's figures on the main window (once a second).
    virtual void showRaceFigures() {}
};

Installed<ProgramParts>& programPartsSlot();
inline ProgramParts& programParts() { return programPartsSlot().get(); }

// The main window's set-up step of both programs: "Tiris2CC.DLL" of the program's folder, when
// there, has its converter loaded through the program's parts; one without "Int2CC" says
// "Problem finding Int2CC()" and leaves the codes unconverted.
void loadChipConverterAtSetUp();
