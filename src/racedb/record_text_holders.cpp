#include "racedb/record_text_holders.h"

#include "racedb/database_state.h"

void installRecordTextHolders(RecordTextHolder* registrationIds, RecordTextHolder* modificationStamps) {
    DatabaseState& db = dbState();
    const auto lock = db.writeLock();
    db.registrationIdHolder = registrationIds;
    db.modifiedHolder = modificationStamps;
}
