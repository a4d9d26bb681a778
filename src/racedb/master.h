#pragma once
// Master: the open race's data from opening to closing. It builds the race database over
// the race's form, opens (or creates, or converts from the older comma-separated file) the
// data file, loads the records (their keys and live flags; the bib index waits for its first
// use), the events with their result files and the update rules, and keeps the data file open while the race is. Closing stops every worker
// that uses the race (registered with addStopper: the server, device rows, transfers),
// writes the result files and frees everything in order.
//
// The race window (MasterWindow) shows it; only one race is open at a time. Everything here
// runs on the UI thread except the capacity growth of the events, which follows the
// database from whatever thread adds records.

#include "core/race_session_interface.h"
#include "racedb/results_database_from_state.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordEngine;

class Master;


class Master {
public:
    Master();
    // Frees whatever is still open, without writing.
    ~Master();
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    // The race being opened or open; null otherwise.
    static Master* current();

    // Builds the race database over the form (<race>.frm) of the race named by raceFolder and
    // raceName. Throws std::runtime_error when the form cannot be read.
    void buildDatabase(const std::string& formPath);
    // False for a form without data fields.
    bool hasFields() const;
    // The size of the form's screen.
    int formRows() const;
    int formColumns() const;

    // Loads the race: the data file (made when missing), records and their keys, events and
    // their result files, the update rules, the data file kept open, the reads of a read
    // journal left by an unclean end, and the device rows with "Auto enable timer". Throws std::runtime_error when the data file can neither be
    // opened nor made; nothing of the race then stays.
    void openRace();
    // The race's window exists: starts the server and runs the start-up listing.
    void startRace();
    // Frees whatever buildDatabase or openRace made, without writing anything.
    void discard();
    // Closes the race: stops the registered workers and waits for them, closes the data
    // file, writes and frees the events (and removes the read journal when every file was
    // written), frees the database and the update rules, and turns the auto-run listings off.
    void ClearMemory();

    bool databaseLoaded() const { return loaded_; }
    // After an import: events, result arrays and rules follow the new records.
    void reloadAfterImport();
    // The rules file's last-write time when the rules were loaded; 0 when they were not.
    uint64_t rulesFileTime() const;
    // Empties the update rules, loads the rules file again and finds the standard fields.
    void reloadRules();
    // Marks the data field with this name as tracked for the online services; false when
    // there is none.
    bool markMappedField(const std::string& name);

    // The race's main database; null before buildDatabase and after closing.
    RecordEngine* database() { return database_.get(); }

    // Registers what must be stopped, and waited for, before the race's data is freed.
    // Stoppers run last registered first. Returns an id for removeStopper.
    int addStopper(std::string name, std::function<void()> stopAndWait);
    void removeStopper(int id);

    // Opens, converts or creates the data file, loads records and events, and
    // starts the device rows; false (after a warning) when there is no data file to use.
    bool ent();

private:
    struct Stopper {
        int id;
        std::string name;
        std::function<void()> stopAndWait;
    };

    void runStoppers();
    void closeDataFile();
    // Frees the events; with write set, their result files are written first.
    void freeEvents(bool write);
    // Frees the database part of the race's state.
    void free_database();

    std::unique_ptr<RecordEngine> database_;
    EngineResultsView resultsView_;
    int capacityListener_ = 0;
    bool loaded_ = false;
    std::vector<Stopper> stoppers_;
    int nextStopperId_ = 1;
};

// Writes the data file <race>.DTA from the older comma-separated file <race>.CDA, one record
// per line, each value fitted to its field (justification and case rules applied). False
// when the data file could not be written.
bool convertCdaFile(RecordEngine& database, FILE* cda, const std::string& dataFilePath);

// The bandit record of a new data file: the "Bandit number" setting in the first data field,
// right-justified to the first search area's search length.
std::string banditRecord(RecordEngine& database);
