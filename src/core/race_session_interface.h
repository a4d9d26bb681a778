#pragma once
// What the main window asks of the race's data when it opens and closes a race. The race
// database's session implements it and installs it at start; while none is installed no race
// can be opened. Everything here runs on the UI thread.
//
// Opening calls buildDatabase, then (when the form has fields) openRace and startRace. When
// the opening stops after buildDatabase, discard frees what was built. Closing calls
// clearMemory once every window of the race has agreed to close and the device and transfer
// threads have been stopped.

#include <cstdint>
#include <optional>
#include <string>

class RaceSession {
public:
    virtual ~RaceSession() = default;

    // Builds the race database over the form (.frm) file. Throws std::exception when the form
    // cannot be read.
    virtual void buildDatabase(const std::string& formPath) = 0;
    // False for a form without entries.
    virtual bool hasFields() const = 0;
    // The size of the form's screen.
    virtual int formRows() const = 0;
    virtual int formColumns() const = 0;
    // Loads the race: the data file (made when missing), records, events and their results,
    // the update rules, and with "Auto enable timer" the device rows.
    virtual void openRace() = 0;
    // The race's window exists: starts the server when a port is set and runs the start-up
    // listing.
    virtual void startRace() = 0;
    // Frees whatever buildDatabase or openRace made, without writing anything.
    virtual void discard() = 0;
    // Writes every event's result files and frees the race: data file, events, database,
    // update rules, auto-run listings, server.
    virtual void clearMemory() = 0;

    // While a race is open.
    virtual bool databaseLoaded() const = 0;
    // The rules file's last-write time when the rules were last loaded; 0 when they were not.
    virtual uint64_t rulesFileTime() const = 0;
    // Empties the update rules, loads the rules file again and finds the standard fields.
    virtual void reloadRules() = 0;
    // Sets the online-mapped flag of the data field with this name; false when there is none.
    virtual bool markMappedField(const std::string& name) = 0;

    // The race's server: listening port and host text.
    struct ServerInfo {
        int port = 0;
        std::string host;
        // False while another program holds the port (the server tries again).
        bool listening = false;
        // The fingerprint of the server's certificate, which workstations compare before they
        // trust the server; empty without one.
        std::string fingerprint;
    };
    virtual std::optional<ServerInfo> server() const { return std::nullopt; }
    // Drops the server's finished client connections.
    virtual void purgeServer() {}
    // How many client connections the server lists; -1 without a server or client list.
    virtual int serverClientCount() const { return -1; }
};

// The installed session; null while none is installed. Not owned.
RaceSession* raceSession();
void installRaceSession(RaceSession* session);
