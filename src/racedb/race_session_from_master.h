#pragma once
// The race session of the program: what the main window asks of the race's data when it
// opens and closes a race (core/race_session_interface.h), carried out by Master. What runs
// beside the race (device rows, the server) is reached through the RaceParts that the
// program's start-up installs.

#include "core/race_session_interface.h"
#include "racedb/master.h"
#include "racedb/race_parts.h"

class MasterRaceSession : public RaceSession {
public:
    void buildDatabase(const std::string& formPath) override { master_.buildDatabase(formPath); }
    bool hasFields() const override { return master_.hasFields(); }
    int formRows() const override { return master_.formRows(); }
    int formColumns() const override { return master_.formColumns(); }
    void openRace() override { master_.openRace(); }
    void startRace() override { master_.startRace(); }
    void discard() override { master_.discard(); }
    void clearMemory() override;

    bool databaseLoaded() const override { return master_.databaseLoaded(); }
    uint64_t rulesFileTime() const override { return master_.rulesFileTime(); }
    void reloadRules() override { master_.reloadRules(); }
    bool markMappedField(const std::string& name) override { return master_.markMappedField(name); }

    std::optional<ServerInfo> server() const override {
        return raceParts().serverInfo();
    }
    void purgeServer() override {
        raceParts().purgeServer();
    }
    int serverClientCount() const override {
        return raceParts().serverClientCount();
    }

    Master& master() { return master_; }

private:
    Master master_;
};
