// The account commands, web pages and token commands of the Online menus, sent as their menu
// items send them: credits and notifications after a sign-in against the stand-in, the pages
// handed to the desktop's opener (a recording xdg-open on PATH) as http or https addresses
// only, and the Eventbrite and GetMeRegistered tokens stored without reaching any log.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/debug_log.h"
#include "core/online_session.h"
#include "core/registry.h"
#include "core/settings.h"
#include "ui/base/workspace_state.h"
#include "online/uploads/custom_report.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/online/create_race_dialog.h"
#include "ui/online/new_user_dialog.h"
#include "ui/base/wx_ui_host.h"

#include <wx/combobox.h>
#include "ui/workspace.h"

#include "opened_pages_fixture.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qvtest::answerList;
using qvtest::readSetting;
using qvtest::writeSetting;

// kPagesToken and kPagesSecret come back from the scripted sign-in; kPagesSecret is also typed as
// the password in the sign-up test. kPastedToken is what the user pastes for Eventbrite.
constexpr const char* kPagesToken = "tok-pages-6612";
constexpr const char* kPagesSecret = "sec-pages-7731";
constexpr const char* kPastedToken = "pasted-eb-token-4410";

// Adds to the page-recording fixture a writer for race files and the clearing of global state that
// the token and notification commands change.
class OnlinePagesTest : public qvtest::OpenedPagesTest {
protected:
    OnlinePagesTest() : OpenedPagesTest({kPagesToken, kPagesSecret, kPastedToken}) {}
    // The notification switch and the tokens are globals that outlive the fixture object. Left
    // set, they would make the next test start with a token or a switch it did not ask for.
    void TearDown() override {
        workspaceState().notifications = false;
        eventbriteToken.clear();
        eventbriteOrganizationId.clear();
        getMeRegisteredToken.clear();
        OpenedPagesTest::TearDown();
    }
    // Replaces the whole file if it exists. The stream is a temporary that closes at the end of
    // the statement, so the text is on disk before the next command reads it.
    void writeRaceFile(const char* name, const std::string& text) {
        std::ofstream(raceDir() / name, std::ios::binary) << text;
    }

};

// The service wraps the name in "user" twice, and the scripted reply keeps that nesting. The
// tmp_key comes back in the query of later requests, where the create-race test looks for it.
Json::Value pagesLogin() {
    Json::Value reply;
    reply["tmp_key"] = kPagesToken;
    reply["tmp_secret"] = kPagesSecret;
    reply["user"]["user"]["first_name"] = "Ann";
    reply["user"]["user"]["last_name"] = "Lee";
    return reply;
}

// Runs both commands twice, first without a session and then with one. The race id 789 in the race
// file is what the credits request must carry in its path.
TEST_F(OnlinePagesTest, CreditsAndNotificationsNeedASignInAndGoToTheChosenRace) {
    // The stand-in's own answers to the credits and the setting, which check the session.
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", pagesLogin())}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    writeRaceFile("RunSignUpRace.txt", R"({"race":{"race_id":789,"name":"Lake Run"}})");

    // These two run before any sign-in, so they must end in a box each and leave both the switch
    // and the service untouched.
    command(CM_QUORAVEL_RESULTS_YOUR_CREDITS);
    command(CM_QUORAVEL_RESULTS_NOTIFICATIONS);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"You must sign in before querying your credits",
                                                    "You must sign in first"}));
    EXPECT_FALSE(workspaceState().notifications) << "the switch turned without a sign-in";
    EXPECT_TRUE(service.requests().empty());

    // Signed in with the stored login, as the results-service switch does.
    writeSetting("RunSignUp login", "ann");
    writeSetting("RunSignUp password", "pw");
    ASSERT_TRUE(raceOnlineClient(OnlineService::QuoravelResults)->signIn("ann", "pw", true) == OnlineStatus::Ok);
    // Drops the two refusals, because the wait below ends as soon as there is any box at all.
    headless().reset();
    command(CM_QUORAVEL_RESULTS_YOUR_CREDITS);
    // The credits box is waited for and not read straight after the command.
    ASSERT_TRUE(waitFor([&] { return !boxTexts().empty(); }));
    // The box shows the service's whole reply in styled form. Json::Value keeps its members
    // sorted, so the order of these assignments does not affect the text compared.
    Json::Value credits;
    credits["race_id"] = 789;
    credits["result_credits"]["available"] = 25;
    credits["result_credits"]["used"] = 5;
    EXPECT_EQ(boxTexts(), std::vector<std::string>{credits.toStyledString()});
    command(CM_QUORAVEL_RESULTS_NOTIFICATIONS);
    EXPECT_TRUE(workspaceState().notifications);
    const std::vector<Json::Value> requests = service.requests();
    // The sign-in, the credits and the notification setting, in that order; the indexes below rely
    // on it.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["path"].asString(), "/rest/race/789/results/result-credits");
    // The switch went from off to on, and the service is told so with the letter T.
    EXPECT_EQ(requests[2]["form"]["supports_notifications"][0].asString(), "T");
}

