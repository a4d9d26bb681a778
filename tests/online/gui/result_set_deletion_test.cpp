// "Manage Splits" with result sets besides the first "Overall": they are deleted only after
// the user answers Yes, a set the service would not delete is told and never reported gone,
// and Cut and Paste reorder the splits that are posted back.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "support/stand_in_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/online/online_selection_dialogs.h"
#include "ui/online/result_splits_dialog.h"
#include "ui/workspace.h"

#include "online_window_helpers.h"

#include <gtest/gtest.h>

#include <wx/button.h>

#include <fstream>

namespace {

using qvtest::answerList;
using qvtest::ModalAnswers;
using qvtest::writeSetting;

const std::string kDeletionSets = "/rest/race/789/results/get-result-sets/";
const std::string kDeletionDelete = "/rest/race/789/results/delete-result-set/";
const std::string kDeletionSplits = "/rest/race/789/results/result-set-splits/";

Json::Value deletionSetList(std::initializer_list<std::pair<int, const char*>> sets) {
    Json::Value list;
    list["individual_results_sets"] = Json::arrayValue;
    for (const auto& [id, name] : sets) {
        Json::Value set;
        set["individual_result_set_id"] = id;
        set["individual_result_set_name"] = name;
        list["individual_results_sets"].append(set);
    }
    return list;
}

// Sends the button's click to the dialog, as a click on it does.
void pressDialogButton(wxDialog& dialog, const char* label) {
    for (wxWindow* child : dialog.GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (!button || button->GetLabel() != label) continue;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        return;
    }
    ADD_FAILURE() << "no button " << label;
}

class ResultSetDeletionWithRealKeys : public qvtest::MainWindowTest {
protected:
    void TearDown() override {
        closeRaceOnlineClients();
        MainWindowTest::TearDown();
    }
    void openSignedIn(const qvtest::ServiceStandIn& service) {
        writeSetting("RunSignUp base URL", service.baseUrl("/rest/"));
        writeSetting("Online CA file", service.caFile());
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        std::ofstream(raceDir() / "RunSignUpRace.txt", std::ios::binary)
            << R"({"race": {"race_id": 789, "next_date": "", "events": [)"
            << R"({"name": "10K", "start_time": "6/1/2025 9:00", "event_id": 456}]}})";
        ASSERT_EQ(raceOnlineClient(OnlineService::RunSignUp)->signIn("ann", "pw", true), OnlineStatus::Ok);
    }
    static Json::Value login() {
        Json::Value reply;
        reply["tmp_key"] = "del-key-3";
        reply["tmp_secret"] = "del-secret-9";
        reply["user"]["user"]["first_name"] = "Ann";
        return reply;
    }
    static std::vector<Json::Value> requestsTo(const qvtest::ServiceStandIn& service, const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : service.requests())
            if (r["path"].asString() == path) out.push_back(r);
        return out;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& box : headless().boxes()) out.push_back(box.text);
        return out;
    }
};

TEST_F(ResultSetDeletionWithRealKeys, YesDeletesTheOtherSetsAndARefusalIsTold) {
    Json::Value splits;
    splits["result_set_splits"][0]["split_name"] = "A";
    splits["result_set_splits"][1]["split_name"] = "B";
    splits["result_set_splits"][1]["split_distance"] = 2;
    splits["result_set_splits"][1]["split_distance_units"] = "M";
    Json::Value refused;
    refused["error"]["error_msg"] = "Set has results";
    qvtest::ServiceStandIn service(answerList(
        {qvtest::standInAnswer("POST", "/rest/login/", login()),
         qvtest::standInAnswer("GET", kDeletionSets, deletionSetList({{31, "Overall"}, {32, "5K"}, {33, "Overall"}})),
         qvtest::standInAnswer("GET", kDeletionSets, deletionSetList({{31, "Overall"}, {33, "Overall"}})),
         qvtest::standInAnswer("POST", kDeletionDelete, Json::objectValue),
         qvtest::standInAnswer("POST", kDeletionDelete, refused),
         qvtest::standInAnswer("GET", kDeletionSplits, splits),
         qvtest::standInAnswer("POST", kDeletionSplits, Json::objectValue)}));
    ASSERT_TRUE(service.started());
    openSignedIn(service);
    headless().reset();
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    {
        ModalAnswers answers({[](wxDialog& d) {
                                 EXPECT_EQ(d.GetTitle(), kResultFieldsCaption);
                                 // A is cut and pasted after B, through the buttons' handlers.
                                 pressDialogButton(d, "Cu&t");
                                 pressDialogButton(d, "&Paste");
                                 ModalAnswers::keys("alt+o")(d);
                             }},
                             std::chrono::seconds(20));
        command(CM_RUN_SIGN_UP_SET_UP_SPLITS);
        EXPECT_TRUE(waitFor([&] { return !requestsTo(service, kDeletionSplits).empty() &&
                                         requestsTo(service, kDeletionSplits).back()["method"] == "POST"; },
                            20000));
        EXPECT_EQ(answers.answered(), 1);
    }
    const std::vector<Json::Value> deletes = requestsTo(service, kDeletionDelete);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0]["form"]["individual_result_set_id"][0].asString(), "32");
    EXPECT_EQ(deletes[1]["form"]["individual_result_set_id"][0].asString(), "33");
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("5K, Overall"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "These result sets could not be deleted:\nOverall");
    const std::vector<Json::Value> posted = requestsTo(service, kDeletionSplits);
    const Json::Value& rows = posted.back()["request_csv"];
    ASSERT_EQ(rows.size(), 3u) << posted.back()["body"].asString();
    EXPECT_EQ(rows[1][0].asString() + "," + rows[1][1].asString() + "," + rows[1][2].asString(), "B,2,M");
    EXPECT_EQ(rows[2][0].asString() + "," + rows[2][1].asString() + "," + rows[2][2].asString(), "A,,");
    EXPECT_EQ(posted.back()["form"]["individual_result_set_id"][0].asString(), "31");
}

TEST_F(ResultSetDeletionWithRealKeys, NoKeepsEverySetAndOffersThemAll) {
    qvtest::ServiceStandIn service(answerList(
        {qvtest::standInAnswer("POST", "/rest/login/", login()),
         qvtest::standInAnswer("GET", kDeletionSets, deletionSetList({{41, "Age Groups"}, {42, "Overall"}}))}));
    ASSERT_TRUE(service.started());
    openSignedIn(service);
    headless().reset();
    headless().scriptAnswer(ui::BoxAnswer::No);
    {
        ModalAnswers answers({[](wxDialog& d) {
                                 EXPECT_NE(dynamic_cast<SelectOnlineCategory*>(&d), nullptr) << d.GetTitle();
                                 ModalAnswers::keys("Escape")(d);
                             }},
                             std::chrono::seconds(20));
        command(CM_RUN_SIGN_UP_SET_UP_SPLITS);
        EXPECT_TRUE(waitFor([&] { return answers.answered() == 1; }, 20000));
    }
    EXPECT_TRUE(requestsTo(service, kDeletionDelete).empty());
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Age Groups"), std::string::npos) << boxes[0];
}

}  // namespace
