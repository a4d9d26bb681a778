#include "client/core/client_backends.h"

#include "client/core/client_race_database.h"
#include "client/core/device_read_queue.h"
#include "client/core/remote_race_events.h"
#include "client/core/remote_race_files.h"
#include "client/core/tcp_client.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "racedb/race_database.h"
#include "racedb/record_store.h"

#include <memory>

namespace {

// The records and the main database of the race open on the server.
std::unique_ptr<ClientRaceDatabase> raceRecords;
std::unique_ptr<RemoteRaceEvents> events;

}  // namespace

void installClientBackends(TCPClient& link, std::optional<int> records) {
    installRemoteRaceFiles(link);
    installClientRecords(link);
    installClientEvents(link, records);
}

void removeClientBackends() {
    removeClientEvents();
    removeClientRecords();
    removeRemoteRaceFiles();
}

void installClientRecords(TCPClient& link) {
    // Records and the main database: the engine over the race's form, its records over the link.
    // A form that cannot be read leaves the local ones, which answer that no race is open.
    std::unique_ptr<ClientRaceDatabase> records;
    try {
        records = std::make_unique<ClientRaceDatabase>(link, raceFilePath("frm"));
    } catch (const char* why) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, std::string(why) + ": " + raceFilePath("frm"));
    }
    installRecordStore(records ? &records->records() : nullptr);
    installRaceDatabase(records.get());
    raceRecords = std::move(records);
}

void removeClientRecords() {
    installRaceDatabase(nullptr);
    installRecordStore(nullptr);
    raceRecords.reset();
}

void installClientEvents(TCPClient& link, std::optional<int> records) {
    // The events of the server's race, read from the events file fetched into the race
    // folder; their results are requests to the server.
    events = std::make_unique<RemoteRaceEvents>(link);
    (void)events->load(raceFolder, records);
    installRaceEvents(events.get());
    // Device reads waiting from an earlier connection go on this link.
    deviceReadQueue().setLink(&link);
}

void removeClientEvents() {
    deviceReadQueue().setLink(nullptr);
    installRaceEvents(nullptr);
    events.reset();
}