// "View custom results online" opens the page a custom results report's reply named: the
// results service's "race_custom_results_page_id", MyLaps' "result_id" with the report's
// event number; before a report, or after the race closed, none.
TEST_F(OnlinePagesTest, CustomResultsPagesOpenFromTheReportsReply) {
    Json::Value page;
    page["race_custom_results_page_id"] = 55;
    Json::Value myLaps;
    myLaps["results"][0]["result_id"] = "ev-77";
    qvtest::ServiceStandIn service(answerList(
        {qvtest::standInAnswer("POST", "/rest/login/", pagesLogin()),
         qvtest::standInAnswer("POST", "/rest/race/789/custom-results/", page),
         qvtest::standInAnswer("POST", "/ml/login/", pagesLogin()),
         qvtest::standInAnswer("POST", "/ml/race/321/custom-results/", myLaps)}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("MyLaps base URL", service.baseUrl("/ml/"));
    writeSetting("Online CA file", service.caFile());
    writeRaceFile("RunSignUpRace.txt", R"({"race":{"race_id":789,"name":"Lake Run"}})");
    // The event_id 123 in this report matters only for MyLaps, where it becomes the last part of
    // the page's address.
    const std::string report = (raceDir() / "custom.json").string();
    std::ofstream(report) << R"({"metadata":{"datetime":"2026-06-01T10:00:00","event_id":123},)"
                             R"("segments":[{"header":"Overall","rows":[["1","Ann"]]}]})";

    // No report has been posted in this race yet, so there is no page to open.
    command(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"No external report has been generated"});

    const auto results = raceOnlineClient(OnlineService::QuoravelResults);
    ASSERT_EQ(results->signIn("ann", "pw", true), OnlineStatus::Ok);
    // Posting the report is what makes the page known: the client's reply names page 55, and the
    // menu command later builds the address from it.
    ASSERT_EQ(postCustomReport(*results, "789", report, {}).status, OnlineStatus::Ok);
    headless().reset();
    command(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS);
    // The results page sits at the root of the service's host, so the /rest/ of the base address
    // is not part of it. The race id 789 comes from the race file and 55 from the reply.
    EXPECT_EQ(openedPages(1),
              std::vector<std::string>{service.baseUrl("") + "/race/results/?raceId=789&customResultsPageId=55"});
    EXPECT_TRUE(boxTexts().empty());

    // MyLaps: its results site is a setting (it publishes none); the page names the report's
    // result id and the MyLaps event number the report carried.
    const auto myLapsClient = raceOnlineClient(OnlineService::MyLaps);
    ASSERT_EQ(myLapsClient->signIn("ann", "pw", true), OnlineStatus::Ok);
    ASSERT_EQ(postCustomReport(*myLapsClient, "321", report, {}).status, OnlineStatus::Ok);
    headless().reset();
    command(CM_MY_LAPS_VIEW_CUSTOM_RESULTS);
    // The report is already posted, so only the web address is missing. After the setting is
    // written the same command works without a new report or new clients, which shows that this
    // setting is read when the command runs.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Set MyLaps web URL in the settings"});
    writeSetting("MyLaps web URL", "https://results.mylaps.test");
    command(CM_MY_LAPS_VIEW_CUSTOM_RESULTS);
    // ev-77 is the result_id of the reply and 123 the event_id of the report, so a page needs both
    // the document sent and the answer to it. The first page is still recorded, hence the count of
    // two and back().
    EXPECT_EQ(openedPages(2).back(), "https://results.mylaps.test/events/ev-77/races/123");

    // Closing the race forgets the report's page.
    closeRaceOnlineClients();
    // Empties the boxes so that the text below can only come from the command after the closing.
    headless().reset();
    command(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"No external report has been generated"});
}

