// Two desks on one event of the real server (in a process of its own): the workstation's
// results editor edits places while another workstation changes them, between the editor's
// requests and while one of its boxes is up. The scenarios both programs share are those of
// support/desk_scenarios.h, run here over the wire; what only a workstation does is below.

#include "client/core/client_race.h"
#include "client/core/remote_event.h"
#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/internal_clock.h"
#include "core/protocol/results_replies.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/race_events.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "support/desk_scenarios.h"
#include "support/scripted_server_helpers.h"
#include "support/served_desks.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class DesksMeet : public qvtest::ServedDesks, public qvtest::DeskSides {
protected:
    void SetUp() override {
        saved_ = Settings;
        Settings.autoRefresh = false;
        Settings.notFoundAdded = false;
        Settings.popupForDuplicates = false;
        Settings.warnOnDelete = true;
        Settings.fractionalTimes = true;
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        ui::installUiHost(&boxes);
        // The scenarios' runners: bibs 1001 .. 1020.
        server.addRunners(20);
        ASSERT_NO_FATAL_FAILURE(openDesks(true));
    }
    void TearDown() override {
        internalTimer = 0;
        model.reset();
        race.close();
        ui::installUiHost(&ui::HeadlessUi::instance());
        Settings = saved_;
    }

    // ---- The desks of the shared scenarios ----
    int runner(int n) override { return 5 + n; }  // after the race's own five records
    std::string bib(int n) override { return std::to_string(qvtest::ServedRace::kFirstAddedBib + n); }
    EventResults& editorEvent() override { return *fiveK; }
    ResultsEditorProfile editorProfile(bool undoes) override {
        ResultsEditorProfile profile = workstationEditorProfile();
        profile.undoesDeletes = undoes;
        return profile;
    }
    EventResults& otherDesk() override { return *otherFiveK; }
    ResultsStore::ReadStore read(ResultsStore::ReadKind kind, int record, int time) override {
        namespace op = protocol::results_op;
        const std::optional<std::string> request =
            protocol::resultsRequest("5K", op::kStoreRead,
                                     {std::to_string(static_cast<int>(kind)), std::to_string(record),
                                      std::to_string(time), "desk-" + std::to_string(++reads_)});
        const std::optional<protocol::StoredReadReply> reply =
            request ? resultsStoredRead(*other, *request) : std::nullopt;
        if (!reply || reply->answer < 0) return ResultsStore::ReadStore::Failed;
        return reply->answer > 0 ? ResultsStore::ReadStore::Duplicate : ResultsStore::ReadStore::Ok;
    }
    void countChanges() override { counted_ = relay->sent().size(); }
    std::optional<int> changesSent() override {
        const std::string sent = relay->sent().substr(counted_);
        int changes = 0;
        for (const char* op :
             {"|editPlaces|", "|changeBlock|", "|storeEntry|", "|insertPlace|", "|insertFin|", "|insertTime|",
              "|setFin", "|setTime", "|setPlace|", "|deleteFin|", "|deleteTime|", "|deletePlace|"})
            for (size_t at = sent.find(op); at != std::string::npos; at = sent.find(op, at + 1)) ++changes;
        return changes;
    }

    qvtest::DeskBoxes boxes;
    std::unique_ptr<ResultsEditorModel> model;
    ProgramSettings saved_;
    int reads_ = 0;
    size_t counted_ = 0;
};

// Every scenario of two desks, with the workstation's editor over the server and the other
// desk a second workstation: each ends as it says, a put-back is one request.
TEST_F(DesksMeet, EveryScenarioOfTwoDesksEndsAsItSays) { qvtest::runDeskScenarios(*this, boxes); }

// A select-timing event with the internal timer running: a bib typed at place 2 goes with the
// timer's time as one entry, one request, and both land at place 2.
TEST_F(DesksMeet, ASelectTimingBibAndItsStampedTimeAreOneEntryAtTheLinesPlace) {
    // The race's own 5K: runners 1, 2 and 5.
    const std::vector<int> fins = otherFiveK->getFinsInNewlyAllocatedArray(0, 3).value_or(std::vector<int>{});
    const std::vector<int> times = otherFiveK->getTimesInNewlyAllocatedArray(0, 3).value_or(std::vector<int>{});
    ASSERT_EQ(fins.size(), 3u);
    ASSERT_EQ(times.size(), 3u);
    model = std::make_unique<ResultsEditorModel>(*fiveK, 0, EditorCallbacks{}, workstationEditorProfile());
    ResultsEditorModel& m = *model;
    ASSERT_TRUE(m.setup());
    m.setVisibleRows(30);
    m.command(EditorCommand::ModeBibs);
    m.command(EditorCommand::SelectTiming);
    ASSERT_TRUE(fiveK->selectTiming());
    internalTimer = tickCountMs() - 5000;  // started five seconds ago
    m.typeLine("#2");
    m.rows(m.top(), 30, 80);
    countChanges();
    m.typeLine("103");
    internalTimer = 0;
    EXPECT_EQ(changesSent(), 1) << relay->sent().substr(counted_);
    ASSERT_EQ(otherFiveK->getN_bibs(), 4);
    ASSERT_EQ(otherFiveK->getN_times(), 4);
    EXPECT_EQ(otherFiveK->getFin(2), 3);
    EXPECT_GE(otherFiveK->getTime(2), 500);
    EXPECT_LT(otherFiveK->getTime(2), 6000);
    EXPECT_EQ(otherFiveK->getFin(3), fins[1]);
    EXPECT_EQ(otherFiveK->getTime(3), times[1]);
    model.reset();
}

}  // namespace
