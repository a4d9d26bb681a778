// Online > RunSignUp > Upload Registrations > All in a race folder without RunSignUp's field
// mapping: the download of the chosen events runs first on the worker from the stand-in
// HTTPS service, its mapping question answered with real keys ("Ignore all remaining
// fields"), which builds the mapping; then the race's entrants go up and take their ids.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "../download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "core/race_state.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "racedb/race_windows.h"
#include "support/form_text.h"
#include "support/scoped_install.h"
#include "ui/base/command_ids.h"
#include "ui/workspace.h"
#include "download_window_helpers.h"

#include <gtest/gtest.h>

#include <chrono>

#include <wx/button.h>

#include <set>

namespace {

// Presses "Ignore all remaining fields" of the mapping question once it holds the keyboard,
// after reading it a while, as a person does: longer than the wait dialog's delay, so the
// dialog must not come up over the question and take the key.
class IgnoreAllKeys : public wxTimer {
public:
    IgnoreAllKeys() { Start(100); }
    ~IgnoreAllKeys() override { Stop(); }
    int pressed = 0;

private:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<ColumnChoiceWindow*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            const auto now = std::chrono::steady_clock::now();
            if (dialog != readingOn_) {
                readingOn_ = dialog;
                readingSince_ = now;
            }
            if (now - readingSince_ < std::chrono::milliseconds(1500)) return;
            if (++seen_ % 10 == 1) qvtest::focusForKeys(*dialog);
            if (!qvtest::holdsKeys(*dialog)) return;
            seen_ = 0;
            // The key goes only to the button that holds the focus (a loaded machine may not
            // have moved it yet: try again at the next tick).
            wxWindow* button = dialog->FindWindow(ColumnChoice::IDC_IGNORE_ALL);
            if (!button) return;
            if (wxWindow::FindFocus() != button) {
                button->SetFocus();
                return;
            }
            // One press per question: a second one while the first is still on its way would
            // land on the wait dialog behind it and cancel the download. Only a press that got
            // lost (the question still up 3 s later) is repeated.
            if (dialog == pressedOn_ && now - pressedAt_ < std::chrono::seconds(3)) return;
            pressedOn_ = dialog;
            pressedAt_ = now;
            ++pressed;
            qvtest::pressKeys("space");
            return;
        }
    }
    int seen_ = 0;
    const wxWindow* readingOn_ = nullptr;
    std::chrono::steady_clock::time_point readingSince_;
    const wxWindow* pressedOn_ = nullptr;
    std::chrono::steady_clock::time_point pressedAt_;
};

class UploadBuildsMappingWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void TearDown() override {
        closeRaceOnlineClients();
        clearRaceProfile();
        raceState().registrationPlatform = 0;
        MainWindowTest::TearDown();
    }
};

TEST_F(UploadBuildsMappingWithRealKeysTest, UploadAllWithoutTheMappingDownloadsFirstAndThenUploads) {
    // The download race's layout, its event field a search field (the upload groups by it).
    const std::string form = qvtest::FormText()
                                 .labelled(1, "Bib", "39", 5, 20)
                                 .labelled(2, "registration_id", "15", 8, 20)
                                 .labelled(3, "first_name", "5", 12, 20)
                                 .labelled(4, "last_name", "5", 14, 20)
                                 .labelled(5, "event_name", "15", 10, 20)
                                 .text();
    qvtest::writeFile(raceDir() / "UPM.frm", form);
    qvtest::writeFile(raceDir() / "UPM.DTA",
                      qvtest::downloadRecord("", "", "", "") + qvtest::downloadRecord("900", "", "Old", "Timer", "5K"));
    qvtest::writeFile(raceDir() / "RunSignUpRace.txt",
                      R"({"race":{"race_id":7,"name":"Lake Run","events":[{"event_id":11,"name":"5K"}]}})");
    qvtest::writeFile(raceDir() / "RunSignUp.ini",
                      R"({"reg_start":0,"reg_unix_time":0,"events":[{"event_name":"5K","selected":true}]})");
    workspace_->OpenRace((raceDir() / "UPM.frm").string());
    ASSERT_TRUE(raceState().raceOpen);
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::RunSignUp).regSystem;

    Json::Value login;
    login["tmp_key"] = "up-key";
    login["tmp_secret"] = "up-sec";
    login["user"]["user"]["first_name"] = "A";
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 3;
    pages["participant_pages"]["first_id"] = 500;
    pages["participant_pages"]["event_id"] = 11;
    Json::Value accept = qvtest::standInAnswer("POST", "/rest/race/7/participants/", Json::Value());
    accept["accept_participants"]["first_id"] = 700;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", login), pages, accept}));
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);

    qvtest::DialogFieldChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    IgnoreAllKeys keys;
    command(CM_QUORAVEL_RESULTS_UPLOAD_ALL);
    auto uploads = [&] {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["method"].asString() == "POST" && r["path"].asString() == "/rest/race/7/participants/")
                out.push_back(r);
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return uploads().size() == 1; }, 30000))
        << "no upload; question pressed " << keys.pressed;

    // The download came first, asked once, and left the mapping behind.
    EXPECT_EQ(chooser.asked, std::vector<std::string>{"event_id"});
    const std::string mapping = qvtest::readFile(raceDir() / "RunSignUp_fields_mapping.ini");
    EXPECT_NE(mapping.find("event_id="), std::string::npos) << mapping;
    for (const auto& box : headless().boxes()) EXPECT_EQ(box.text.find("Can't find"), std::string::npos) << box.text;

    // Every live record, the downloaded ones included, went up to event 11.
    const Json::Value upload = uploads()[0];
    EXPECT_EQ(upload["form"]["event_id"][0].asString(), "11");
    const Json::Value& sent = upload["request_json"]["participants"];
    ASSERT_EQ(sent.size(), 4u) << upload["body"].asString();
    std::set<std::string> lastNames;
    for (const Json::Value& p : sent) lastNames.insert(p["user"]["last_name"].asString());
    EXPECT_EQ(lastNames, (std::set<std::string>{"Timer", "Last1", "Last2", "Last3"}));

    // The ids the service gave are in the records, read back from the data file.
    ASSERT_TRUE(waitFor([&] {
        const auto stored = qvtest::readDownloadedRecords((raceDir() / "UPM.DTA").string());
        std::set<std::string> ids;
        for (size_t i = 1; i < stored.size(); ++i) ids.insert(stored[i].registrationId);
        return stored.size() == 5u && ids == std::set<std::string>{"700", "701", "702", "703"};
    }, 20000));
}

}  // namespace