// Each row writes one race file, sends one command and compares the pages opened and the boxes
// shown. An address goes to the opener only as a web address: a file: address is refused, and so
// is "--help", which a command-line opener could take as an option.
TEST_F(OnlinePagesTest, PagesOpenOnlyWebAddresses) {
    // A row with both lists empty expects the command to do nothing and say nothing, as with the
    // race that has no dashboard address.
    struct Case {
        const char* name;
        int command;
        const char* file;
        const char* text;
        std::vector<std::string> opened;
        std::vector<std::string> boxes;
    };
    // Files stay in the race folder from row to row and each row replaces only its own, so a row
    // that depends on another file being absent or different has to take care of it.
    writeRaceFile("PellmarkRace.txt", R"({"name":"Lake"})");
    // The limit for ids is that of a signed 64-bit number, 9223372036854775807. Both 1e19 and
    // 18446744073709551615 lie above it, though an unsigned one could hold them, so no page opens.
    // The handle "4411; rm" starts with digits but is refused as a whole instead of being cut to
    // 4411. Pellmark's results address loses everything from the question mark on, so the token in
    // it does not reach the opener.
    const Case cases[] = {
        {"the race's dashboard, its id encoded", CM_QUORAVEL_RESULTS_DASHBOARD, "RunSignUpRace.txt",
         R"({"race":{"race_id":789}})", {"https://runsignup.com/Race/Dashboard/?raceId=789"}, {}},
        {"no race chosen", CM_QUORAVEL_RESULTS_DASHBOARD, "RunSignUpRace.txt", "{}", {},
         {"Can't find race.\nDid you select a race?"}},
        {"a race id past 64 bits is no race", CM_QUORAVEL_RESULTS_DASHBOARD, "RunSignUpRace.txt",
         R"({"race":{"race_id":1e19}})", {}, {"Can't find race.\nDid you select a race?"}},
        {"Pellmark's dashboard", CM_PELLMARK_VIEW_DASHBOARD, "PellmarkRace.txt",
         R"({"organizerDashboardUrl":"https://pellmark.example/org/5"})", {"https://pellmark.example/org/5"}, {}},
        {"a dashboard that is no web address", CM_PELLMARK_VIEW_DASHBOARD, "PellmarkRace.txt",
         R"({"organizerDashboardUrl":"file:///etc/passwd"})", {}, {"The dashboard address is not a web address."}},
        {"an option for the opener", CM_PELLMARK_VIEW_DASHBOARD, "PellmarkRace.txt",
         R"({"organizerDashboardUrl":"--help"})", {}, {"The dashboard address is not a web address."}},
        {"no dashboard address", CM_PELLMARK_VIEW_DASHBOARD, "PellmarkRace.txt", R"({"name":"x"})", {}, {}},
        {"the TFRRS results of the last upload", CM_TFRRS_VIEW_RESULTS, "tfrrs_response.txt", R"({"meet_hnd":4411})",
         {"https://www.tfrrs.org/results/xc/4411.html"}, {}},
        {"the results page", CM_QUORAVEL_RESULTS_VIEW_RESULTS, "RunSignUpRace.txt", R"({"race":{"race_id":789}})",
         {"https://runsignup.com/race/results/?raceId=789"}, {}},
        {"Pellmark's results, without the query", CM_PELLMARK_VIEW_RESULTS, "PellmarkResultSets.txt",
         R"({"data":[{"resultsUrl":"https://pellmark.example/r/9?token=x"}]})", {"https://pellmark.example/r/9"}, {}},
        {"no custom results page yet", CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS, "RunSignUpRace.txt",
         R"({"race":{"race_id":789}})", {}, {"No external report has been generated"}},
        {"no meet handle", CM_TFRRS_VIEW_RESULTS, "tfrrs_response.txt", R"({"meet_hnd":"4411; rm"})", {},
         {"Could not get \"meet_hnd\" to go to online results"}},
        {"a meet handle past 64 bits", CM_TFRRS_VIEW_RESULTS, "tfrrs_response.txt",
         R"({"meet_hnd":18446744073709551615})", {}, {"Could not get \"meet_hnd\" to go to online results"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless().reset();
        // Starts the record of pages afresh, so the comparison below holds for this row alone; the
        // other tests let the pages add up.
        opener_->clear();
        writeRaceFile(c.file, c.text);
        command(c.command);
        // The number of pages expected is passed as well, since the opener is a separate program
        // that records them on its own time.
        EXPECT_EQ(openedPages(c.opened.size()), c.opened);
        EXPECT_EQ(boxTexts(), c.boxes);
    }
}

// Follows three pasted tokens into the settings. Eventbrite's is the only one that also leads to a
// request, which looks up the user's organization; the other two are just stored.
TEST_F(OnlinePagesTest, TokensArePastedStoredAndNeverLogged) {
    Json::Value organizations;
    organizations["organizations"][0]["name"] = "Lake Runners";
    organizations["organizations"][0]["id"] = "4411";
    qvtest::ServiceStandIn service(
        answerList({qvtest::standInAnswer("GET", "/v3/users/me/organizations/", organizations)}));
    ASSERT_TRUE(service.started());
    writeSetting("Eventbrite base URL", service.baseUrl("/v3/"));
    writeSetting("Online CA file", service.caFile());

    // Without the installation's client id, "Get new token" opens nothing and asks nothing.
    command(CM_EVENTBRITE_GET_NEW_TOKEN);
    EXPECT_TRUE(headless().inputPrompts().empty());
    EXPECT_EQ(openedPages(0), std::vector<std::string>{});

    // The client id goes into the key file after a first try without it, and the next command
    // finds it with no restart of the clients.
    qvtest::ServiceKeyLines() << "Eventbrite client id=eb-client\n";
    headless().reset();
    // The prompt appears while the command runs, so its answer has to be scripted before the
    // command is sent.
    headless().scriptInput(std::string(kPastedToken));
    command(CM_EVENTBRITE_GET_NEW_TOKEN);
    // Only the beginning of the address is compared, up to and including the client id; anything
    // after it is left open.
    EXPECT_EQ(openedPages(1).at(0).rfind("https://www.eventbrite.com/oauth/authorize?response_type=token&client_id=eb-client", 0),
              0u);
    EXPECT_EQ(headless().inputPrompts(), std::vector<std::string>{"Eventbrite: Copy the TOKEN here"});
    // The lookup ends after the command has returned, so the test waits for the global it fills.
    // With a single organization in the reply the user is not asked to choose.
    ASSERT_TRUE(waitFor([] { return eventbriteOrganizationId == "4411"; })) << "the only organization was not taken";
    EXPECT_EQ(readSetting("Eventbrite token"), kPastedToken);
    EXPECT_EQ(readSetting("Eventbrite organization id"), "4411");
    EXPECT_EQ(raceState().registrationPlatform, 5);
    ASSERT_EQ(service.requests().size(), 1u);
    // The request already carries the token just pasted, so it is in use before the program is
    // started again.
    EXPECT_EQ(qvtest::requestHeader(service.requests()[0], "Authorization"), std::string("Bearer ") + kPastedToken);

    // GetMeRegistered: Cancel and an empty token store nothing; a token is kept.
    for (const std::optional<std::string>& typed : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // The first round has no value, which stands for Cancel, and the second an empty text
        // confirmed with OK. Both must leave the setting empty and show no box.
        headless().reset();
        headless().scriptInput(typed);
        command(CM_GET_ME_REGISTERED_PASTE_TOKEN);
        EXPECT_EQ(readSetting("GetMeRegistered token"), "");
        EXPECT_TRUE(boxTexts().empty());
    }
    // The ActiveWorks token is pasted over the stored one; Cancel keeps it.
    headless().reset();
    headless().scriptInput(std::string("aw-token-1"));
    command(CM_ACTIVE_WORKS_SAVE_TOKEN);
    // The first answer has been used up by the command above, so this one meets the second prompt.
    // No reset comes between them, which is why two prompts are listed below.
    headless().scriptInput(std::nullopt);
    command(CM_ACTIVE_WORKS_SAVE_TOKEN);
    EXPECT_EQ(readSetting("ActiveWorks token"), "aw-token-1");
    EXPECT_EQ(headless().inputPrompts(), (std::vector<std::string>{"ActiveWorks: ActiveWorks: Paste token here.",
                                                                   "ActiveWorks: ActiveWorks: Paste token here."}));

    headless().reset();
    headless().scriptInput(std::string("gmr-token-1"));
    command(CM_GET_ME_REGISTERED_PASTE_TOKEN);
    EXPECT_EQ(readSetting("GetMeRegistered token"), "gmr-token-1");
    // Unlike the ActiveWorks command above, this one is expected to confirm with a box.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"GetMeRegistered token stored."});
}

// Sign up: a refusal (an "error" beside a "user") shows the reply and offers the dialog again
// with what was typed; the account made keeps the login and password for "Sign in".
class OnlinePagesWithRealKeysTest : public OnlinePagesTest {};

// Sends the command once and gets two dialogs out of it. The second must come up with the first
// one's entries, and its request is the one that makes the account.
TEST_F(OnlinePagesWithRealKeysTest, SignUpOffersTheDialogAgainUntilTheAccountIsMade) {
    Json::Value refused;
    refused["error"]["error_msg"] = "E-mail in use";
    // The refusal carries a user as well, so finding a "user" in the reply is not enough to call
    // the sign-up a success.
    refused["user"]["user_id"] = 1;
    Json::Value created;
    created["user"]["user_id"] = 4411;
    // Both answers are for the same path, so their order decides: the first POST is refused and
    // the second one accepted.
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/user/", refused),
                                                qvtest::standInAnswer("POST", "/rest/user/", created)}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    qvtest::ServiceKeyLines() << "RunSignUp API secret=signing-key-1\n";

    std::string shownAgain;
    // Fills the fields by name and closes the dialog with a real Return key. The password goes in
    // twice because the dialog has a second field to confirm it.
    auto fill = [](wxDialog& d) {
        auto& dialog = dynamic_cast<NewUserDialog&>(d);
        for (const auto& [name, value] : {std::pair{"first_name", "Ann"}, std::pair{"last_name", "Lee"},
                                          std::pair{"login", "ann@example.org"}, std::pair{"password", kPagesSecret},
                                          std::pair{"password2", kPagesSecret}, std::pair{"dob", "7/4/1980"}})
            dialog.edit(name)->SetValue(value);
        qvtest::ModalAnswers::keys("Return")(d);
    };
    // Types nothing and only reads the login before pressing Return, so whatever the second
    // request holds was kept from the first dialog.
    auto again = [&](wxDialog& d) {
        shownAgain = WxUiHost::fromWx(dynamic_cast<NewUserDialog&>(d).edit("login")->GetValue());
        qvtest::ModalAnswers::keys("Return")(d);
    };
    {
        // The answers are set up before the command, since each modal dialog holds it until
        // closed. They live only in this block, one function for each dialog in the order they
        // open.
        qvtest::ModalAnswers answers({fill, again});
        command(CM_QUORAVEL_RESULTS_SIGN_UP);
        EXPECT_EQ(answers.answered(), 2);
        EXPECT_FALSE(answers.timedOut());
    }
    // Checked out here because the dialog no longer exists once the command has returned; the
    // lambda copied the text while it was open.
    EXPECT_EQ(shownAgain, "ann@example.org");
    ASSERT_EQ(boxTexts().size(), 2u);
    // The first box is the refusal's whole reply, the second the success text with the id 4411
    // from the second reply.
    EXPECT_EQ(boxTexts()[0], refused.toStyledString());
    EXPECT_EQ(boxTexts()[1],
              "Your user id is: 4411\n\nYou should now be able to log in.\n\nAfter logging in, you can create a race.");
    // The login and password are kept after success under the same settings that the credits test
    // fills by hand.
    EXPECT_EQ(readSetting("RunSignUp login"), "ann@example.org");
    EXPECT_EQ(readSetting("RunSignUp password"), kPagesSecret);
    const std::vector<Json::Value> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["form"]["email"][0].asString(), "ann@example.org");
    // The form holds dob twice. The second value is the typed 7/4/1980, read month first and
    // written as 1980-07-04.
    EXPECT_EQ(requests[1]["form"]["dob"].size(), 2u);
    EXPECT_EQ(requests[1]["form"]["dob"][1].asString(), "1980-07-04");
    // Only the presence of a signature is checked, not its value.
    EXPECT_FALSE(requests[1]["query"]["protected_api_signature"][0].asString().empty());
}

// Create race: nothing without a sign-in; the document of the dialog goes to the service, and
// a refusal offers the dialog again until the user says No.
TEST_F(OnlinePagesWithRealKeysTest, CreateRacePostsTheDialogsDocument) {
    command(CM_QUORAVEL_RESULTS_CREATE_RACE);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"You must login before you can create a race."});
    closeRaceOnlineClients();  // the next clients read the stand-in's address

    Json::Value refused;
    refused["error"]["error_msg"] = "URL in use";
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", pagesLogin()),
                                                qvtest::standInAnswer("POST", "/rest/race/", refused)}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    qvtest::ServiceKeyLines() << "RunSignUp API secret=signing-key-1\n";
    ASSERT_TRUE(raceOnlineClient(OnlineService::QuoravelResults)->signIn("ann", "pw", true) == OnlineStatus::Ok);
    headless().reset();
    // The event name holds an ampersand, which separates fields in a form body. It must come back
    // whole in the posted document, so it checks the encoding as well.
    headless().scriptInput(std::string("Half & Full"));
    // The order follows the boxes: first the service's refusal, then the question. Answering No is
    // what ends the loop, so one dialog function is enough below.
    headless().scriptAnswer(ui::BoxAnswer::Ok);  // the refusal
    headless().scriptAnswer(ui::BoxAnswer::No);  // no second try
    std::string shownAgain;
    auto fill = [](wxDialog& d) {
        auto& dialog = dynamic_cast<CreateRaceDialog&>(d);
        dialog.nameEdit()->SetValue("Lake Run");
        dialog.cityEdit()->SetValue("Lakeville");
        // Typed in small letters on purpose; the document is expected to carry MN.
        dialog.stateEdit()->SetValue("mn");
        // Button 103 adds an event and asks for its name, which takes the input scripted above. It
        // has to come before Return, as that closes the dialog.
        wxCommandEvent add(wxEVT_BUTTON, 103);
        dialog.ProcessWindowEvent(add);
        qvtest::ModalAnswers::keys("Return")(d);
    };
    {
        qvtest::ModalAnswers answers({fill});
        command(CM_QUORAVEL_RESULTS_CREATE_RACE);
        // A second dialog would mean that No was not respected.
        EXPECT_EQ(answers.answered(), 1);
        EXPECT_FALSE(answers.timedOut());
    }
    // The sign-in and one attempt to create the race. The refusal alone must not cause another
    // request.
    ASSERT_EQ(service.requests().size(), 2u);
    const Json::Value post = service.requests()[1];
    EXPECT_FALSE(post["query"]["protected_api_signature"][0].asString().empty());
    // The session from the sign-in goes into the query, while the race itself is in the form.
    EXPECT_EQ(post["query"]["tmp_key"][0].asString(), kPagesToken);
    Json::Value document;
    ASSERT_TRUE(Json::Reader().parse(post["form"]["request"][0].asString(), document));
    EXPECT_EQ(document["name"].asString(), "Lake Run");
    // No zone, country or event type is chosen in the dialog, so America/New_York, US and
    // running_race are the values it starts with.
    EXPECT_EQ(document["timezone"].asString(), "America/New_York");
    EXPECT_EQ(document["address"]["state"].asString(), "MN");
    EXPECT_EQ(document["address"]["country_code"].asString(), "US");
    ASSERT_EQ(document["events"].size(), 1u);
    EXPECT_EQ(document["events"][0]["name"].asString(), "Half & Full");
    EXPECT_EQ(document["events"][0]["event_type"].asString(), "running_race");
    ASSERT_EQ(boxTexts().size(), 2u);
    EXPECT_EQ(boxTexts()[0], refused.toStyledString());
    EXPECT_EQ(boxTexts()[1], "The race was not created.\nDo you want to try again.");
}

