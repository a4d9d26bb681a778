#pragma once
// The race session over what the race database offers today: the form, the data file (made
// with its bandit record when missing), the record keys and indexes, the events with their
// results, and with "Auto enable timer" the saved device rows. It reads no update rules and
// runs no server. The program installs it at start unless a fuller session has been installed.

#include "core/race_session.h"
#include "racedb/engine_results_view.h"

#include <memory>

class SMS;

class BasicRaceSession : public RaceSession {
public:
    BasicRaceSession();
    ~BasicRaceSession() override;

    void buildDatabase(const std::string& formPath) override;
    bool hasFields() const override;
    int formRows() const override;
    int formColumns() const override;
    void openRace() override;
    void startRace() override {}
    void discard() override;
    void clearMemory() override;

    bool databaseLoaded() const override { return loaded_; }
    uint64_t rulesFileTime() const override { return rulesTime_; }
    void reloadRules() override;
    bool markMappedField(const std::string& name) override;

    // The number of times the rules were loaded since the race opened.
    int rulesLoads() const { return rulesLoads_; }

private:
    void noteRulesFile();

    std::unique_ptr<SMS> database_;
    EngineResultsView view_;
    bool loaded_ = false;
    uint64_t rulesTime_ = 0;
    int rulesLoads_ = 0;
};
