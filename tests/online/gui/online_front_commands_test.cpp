// The rest of the Online menus, sent as their items send them against the stand-in service:
// ActiveWorks's Create Event and View results online, Lightbox's race commands, TFRRS's
// Logout, and RunSignUp's offer to create a race when it lists none. Pages go to a recording
// xdg-open on PATH.

#include "support/gui/dialog_script_helpers.h"
#include "support/gui/main_window_helpers.h"

#include "core/debug_log.h"
#include "core/json_files.h"
#include "core/race_paths.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "core/settings.h"
#include "online/clients/active_works_events.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/online/create_race_dialog.h"
#include "ui/workspace.h"

#include "opened_pages_fixture.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qvtest::answerList;
using qvtest::writeSetting;

constexpr const char* kAwToken = "aw-token-5521";
constexpr const char* kTfrrsSession = "tf-sess-8830";
constexpr const char* kFrontToken = "rsu-front-tok-71";

// Adds to the page-recording fixture the race that the ActiveWorks requests are built from, and
// clears the settings these tests write.
class OnlineFrontCommandsTest : public qvtest::OpenedPagesTest {
protected:
    OnlineFrontCommandsTest() : OpenedPagesTest({kAwToken, kTfrrsSession, kFrontToken}) {}
    void TearDown() override {
        // When the registry cannot be opened the deletes are skipped, but the base class's
        // TearDown still runs.
        if (openRegKey()) {
            for (const char* name : {"ActiveWorks token", "ActiveWorks base URL", "ActiveWorks web URL", "TFRRS base URL",
                                     "Quoravel Results base URL", "Online CA file"})
                (void)deleteRegValue(name);
            closeRegKey();
        }
        OpenedPagesTest::TearDown();
    }
    // Supplies what the create-event command needs from the race: name, category, date, zone and
    // place. The application id goes to the key file instead of the settings. Tests may overwrite
    // single fields afterwards, so call this first.
    void useActiveRace() {
        Settings.raceName = "Spring 5-K Run";
        Settings.raceCategory = "Running";
        Settings.raceDate = "09/01/2025";
        Settings.dateFormat = 5;
        Settings.raceTimeZone = "America/Chicago";
        Settings.raceCountry = "US";
        Settings.raceStateProvince = "MN";
        Settings.raceCity = "Duluth";
        qvtest::ServiceKeyLines() << kActiveApplicationIdKey << "=166\n";
    }
};

// One shape serves two purposes: as the service's reply to a create or update, and as the record a
// former run left in the race folder.
Json::Value awEvent(const char* externalId, const char* url) {
    Json::Value event;
    event["externalId"] = externalId;
    event["url"] = url;
    event["name"] = "Spring 5-K Run";
    return event;
}

// A reply without an externalId, so there is no event in it to save.
Json::Value awMessage(const char* text) {
    Json::Value reply;
    reply["message"] = text;
    return reply;
}