// The signing key comes from the installation's key file only: one left in the settings signs
// nothing and nothing is sent.
TEST_F(OnlinePagesWithRealKeysTest, ASigningKeyInTheSettingsSignsNothing) {
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", pagesLogin())}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    // The same name the other tests put into the key file, here in the wrong place.
    writeSetting("RunSignUp API secret", "settings-signing-key");
    ASSERT_TRUE(raceOnlineClient(OnlineService::QuoravelResults)->signIn("ann", "pw", true) == OnlineStatus::Ok);
    headless().reset();
    headless().scriptInput(std::string("5K"));
    headless().scriptAnswer(ui::BoxAnswer::Ok);  // the missing key
    headless().scriptAnswer(ui::BoxAnswer::No);  // no second try
    auto fill = [](wxDialog& d) {
        auto& dialog = dynamic_cast<CreateRaceDialog&>(d);
        dialog.nameEdit()->SetValue("Lake Run");
        dialog.cityEdit()->SetValue("Lakeville");
        dialog.stateEdit()->SetValue("MN");
        wxCommandEvent add(wxEVT_BUTTON, 103);
        dialog.ProcessWindowEvent(add);
        qvtest::ModalAnswers::keys("Return")(d);
    };
    {
        qvtest::ModalAnswers answers({fill});
        command(CM_QUORAVEL_RESULTS_CREATE_RACE);
        EXPECT_FALSE(answers.timedOut());
    }
    // The one request is the sign-in, which succeeds without the signing key.
    EXPECT_EQ(service.requests().size(), 1u) << "a race went out without the key file's key";
    ASSERT_FALSE(boxTexts().empty());
    EXPECT_EQ(boxTexts()[0], "This installation has no RunSignUp API key.\nNothing was sent.");
    // The TearDown of this class does not touch this setting, so the test deletes it here.
    if (openRegKey()) {
        (void)deleteRegValue("RunSignUp API secret");
        closeRegKey();
    }
    std::ifstream in(kDebugLogFile);
    // Reads the whole log into one text; the empty braces make a default iterator, which marks the
    // end of the stream.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("settings-signing-key"), std::string::npos);
}

