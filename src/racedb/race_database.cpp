#include "racedb/race_database.h"

#include "racedb/database_state.h"
#include "racedb/record_engine.h"

#include <atomic>

namespace {

std::atomic<RaceDatabase*> installed{nullptr};

}  // namespace

FieldDef* RaceDatabase::mainForm() {
    RecordEngine* database = mainDatabase();
    return database ? database->form : nullptr;
}

RecordEngine* LocalRaceDatabase::mainDatabase() { return dbState().mainDatabase; }

FieldDef* LocalRaceDatabase::standardField(StandardFieldKind kind) {
    DatabaseState::ReadLock lock = dbState().readLock();
    return kind == StandardFieldKind::Sex ? dbState().sexField.field : dbState().ageField.field;
}

RaceDatabase& raceDatabase() {
    static LocalRaceDatabase local;
    RaceDatabase* database = installed.load();
    return database ? *database : local;
}

void installRaceDatabase(RaceDatabase* database) { installed = database; }