TEST_F(OnlineFrontCommandsTest, ActiveWorksCreateEventMakesOrUpdatesTheRacesEvent) {
    const std::string eventsPath = "/rest/result-external-rest-api/events/";
    // savedExternalId and savedAfter are tested by their first character, so use "" for none and
    // not a null pointer.
    struct Case {
        const char* name;
        const char* savedExternalId;  // of the record saved before, "" for none
        std::vector<Json::Value> answers;
        // An empty list does not mean silence: it stands for exactly one box that begins with "An
        // error has occurred".
        std::vector<std::string> boxes;  // after the first, which may be the record
        size_t requests;
        const char* savedAfter;  // the record's externalId afterwards, "" for no file
    };
    const Json::Value created = awEvent("Spring5KRun", "https://results.active.example/e/1");
    const Json::Value changed = awEvent("12345", "https://results.active.example/e/2");
    // The message must match exactly. "event exists!" starts the update, while "Event Exists!" is
    // only shown and no PUT follows, although 777 is saved. When the message matches but no record
    // is saved, there is no id for the PUT's path, so the service's message is shown as a second
    // box and no file appears.
    const Case cases[] = {
        {"created", "", {qvtest::standInAnswer("POST", eventsPath, created)}, {created.toStyledString()}, 1,
         "Spring5KRun"},
        {"exists, updated through the saved id",
         "12345",
         {qvtest::standInAnswer("POST", eventsPath, awMessage("event exists!")),
          qvtest::standInAnswer("PUT", eventsPath + "12345/", changed)},
         {"Event exists!", changed.toStyledString()},
         2,
         "12345"},
        {"exists, nothing saved to update",
         "",
         {qvtest::standInAnswer("POST", eventsPath, awMessage("event exists!"))},
         {"Event exists!", "event exists!"},
         1,
         ""},
        {"another message is shown as it stands",
         "777",
         {qvtest::standInAnswer("POST", eventsPath, awMessage("Event Exists!"))},
         {"Event Exists!"},
         1,
         "777"},
        {"a refusal keeps the saved record", "777", {qvtest::standInAnswer("POST", eventsPath, created, 500)}, {}, 1,
         "777"},
        {"garbage keeps the saved record", "777", {qvtest::standInAnswer("POST", eventsPath, Json::Value("not json"))}, {},
         1, "777"},
    };
    useActiveRace();
    writeSetting("ActiveWorks token", kAwToken);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A record saved by the previous case would give this one an id to update. Removing a file
        // that is not there is no error for fs::remove.
        fs::remove(raceFolder + kActiveEventFile);
        if (*c.savedExternalId) {
            ASSERT_TRUE(writeJson(raceFolder + kActiveEventFile, awEvent(c.savedExternalId, "")));
        }
        Json::Value script(Json::arrayValue);
        for (const Json::Value& a : c.answers) script.append(a);
        qvtest::ServiceStandIn service(script);
        ASSERT_TRUE(service.started());
        writeSetting("ActiveWorks base URL", service.baseUrl("/rest/"));
        writeSetting("Online CA file", service.caFile());
        // Clients outlive a command, so the old ones are closed after the settings are written;
        // the next command then makes one that reads this case's address.
        closeRaceOnlineClients();
        headless().reset();
        command(CM_ACTIVE_WORKS_CREATE_EVENT);

        const std::vector<Json::Value> requests = service.requests();
        // An assertion, because requests[0] and requests[1] are read below. If it fails, the whole
        // test ends and the remaining cases do not run.
        ASSERT_EQ(requests.size(), c.requests);
        const Json::Value& post = requests[0];
        EXPECT_EQ(post["method"].asString(), "POST");
        // The token travels in Proxy-Authorization with the word "Token" before it, not in the
        // usual Authorization header.
        EXPECT_EQ(qvtest::requestHeader(post, "Proxy-Authorization"), std::string("Token ") + kAwToken);
        EXPECT_EQ(post["json"]["name"].asString(), "Spring 5-K Run");
        // The id is made from the race name by dropping blanks and the dash: "Spring 5-K Run"
        // gives "Spring5KRun".
        EXPECT_EQ(post["json"]["externalId"].asString(), "Spring5KRun");
        EXPECT_EQ(post["json"]["category"].asString(), "Running");
        // The race settings hold a date without a time, yet the request carries a full timestamp:
        // 09/01/2025 is read month first and goes out as 2025-09-01 at 08:00:00.
        EXPECT_EQ(post["json"]["startDate"].asString(), "2025-09-01T08:00:00Z");
        // asString() gives "true" for a JSON boolean as well as for the text, so this line accepts
        // either type. The same goes for a number or text in the application id below.
        EXPECT_EQ(post["json"]["visibility"].asString(), "true");
        EXPECT_EQ(post["json"]["address"]["city"].asString(), "Duluth");
        EXPECT_EQ(post["json"]["address"]["stateProvince"].asString(), "MN");
        EXPECT_EQ(post["json"]["externalApplicationId"].asString(), "166");
        if (c.requests == 2) {
            const Json::Value& put = requests[1];
            EXPECT_EQ(put["method"].asString(), "PUT");
            // The path uses the saved id 12345. The id made from the race name would be
            // Spring5KRun, so the two cannot be confused here.
            EXPECT_EQ(put["path"].asString(), eventsPath + "12345/");
            EXPECT_EQ(put["query"]["externalApplicationId"][0].asString(), "166");
            // getMemberNames() returns the names sorted, so the expected list is in alphabetical
            // order. The update leaves out externalId, category and externalApplicationId; the
            // last one moves to the query.
            EXPECT_EQ(put["json"].getMemberNames(),
                      (std::vector<std::string>{"address", "name", "startDate", "timeZone", "visibility"}));
        }
        std::vector<std::string> boxes = boxTexts();
        // Only the start of an error text is compared, and the full text is printed if that fails.
        // The size is asserted first because boxes[0] is read next.
        if (c.boxes.empty()) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("An error has occurred", 0), 0u) << boxes[0];
        } else {
            EXPECT_EQ(boxes, c.boxes);
        }
        const Json::Value savedAfter = readJson(raceFolder + kActiveEventFile);
        if (*c.savedAfter) {
            EXPECT_EQ(savedAfter["externalId"].asString(), c.savedAfter);
        } else {
            // readJson() gives null here when the file is missing, which is how the test sees that
            // no record was written.
            EXPECT_TRUE(savedAfter.isNull());
        }
    }
}

