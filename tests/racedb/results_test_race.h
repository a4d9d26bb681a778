#pragma once
// A small open race for the results tests: a race folder in a temporary folder and a race
// database of records with a bib (field 1, the first search area) and a division (field 2).

#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/events_file.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtest {

class FakeResultsDatabase : public ResultsDatabaseView {
public:
    static constexpr int kBibField = 1;
    static constexpr int kDivisionField = 2;

    explicit FakeResultsDatabase(int bibLength = 5, int divisionLength = 3)
        : bibLength_(bibLength), divisionLength_(divisionLength) {
        addRecord("0");  // record 0, the bandit record
    }

    // Appends a record; its bib is right-justified in the bib width. Returns its number.
    int addRecord(const std::string& bib, const std::string& division = "", bool live = true) {
        std::string key(static_cast<size_t>(bibLength_), ' ');
        key.replace(key.size() - bib.size(), bib.size(), bib);
        bibs_.push_back(key);
        std::string div = division.substr(0, static_cast<size_t>(divisionLength_));
        div.resize(static_cast<size_t>(divisionLength_), ' ');
        divisions_.push_back(div);
        live_.push_back(live);
        return static_cast<int>(bibs_.size()) - 1;
    }
    // Records 1 .. n with bibs "1" .. "n".
    void addRecords(int n) {
        for (int i = 0; i < n; ++i) addRecord(std::to_string(bibs_.size()));
    }
    void setLive(int record, bool live) { live_[static_cast<size_t>(record)] = live; }

    int recordCount() const override { return static_cast<int>(bibs_.size()); }
    bool isRecordInUse(int record) const override {
        return record >= 0 && record < recordCount() && live_[static_cast<size_t>(record)];
    }
    int bibLength() const override { return bibLength_; }
    std::string bibKey(int record) const override { return bibs_.at(static_cast<size_t>(record)); }
    int fieldSearchLength(int field) const override {
        return field == kBibField ? bibLength_ : field == kDivisionField ? divisionLength_ : -1;
    }
    std::string fieldSearchKey(int field, int record) const override {
        return field == kBibField ? bibs_.at(static_cast<size_t>(record)) : divisions_.at(static_cast<size_t>(record));
    }

private:
    int bibLength_;
    int divisionLength_;
    std::vector<std::string> bibs_;
    std::vector<std::string> divisions_;
    std::vector<bool> live_;
};

// A test with an open race: raceFolder in a temporary folder, the fake database installed,
// the headless UI reset, and the event list freed afterwards.
class OpenRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        raceFolder = dir.folder();
        raceName = "race";
        setResultsDatabase(&db);
        ui::HeadlessUi::instance().reset();
    }
    void TearDown() override {
        free_events();
        setResultsDatabase(nullptr);
        raceFolder.clear();
    }

    // An event of the given capacity (0: without arrays) appended to eventList.
    EventResults* addEvent(const std::string& name, int capacity = 100) {
        auto* e = capacity > 0 ? new EventResults(name, capacity) : new EventResults(name);
        EventResults** link = &eventList;
        while (*link) link = &(*link)->next;
        *link = e;
        return e;
    }

    std::vector<ui::HeadlessUi::ShownBox> boxes() { return ui::HeadlessUi::instance().boxes(); }

    TempDir dir;
    FakeResultsDatabase db;
};

// Appends places with their times.
inline void appendResults(EventResults& e, const std::vector<std::pair<int, int>>& recordAndTime) {
    for (auto [record, time] : recordAndTime) {
        e.setFin(record);
        e.setTime(time);
    }
}

inline std::vector<int> finishOrder(EventResults& e) {
    return e.getFinsInNewlyAllocatedArray(0, e.getN_bibs()).value_or(std::vector<int>{});
}
inline std::vector<int> times(EventResults& e) {
    return e.getTimesInNewlyAllocatedArray(0, e.getN_times()).value_or(std::vector<int>{});
}

}  // namespace qvtest
