#pragma once
// The results tests' open race: the shared race fixture's results race (a bib, the first
// search area, and a division) with the events each test adds.

#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/events_file.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "support/unforced_disk_writes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

// The results race's records, written to its data file as every writer writes them.
class ResultsRecords {
public:
    explicit ResultsRecords(SessionRace& race) : race_(race) {}

    // Appends a record with the bib (right-justified) and the division; its number.
    int addRecord(const std::string& bib, const std::string& division = "", bool live = true) {
        const int record = race_.appendRecord(recordImage(resultsRaceFields(), {bib, division}, !live));
        EXPECT_GE(record, 0) << "the record of bib " << bib << " was not written";
        return record;
    }
    // Appends n records, each with its record number as its bib.
    void addRecords(int n) {
        std::vector<std::string> images;
        const int first = recordCount();
        for (int i = 0; i < n; ++i) images.push_back(recordImage(resultsRaceFields(), {std::to_string(first + i)}));
        EXPECT_TRUE(race_.appendRecords(images)) << n << " records were not written";
    }
    void setLive(int record, bool live) { EXPECT_TRUE(race_.setLive(record, live)) << "record " << record; }
    // The record count, record 0 included.
    int recordCount() const { return race_.recordCount(); }

private:
    SessionRace& race_;
};

// A test with the results race open (RaceOptions::results(), the shared race fixture) in a
// temporary folder, without events: its one default event is dropped, and the test adds its
// own. The headless UI is reset.
class OpenRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open()) << "the results race did not open";
        free_events();
        ui::HeadlessUi::instance().reset();
    }
    void TearDown() override { race.close(); }

    // An event of the given capacity (0: without arrays) appended to eventList.
    LocalEventResults* addEvent(const std::string& name, int capacity = 100) {
        auto* e = capacity > 0 ? new LocalEventResults(name, capacity) : new LocalEventResults(name);
        LocalEventResults* last = eventList;
        while (last && last->next()) last = last->next();
        if (last) last->setNext(e);
        else eventList = e;
        return e;
    }

    // The field numbers of the bib (the first search area) and the division.
    int bibField() { return race.db().findField("Bib")->next->entryNumber; }
    int divisionField() { return race.db().findField("Div")->next->entryNumber; }

    std::vector<ui::HeadlessUi::ShownBox> boxes() { return ui::HeadlessUi::instance().boxes(); }

    // The names of the files and folders in the race folder.
    std::set<std::string> folderEntries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    SessionRace race{RaceOptions::results()};
    const TempDir& dir = race.dir();
    ResultsRecords db{race};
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