TEST_F(OnlineFrontCommandsTest, ActiveWorksCreateEventSendsNothingWithoutWhatItNeeds) {
    qvtest::ServiceStandIn service(answerList({}));
    ASSERT_TRUE(service.started());
    writeSetting("ActiveWorks base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    // Each row spoils one requirement and leaves the others valid, so the single box expected
    // names the check that stopped the command.
    struct Case {
        const char* name;
        const char* raceName;
        const char* raceDate;
        const char* token;
        std::string box;
        // The default lets the other rows leave this member out; only the last one turns it off.
        bool key = true;
    } cases[] = {
        {"no race name", "", "09/01/2025", kAwToken, "Event name is required"},
        {"an unreadable race date", "Lake Run", "soon", kAwToken, "The race date cannot be read.\nNothing was sent."},
        {"no token", "Lake Run", "09/01/2025", "", "You must login first"},
        {"no application id in the key file", "Lake Run", "09/01/2025", kAwToken,
         std::string("This installation has no \"") + kActiveApplicationIdKey + "\" in its key file " +
             serviceKeyFilePath().string() + ".\nNothing was sent.",
         false},
    };
    useActiveRace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing puts the application id back after this, so the row without a key has to stay
        // last.
        if (!c.key) qvtest::clearServiceKeys();
        Settings.raceName = c.raceName;
        Settings.raceDate = c.raceDate;
        writeSetting("ActiveWorks token", c.token);
        closeRaceOnlineClients();
        headless().reset();
        command(CM_ACTIVE_WORKS_CREATE_EVENT);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
    }
    EXPECT_TRUE(service.requests().empty());
}

// The steps build on each other: the setting is missing at first, then the address is built from
// it, then a saved record takes over. The recorded pages add up through the test, which is why the
// number asked of openedPages() grows.
TEST_F(OnlineFrontCommandsTest, ActiveWorksViewResultsOnlineOpensTheEventsPage) {
    // Without a saved record: the chosen race's event name, blanks and '-' taken out.
    std::ofstream(raceDir() / "ActiveWorksRace.txt") << R"({"eventName":"City 10-K","rootEventId":77})";
    // Active publishes no results site: without "ActiveWorks web URL" the user is told to set it.
    headless().reset();
    command(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Set ActiveWorks web URL in the settings"});
    EXPECT_EQ(openedPages(0), std::vector<std::string>{});
    writeSetting("ActiveWorks web URL", "https://results.active.example");
    command(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE);
    EXPECT_EQ(openedPages(1), std::vector<std::string>{"https://results.active.example/events/City10K"});
    // The built address leaves 2 here and the record's own address leaves 3 below, so the value
    // also tells which source the command used.
    EXPECT_EQ(raceState().registrationPlatform, 2);
    // The saved record's own address comes first.
    ASSERT_TRUE(writeJson(raceFolder + kActiveEventFile, awEvent("X", "https://results.active.example/e/9")));
    command(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE);
    EXPECT_EQ(openedPages(2).back(), "https://results.active.example/e/9");
    EXPECT_EQ(raceState().registrationPlatform, 3);
    // An address that is not a web address is not opened.
    ASSERT_TRUE(writeJson(raceFolder + kActiveEventFile, awEvent("X", "file:///etc/passwd")));
    headless().reset();
    command(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE);
    // Three pages are asked for and two come back: the earlier ones are still recorded and the
    // file address added none.
    EXPECT_EQ(openedPages(3).size(), 2u);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The results address is not a web address."});
}

TEST_F(OnlineFrontCommandsTest, LightboxRaceCommandsTellWhyNothingHappens) {
    struct Case {
        int command;
        const char* box;
    } cases[] = {{CM_LIGHTBOX_SELECT_RACE, "This is not available for Lightbox."},
                 {CM_LIGHTBOX_DOWNLOAD, "Can't find race.\nDid you select a race?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // The items stay enabled although they cannot do their work, so the user gets a box with
        // the reason.
        EXPECT_TRUE(enabled(c.command));
        headless().reset();
        // Set to another value first, so that the 19 expected below can only come from this
        // command and not from the previous round.
        raceState().registrationPlatform = 0;
        command(c.command);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
        EXPECT_EQ(raceState().registrationPlatform, 19);
    }
}

// Follows the menu item through a sign-in and a logout: its enabled state changes with the
// client's signed-in state.
TEST_F(OnlineFrontCommandsTest, TfrrsLogoutIsGreyUntilSignedInAndForgetsTheSession) {
    Json::Value key;
    key["client_key"] = "ck-1";
    key["challenge_phrase"] = "ch-1";
    Json::Value validated;
    validated["validated"] = true;
    Json::Value login;
    login["session_id"] = kTfrrsSession;
    login["meets"] = Json::Value(Json::arrayValue);
    // One sign-in takes three requests in this order: a client key, its validation, and the login
    // that returns the session.
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/api/get_client_key", key),
                                               qvtest::standInAnswer("POST", "/api/validate_client_key", validated),
                                               qvtest::standInAnswer("POST", "/api/login", login)}));
    ASSERT_TRUE(service.started());
    writeSetting("TFRRS base URL", service.baseUrl("/api/"));
    writeSetting("Online CA file", service.caFile());
    qvtest::ServiceKeyLines() << "TFRRS shared secret=tf-shared\n";
    closeRaceOnlineClients();

    EXPECT_FALSE(enabled(CM_TFRRS_LOGOUT));
    ASSERT_TRUE(raceOnlineClient(OnlineService::Tfrrs)->signIn("coach", "pw", true) == OnlineStatus::Ok);
    EXPECT_TRUE(enabled(CM_TFRRS_LOGOUT));
    command(CM_TFRRS_LOGOUT);
    EXPECT_FALSE(raceOnlineClient(OnlineService::Tfrrs)->signedIn());
    EXPECT_FALSE(enabled(CM_TFRRS_LOGOUT));
    // Three is what the sign-in alone used, so the logout works locally.
    EXPECT_EQ(service.requests().size(), 3u) << "the logout sent a request";
}

