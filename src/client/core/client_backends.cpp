#include "client/core/client_backends.h"

#include "client/core/client_race_database.h"
#include "client/core/remote_race_events.h"
#include "client/core/tcp_client.h"
#include "core/event_log.h"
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

// Each back end adds its line to both functions, in the order of the seams above.
void installClientBackends(TCPClient& link) {
    // Records and the main database: the engine over the race's form, its records over the link.
    // A form that cannot be read leaves the local ones, which answer that no race is open.
    std::unique_ptr<ClientRaceDatabase> records;
    try {
        records = std::make_unique<ClientRaceDatabase>(link, raceFilePath("frm"));
    } catch (const char* why) {
        logWrite(LOG_ERROR, "installClientBackends", __LINE__, std::string(why) + ": " + raceFilePath("frm"));
    }
    installRecordStore(records ? &records->records() : nullptr);
    installRaceDatabase(records.get());
    raceRecords = std::move(records);

    // The events of the server's race, read from the events file fetched into the race
    // folder; their results are requests to the server.
    events = std::make_unique<RemoteRaceEvents>(link);
    (void)events->load(raceFolder);
    installRaceEvents(events.get());
}

void removeClientBackends() {
    installRaceEvents(nullptr);
    events.reset();
    installRaceDatabase(nullptr);
    installRecordStore(nullptr);
    raceRecords.reset();
}
