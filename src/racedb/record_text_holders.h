#pragma once
// Installs the online profile's per-record texts (registration ids, modification stamps)
// into the open race's records; null removes them. Only the program's wiring calls it.

class RecordTextHolder;

void installRecordTextHolders(RecordTextHolder* registrationIds, RecordTextHolder* modificationStamps);
