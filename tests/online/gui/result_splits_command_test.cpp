// "Manage Splits" in the running main window against the stand-in service: the event picked
// and the splits edited with real keys, "Overall" created for an event without sets, the
// edited splits posted as CSV, and nothing deleted online.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "support/stand_in_helpers.h"
#include "ui/online/online_selection_dialogs.h"
#include "ui/base/command_ids.h"
#include "ui/online/result_splits_dialog.h"
#include "ui/workspace.h"

#include "online_window_helpers.h"

#include <wx/listbox.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qvtest::answerList;
using qvtest::ModalAnswers;
using qvtest::writeSetting;

class ManageSplitsWithRealKeys : public qvtest::MainWindowTest {
protected:
    void TearDown() override {
        closeRaceOnlineClients();
        MainWindowTest::TearDown();
    }
};

Json::Value splitsLogin() {
    Json::Value reply;
    reply["tmp_key"] = "split-key-3";
    reply["tmp_secret"] = "split-secret-9";
    reply["user"]["user"]["first_name"] = "Ann";
    reply["user"]["user"]["last_name"] = "Lee";
    return reply;
}

TEST_F(ManageSplitsWithRealKeys, OverallIsCreatedAndTheEditedSplitsArePosted) {
    Json::Value none;
    none["individual_results_sets"] = Json::arrayValue;
    Json::Value overall = none;
    overall["individual_results_sets"][0]["individual_result_set_id"] = 31;
    overall["individual_results_sets"][0]["individual_result_set_name"] = "Overall";
    Json::Value created;
    created["individual_result_set_id"] = 31;
    Json::Value splits;
    splits["result_set_splits"][0]["split_name"] = "5K";
    splits["result_set_splits"][0]["split_distance"] = 5;
    splits["result_set_splits"][0]["split_distance_units"] = "K";
    const std::string sets = "/rest/race/789/results/get-result-sets/";
    qvtest::ServiceStandIn service(answerList(
        {qvtest::standInAnswer("POST", "/rest/login/", splitsLogin()), qvtest::standInAnswer("GET", sets, none),
         qvtest::standInAnswer("GET", sets, overall),
         qvtest::standInAnswer("POST", "/rest/race/789/results/new-result-set", created),
         qvtest::standInAnswer("GET", "/rest/race/789/results/result-set-splits/", splits),
         qvtest::standInAnswer("POST", "/rest/race/789/results/result-set-splits/", Json::objectValue)}));
    ASSERT_TRUE(service.started());
    writeSetting("RunSignUp base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    std::ofstream(raceDir() / "RunSignUpRace.txt", std::ios::binary)
        << R"({"race": {"race_id": 789, "next_date": "", "events": [)"
        << R"({"name": "5K", "start_time": "6/1/2025 8:00", "event_id": 11},)"
        << R"({"name": "10K", "start_time": "6/1/2025 9:00", "event_id": 456}]}})";
    ASSERT_EQ(raceOnlineClient(OnlineService::RunSignUp)->signIn("ann", "pw", true), OnlineStatus::Ok);

    {
        ModalAnswers answers(
            {[](wxDialog& d) {
                 // The events sorted by name: 10K, then 5K.
                 auto& events = dynamic_cast<SelectOnlineResults&>(d);
                 EXPECT_EQ(events.list()->GetString(0).utf8_string(), "10K");
                 events.list()->SetSelection(0);
                 ModalAnswers::keys("Return")(d);
             },
             [](wxDialog& d) {
                 EXPECT_EQ(d.GetTitle(), kResultFieldsCaption);
                 ModalAnswers::keys("alt+a")(d);
             },
             [](wxDialog& d) {
                 EXPECT_EQ(d.GetTitle(), kSplitCaption);
                 // The Result Fields dialog is answered once more when this one has closed.
                 if (d.GetParent()) d.GetParent()->SetName("");
                 ModalAnswers::typeInto("name", "B r i d g e Tab 3 period 5 alt+k alt+o")(d);
             },
             [](wxDialog& d) {
                 EXPECT_EQ(d.GetTitle(), kResultFieldsCaption);
                 ModalAnswers::keys("alt+o")(d);
             }},
            std::chrono::seconds(20));
        command(CM_RUN_SIGN_UP_SET_UP_SPLITS);
        EXPECT_TRUE(waitFor([&] { return service.requests().size() >= 6u; }, 20000));
        EXPECT_EQ(answers.answered(), 4);
        EXPECT_FALSE(answers.timedOut());
    }
    const std::vector<Json::Value> requests = service.requests();
    ASSERT_EQ(requests.size(), 6u);
    for (const Json::Value& r : requests) EXPECT_EQ(r["path"].asString().find("delete"), std::string::npos);
    EXPECT_EQ(requests[1]["query"]["event_id"][0].asString(), "456");
    EXPECT_EQ(requests[2]["request_json"]["individual_result_set_name"].asString(), "Overall");
    EXPECT_EQ(requests[4]["query"]["individual_result_set_id"][0].asString(), "31");
    const Json::Value& rows = requests[5]["request_csv"];
    ASSERT_EQ(rows.size(), 3u) << requests[5]["body"].asString();
    EXPECT_EQ(rows[1][0].asString() + "," + rows[1][1].asString() + "," + rows[1][2].asString(), "5K,5,K");
    EXPECT_EQ(rows[2][0].asString() + "," + rows[2][1].asString() + "," + rows[2][2].asString(), "Bridge,3.5,K");
}

}  // namespace