// One sign-in serves both cases. Each case asks for the race list again, gets an empty one and is
// offered the dialog; only Yes opens it and posts a race.
TEST_F(OnlineFrontCommandsTest, RunSignUpWithNoRacesOffersToCreateOne) {
    Json::Value user;
    user["tmp_key"] = kFrontToken;
    user["tmp_secret"] = "rsu-front-sec-72";
    user["user"]["user"]["first_name"] = "Ann";
    Json::Value none;
    none["races"] = Json::Value(Json::arrayValue);
    Json::Value made;
    made["race"]["race_id"] = 4242;
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", user),
                                               qvtest::standInAnswer("GET", "/rest/races/", none),
                                               qvtest::standInAnswer("POST", "/rest/race/", made)}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    qvtest::ServiceKeyLines() << "RunSignUp API secret=front-signing-key\n";
    closeRaceOnlineClients();
    ASSERT_TRUE(raceOnlineClient(OnlineService::QuoravelResults)->signIn("ann", "pw", true) == OnlineStatus::Ok);

    struct Case {
        const char* name;
        ui::BoxAnswer answer;
        size_t requests;  // after the sign-in and the list
    } cases[] = {{"No: nothing more", ui::BoxAnswer::No, 0}, {"Yes: the race is created", ui::BoxAnswer::Yes, 1}};
    // Carries the request total from one case to the next, starting with the sign-in's single
    // request.
    size_t before = service.requests().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless().reset();
        // Answers are used in the order they are scripted: the first closes the notice, the second
        // replies to the offer.
        headless().scriptAnswer(ui::BoxAnswer::Ok);  // "You have no races."
        headless().scriptAnswer(c.answer);
        // The event name that the dialog's button 103 asks for. In the No case the dialog does not
        // open and this stays unused.
        headless().scriptInput(std::string("5K"));
        // The script must exist before the command is sent, because a modal dialog holds the
        // command until something inside it closes it.
        qvtest::DialogScript fill({{"Create race", [](wxDialog& d) {
                                        // A cast to a reference throws std::bad_cast if some other
                                        // dialog turns up, so the script cannot fill in the wrong
                                        // one.
                                        auto& dialog = dynamic_cast<CreateRaceDialog&>(d);
                                        dialog.nameEdit()->SetValue("Lake Run");
                                        dialog.cityEdit()->SetValue("Lakeville");
                                        dialog.stateEdit()->SetValue("MN");
                                        wxCommandEvent add(wxEVT_BUTTON, 103);
                                        dialog.ProcessWindowEvent(add);
                                        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                                        dialog.ProcessWindowEvent(ok);
                                    }}});
        command(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES);
        EXPECT_FALSE(fill.timedOut());
        EXPECT_EQ(fill.done(), c.answer == ui::BoxAnswer::Yes ? 1 : 0);
        const std::vector<std::string> boxes = boxTexts();
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], "You have no races.");
        EXPECT_EQ(boxes[1], "You have no races.\nDo you want to create one?");
        EXPECT_EQ(boxes.size(), 2u) << boxes.back();
        const std::vector<Json::Value> requests = service.requests();
        // One request is the list and c.requests the creation. From a total of 1 after the
        // sign-in, No ends at 1 + 1 + 0 = 2 and Yes at 2 + 1 + 1 = 4.
        ASSERT_EQ(requests.size(), before + 1 + c.requests);
        if (c.requests) {
            Json::Value document;
            ASSERT_TRUE(Json::Reader().parse(requests.back()["form"]["request"][0].asString(), document));
            EXPECT_EQ(document["name"].asString(), "Lake Run");
        }
        before = requests.size();
    }
}

}  // namespace