// Edit race starts from the saved race: its zone, place and this year's events, whose ids go
// back with the changed race.
TEST_F(OnlinePagesWithRealKeysTest, EditRaceStartsFromTheSavedRace) {
    // The dialog lists the events of the current year only, so the first event's date is built
    // from today's year. The second stays at 2001 and must be left out.
    const int year = wxDateTime::Now().GetYear();
    writeRaceFile("RunSignUpRace.txt",
                  R"({"race":{"race_id":789,"name":"Lake Run","timezone":"America/Anchorage",)"
                  R"("address":{"city":"Nome","state":"AK","zipcode":"99762","country_code":"US"},"events":[)"
                  R"({"name":"5K","event_id":11,"event_type":"running_race","distance":"5K","start_time":"6/1/)" +
                      std::to_string(year) + R"( 8:00"},)"
                      R"({"name":"Old 10K","event_id":12,"start_time":"6/1/2001 9:00"}]}})");
    Json::Value changed;
    changed["race"]["race_id"] = 789;
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", pagesLogin()),
                                                qvtest::standInAnswer("POST", "/rest/race/", changed)}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    qvtest::ServiceKeyLines() << "RunSignUp API secret=signing-key-1\n";
    ASSERT_TRUE(raceOnlineClient(OnlineService::QuoravelResults)->signIn("ann", "pw", true) == OnlineStatus::Ok);
    headless().reset();
    std::string zone, city;
    std::vector<std::string> listed;
    // Changes nothing: it copies what the dialog shows into the variables outside, because the
    // dialog is gone when the command returns, and then presses Return.
    auto look = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<CreateRaceDialog&>(d);
        zone = WxUiHost::fromWx(dialog.timeZone()->GetStringSelection());
        city = WxUiHost::fromWx(dialog.cityEdit()->GetValue());
        for (unsigned i = 0; i < dialog.events()->GetCount(); ++i)
            listed.push_back(WxUiHost::fromWx(dialog.events()->GetString(i)));
        qvtest::ModalAnswers::keys("Return")(d);
    };
    {
        qvtest::ModalAnswers answers({look});
        command(CM_QUORAVEL_RESULTS_EDIT_RACE);
        EXPECT_EQ(answers.answered(), 1);
        EXPECT_FALSE(answers.timedOut());
    }
    // The dialog shows a readable name for the zone. The saved America/Anchorage appears as Alaska
    // and must be turned back into America/Anchorage for the request.
    EXPECT_EQ(zone, "Alaska");
    EXPECT_EQ(city, "Nome");
    EXPECT_EQ(listed, std::vector<std::string>{"5K"}) << "an event of another year was listed";
    // The text after << is evaluated only when the check fails, and then there is at least one box
    // for front() to return.
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    ASSERT_EQ(service.requests().size(), 2u);
    const Json::Value post = service.requests()[1];
    // Editing posts to the same path as creating, so this field beside the document tells the
    // service which race to change.
    EXPECT_EQ(post["form"]["race_id"][0].asString(), "789");
    Json::Value document;
    ASSERT_TRUE(Json::Reader().parse(post["form"]["request"][0].asString(), document));
    EXPECT_EQ(document["timezone"].asString(), "America/Anchorage");
    // The 2001 event was not listed and is not sent either. The remaining one keeps its id 11, by
    // which the service can recognise it.
    ASSERT_EQ(document["events"].size(), 1u);
    EXPECT_EQ(document["events"][0]["event_id"].asString(), "11");
    EXPECT_EQ(document["events"][0]["distance"].asString(), "5K");
    // The saved "6/1/ 8:00" with this year in it is read month first and sent with the year in
    // front, two-digit parts and added seconds.
    EXPECT_EQ(document["events"][0]["start_time"].asString(), std::to_string(year) + "-06-01 08:00:00");
}

}  // namespace
