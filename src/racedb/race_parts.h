#pragma once
// RaceParts: what the open race starts and tells beside its data: the device rows, the
// multi-user server, the start-up listing, the workers that must stop before it is freed, the
// reads of an older read journal, the timing locations and chip files of the events and the
// online services' uploads. The program's start-up
// wiring installs the implementation; each default does what the program does without that
// part (nothing, or an empty answer). UI thread unless said otherwise.

#include "core/installed.h"
#include "core/race_session_interface.h"
#include "core/ui_host.h"
#include "racedb/results_reload.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Dictionary;
class EventResults;
class Master;

class RaceParts {
public:
    virtual ~RaceParts() = default;

    // ---- The race's opening ----
    // The race's data is loaded (a place to register with Master::addStopper the workers
    // that may start while the race is open).
    virtual void raceOpened(Master&) {}
    // The race's data is freed and its journal ended (after the stoppers and the close's
    // save): what the parts keep of this race goes, so another race never answers by it.
    virtual void raceClosed() {}
    // The race's events are read, before any device starts: loads the events' location
    // mapping, asking whether to keep its file.
    virtual void loadLocationMapping(Master&) {}
    // "Auto enable timer" is on: starts the saved device rows.
    virtual void startDevices(Master&) {}
    // "TCP server port" is not 0: starts the multi-user server.
    virtual void startServer(Master&) {}
    // Runs the listing named by the startup= option.
    virtual void runStartupListing(Master&, const std::string& /*listing*/) {}
    // Puts the reads of a read journal left by an unclean end back through the device rows'
    // processing; false without them (the reads then stay in the journal for a later opening).
    [[nodiscard]] virtual bool putBackReads(const std::vector<std::string>& /*records*/) { return false; }
    // How many reads the device rows took that wait for the user's answer or were set aside.
    virtual int readsWaiting() { return 0; }
    // A reload of the event's result files (results_reload.h): stores again into `into` (the
    // event, or a copy of it as its files hold it) the event's reads that these records of the
    // read journal hold, as they were stored (any thread, under the event's lock). Without the
    // devices' part nothing is stored again.
    virtual ReadsKept storeReadsAgain(EventResults& /*into*/, const EventResults& /*event*/,
                                      const std::vector<std::string>& /*records*/) {
        return {};
    }
    // What these records of the read journal are, one for each: the event's reads as they
    // were stored, with the serials they were stored with (any thread). Without the devices'
    // part, none is a read.
    virtual std::vector<JournalledRead> journalledReads(const EventResults& /*event*/,
                                                       const std::vector<std::string>& records) {
        return std::vector<JournalledRead>(records.size());
    }
    // An import has rebuilt the search areas: the open race reloads what depends on the
    // records (reloadRaceAfterImport, delimited_import.h).
    virtual void importFinished();

    // ---- The timing devices' part of the events ----
    // The race's location mapping ("events_mapping.ini"), loaded on first use; null for none.
    virtual Dictionary* locationMapping() { return nullptr; }
    // The open question whether to keep the race's mapping file; null when none is open.
    virtual std::shared_ptr<ui::AnswerSlot> mappingQuestion() { return nullptr; }
    // Parses one line of an event's chip results file into it; true stops the file. Without
    // a parser every line is passed over.
    virtual bool parseChipLine(const std::string& /*line*/, EventResults* /*event*/) { return false; }
    // Whether a device read is tested against its event's pre-event before it is stored. A
    // workstation stores it untested: the test would ask the server for every finisher of
    // the pre-event, and the server tests its own rows' reads.
    virtual bool appliesPreEventRules() { return true; }
    // Whether an NK 2000 XC transfer shows the wait dialog while it runs. A workstation never
    // opens it (nor closes another dialog at the transfer's end).
    virtual bool showsTransferWait() { return true; }

    // ---- The running server, as the main window shows it ----
    // Its port and host; no value without a server.
    virtual std::optional<RaceSession::ServerInfo> serverInfo() { return std::nullopt; }
    // Its number of client connections; -1 without a server.
    virtual int serverClientCount() { return -1; }
    // Drops its ended connections.
    virtual void purgeServer() {}

    // ---- The online services (any thread that writes records) ----
    // Uploads one changed entrant to the services whose sync switch is on; how many took it.
    virtual int uploadEntrant(int /*record*/) { return 0; }
    // A record was deleted: its online registration id is dropped.
    virtual void recordDeleted(int /*record*/) {}
};

Installed<RaceParts>& racePartsSlot();
inline RaceParts& raceParts() { return racePartsSlot().get(); }
