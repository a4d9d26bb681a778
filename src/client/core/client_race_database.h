#pragma once
// The workstation's database of the race open on the server: the record engine over the
// race's form (fetched at race open) whose records are the server's, and the records seam
// over the link. QVClient installs both while the race is open (client_backends.cpp).

#include "client/core/remote_record_store.h"
#include "racedb/race_database.h"
#include "racedb/record_engine.h"

#include <string>

class TCPClient;

class ClientRaceDatabase : public RaceDatabase {
public:
    // Reads the form; throws as RecordEngine's form-path constructor when it cannot.
    ClientRaceDatabase(TCPClient& link, const std::string& formPath);

    RecordEngine* mainDatabase() override { return &engine_; }
    FieldDef* standardField(StandardFieldKind kind) override;
    RecordStore& records() { return store_; }

private:
    // Each keeps a reference to the other; neither uses it while they are built.
    RemoteRecordStore store_;
    RecordEngine engine_;
};
