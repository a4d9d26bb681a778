// The results service's credits and notifications, and Eventbrite's organizations, against
// the stand-in HTTPS service: the exact requests, nothing sent without a sign-in or a race,
// the token in a header (never the address) and no secret in Debug.txt.

#include "core/debug_log.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "online/clients/results_service_account.h"
#include "online/clients/results_service_race_creation.h"
#include "online/clients/results_service_signup.h"
#include "online/clients/service_keys.h"
#include "online/clients/token_services.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr const char* kAccountKey = "acct-key-91";
constexpr const char* kAccountSecret = "acct-secret-33";
constexpr const char* kEventbriteTestToken = "ebt-token-5521";

Json::Value accountAnswers(std::initializer_list<Json::Value> answers) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : answers) out.append(a);
    return out;
}

Json::Value accountLoginReply() {
    Json::Value reply;
    reply["tmp_key"] = kAccountKey;
    reply["tmp_secret"] = kAccountSecret;
    reply["user"]["user"]["first_name"] = "Ann";
    reply["user"]["user"]["last_name"] = "Lee";
    return reply;
}

std::shared_ptr<ServiceClient> accountClient(const qvtest::ServiceStandIn& standIn) {
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 5;
    return std::make_shared<ServiceClient>(OnlineService::QuoravelResults, settings);
}

class OnlineAccount : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        fs::remove(kDebugLogFile);
        Settings.debug = 1;
    }
    void TearDown() override {
        Settings.debug = 0;
        std::ifstream in(kDebugLogFile);
        const std::string trace((std::istreambuf_iterator<char>(in)), {});
        for (const char* secret : {kAccountKey, kAccountSecret, kEventbriteTestToken})
            EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
        fs::remove(kDebugLogFile);
        if (openRegKey()) {
            (void)deleteRegValue("Eventbrite base URL");
            (void)deleteRegValue("Online CA file");
            closeRegKey();
        }
    }
};

TEST_F(OnlineAccount, CreditsAndNotificationsGoToTheChosenRaceWithTheSession) {
    Json::Value credits;
    credits["result_credits"]["available"] = 12;
    qvtest::ServiceStandIn service(
        accountAnswers({qvtest::standInAnswer("POST", "/rest/login/", accountLoginReply()),
                        qvtest::standInAnswer("GET", "/rest/race/789/results/result-credits", credits),
                        qvtest::standInAnswer("POST", "/rest/race/789/results/settings", Json::objectValue)}));
    ASSERT_TRUE(service.started());
    const auto client = accountClient(service);
    const ChosenRace race{"789", "Lake Run"};

    // Without a sign-in nothing goes out.
    std::string shown;
    EXPECT_EQ(fetchResultCredits(*client, race, shown), OnlineStatus::NotSignedIn);
    EXPECT_EQ(setResultNotifications(*client, race, true), OnlineStatus::NotSignedIn);
    EXPECT_TRUE(service.requests().empty());

    ASSERT_EQ(client->signIn("ann@example.org", "pw", true), OnlineStatus::Ok);
    ASSERT_EQ(fetchResultCredits(*client, race, shown), OnlineStatus::Ok);
    EXPECT_EQ(shown, credits.toStyledString());
    ASSERT_EQ(setResultNotifications(*client, race, true), OnlineStatus::Ok);
    ASSERT_EQ(setResultNotifications(*client, race, false), OnlineStatus::Ok);

    const std::vector<Json::Value> requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    const Json::Value& get = requests[1];
    EXPECT_EQ(get["method"].asString(), "GET");
    EXPECT_EQ(get["query"]["tmp_key"][0].asString(), kAccountKey);
    EXPECT_EQ(get["query"]["tmp_secret"][0].asString(), kAccountSecret);
    EXPECT_EQ(get["query"]["format"][0].asString(), "json");
    for (size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i]["method"].asString(), "POST");
        EXPECT_EQ(requests[i]["form"].size(), 1u) << "only the notification setting is sent (no draft flag)";
        EXPECT_EQ(requests[i]["form"]["supports_notifications"][0].asString(), i == 2 ? "T" : "F");
    }
}

TEST_F(OnlineAccount, AFailedOrUnreadableCreditsReplyShowsNothingOfIt) {
    struct Case {
        const char* name;
        Json::Value body;
        int status;
        OnlineStatus result;
    };
    Json::Value good;
    good["credits"] = 3;
    const Case cases[] = {
        {"a refusal is not read", good, 500, OnlineStatus::Refused},
        {"no JSON object", "credits: 3", 200, OnlineStatus::BadReply},
        {"a JSON array", Json::arrayValue, 200, OnlineStatus::BadReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ServiceStandIn service(
            accountAnswers({qvtest::standInAnswer("POST", "/rest/login/", accountLoginReply()),
                            qvtest::standInAnswer("GET", "/rest/race/5/results/result-credits", c.body, c.status)}));
        ASSERT_TRUE(service.started());
        const auto client = accountClient(service);
        ASSERT_EQ(client->signIn("ann@example.org", "pw", true), OnlineStatus::Ok);
        std::string shown = "untouched";
        EXPECT_EQ(fetchResultCredits(*client, ChosenRace{"5", ""}, shown), c.result);
        EXPECT_EQ(shown, "untouched");
    }
}

TEST_F(OnlineAccount, TheChosenRaceNeedsAWholeRaceId) {
    struct Case {
        const char* name;
        const char* file;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"a race", R"({"race":{"race_id":789,"name":"Lake Run"}})", "789"},
        {"the id as text", R"({"race":{"race_id":"789/../x"}})", std::nullopt},
        {"no race object", R"({"race_id":789})", std::nullopt},
        {"a negative id", R"({"race":{"race_id":-4}})", std::nullopt},
        {"not JSON", "race 789", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ChosenRace> race = chosenResultsRace(c.file);
        ASSERT_EQ(race.has_value(), c.id.has_value());
        if (race) {
            EXPECT_EQ(race->id, *c.id);
        }
    }
}

TEST_F(OnlineAccount, EventbriteOrganizationsAreAskedWithTheTokenInAHeader) {
    // Two pages, as Eventbrite pages a list: its "pagination" object tells that more follow
    // and gives the continuation token that asks for them.
    Json::Value reply;
    reply["organizations"][0]["name"] = "Lake Runners";
    reply["organizations"][0]["id"] = "4411";
    reply["organizations"][1]["name"] = "No id";
    reply["pagination"]["page_number"] = 1;
    reply["pagination"]["page_size"] = 50;
    reply["pagination"]["has_more_items"] = true;
    reply["pagination"]["continuation"] = "org-page-2";
    Json::Value last;
    last["organizations"][0]["name"] = "Trail Club";
    last["organizations"][0]["id"] = 5522;
    last["pagination"]["page_number"] = 2;
    last["pagination"]["page_size"] = 50;
    last["pagination"]["has_more_items"] = false;
    Json::Value second = qvtest::standInAnswer("GET", "/v3/users/me/organizations/", last);
    second["expect"]["query"]["continuation"] = "org-page-2";
    qvtest::ServiceStandIn service(
        accountAnswers({qvtest::standInAnswer("GET", "/v3/users/me/organizations/", reply), second}));
    ASSERT_TRUE(service.started());
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString("Eventbrite base URL", service.baseUrl("/v3/")));
    ASSERT_TRUE(writeRegString("Online CA file", service.caFile()));
    closeRegKey();

    std::vector<EventbriteOrganization> organizations;
    ASSERT_EQ(fetchEventbriteOrganizations(kEventbriteTestToken, organizations), OnlineStatus::Ok);
    ASSERT_EQ(organizations.size(), 2u);
    EXPECT_EQ(organizations[0].name, "Lake Runners");
    EXPECT_EQ(organizations[0].id, "4411");
    EXPECT_EQ(organizations[1].id, "5522");
    const Json::Value request = service.requests().at(0);
    EXPECT_EQ(qvtest::requestHeader(request, "Authorization"), std::string("Bearer ") + kEventbriteTestToken);
    EXPECT_EQ(request["raw_query"].asString(), "") << "the token went into the address";

    // A refusal gives no organizations.
    qvtest::ServiceStandIn refusing(
        accountAnswers({qvtest::standInAnswer("GET", "/v3/users/me/organizations/", reply, 401)}));
    ASSERT_TRUE(refusing.started());
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString("Eventbrite base URL", refusing.baseUrl("/v3/")));
    ASSERT_TRUE(writeRegString("Online CA file", refusing.caFile()));
    closeRegKey();
    organizations.clear();
    EXPECT_EQ(fetchEventbriteOrganizations(kEventbriteTestToken, organizations), OnlineStatus::Refused);
    EXPECT_TRUE(organizations.empty());
}

TEST_F(OnlineAccount, AuthorizationPagesNeedTheInstallationsClientIdAndTheWebSite) {
    ASSERT_TRUE(openRegKey());
    for (const char* name : {"Eventbrite web URL", "GetMeRegistered web URL", "GetMeRegistered base URL"})
        (void)deleteRegValue(name);
    closeRegKey();
    qvtest::clearServiceKeys();
    EXPECT_EQ(eventbriteAuthorizationAddress(), "");
    EXPECT_EQ(getMeRegisteredAuthorizationAddress(), "");
    qvtest::ServiceKeyLines() << "Eventbrite client id=eb id&1\nGetMeRegistered client id=gmr/2\n";
    // Eventbrite's documented sign-in page; GetMeRegistered publishes none: the user is told.
    ui::HeadlessUi::instance().reset();
    EXPECT_EQ(eventbriteAuthorizationAddress(),
              "https://www.eventbrite.com/oauth/authorize?response_type=token&client_id=eb+id%261"
              "&redirect_uri=http%3A%2F%2Flocalhost%2Fquoravel%2Ftoken");
    EXPECT_EQ(getMeRegisteredAuthorizationAddress(), "");
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Set GetMeRegistered web URL in the settings");
    // Its web site and its API prefix are two settings: the page never takes the API's "/v1.0/".
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString("GetMeRegistered base URL", "https://api.gmr.test/v1.0/"));
    ASSERT_TRUE(writeRegString("GetMeRegistered web URL", "https://gmr.test"));
    closeRegKey();
    EXPECT_EQ(getMeRegisteredAuthorizationAddress(),
              "https://gmr.test/oauth/2.0/authorize?response_type=token&client_id=gmr%2F2");
    ASSERT_TRUE(openRegKey());
    for (const char* name : {"GetMeRegistered web URL", "GetMeRegistered base URL"}) (void)deleteRegValue(name);
    closeRegKey();
    qvtest::clearServiceKeys();
}

}  // namespace

namespace {

TEST(NewUserForm, EveryValueIsEncodedAndADateOfBirthGoesTwice) {
    struct Case {
        const char* name;
        const char* dob;
        const char* dobPart;
    };
    const Case cases[] = {
        {"month/day/year", "7/4/1980", "&dob=7%2F4%2F1980&phone="},
        {"already year-month-day", "1980-07-04", "&dob=1980-07-04&phone="},
        {"no date", "", "&dob=&phone="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value record;
        record["first_name"] = "Ann&Bo";
        record["last_name"] = "Lee";
        record["login"] = "ann@example.org";
        record["password"] = "p w=1%";
        record["dob"] = c.dob;
        record["city"] = "Lake";
        const std::string form = newUserForm(record);
        EXPECT_EQ(form.rfind("first_name=Ann%26Bo&last_name=Lee&email=ann%40example%2Eorg&password=p+w%3D1%25&gender=&",
                             0),
                  0u)
            << form;
        EXPECT_NE(form.find(c.dobPart), std::string::npos) << form;
        const bool twice = std::string(c.name) == "month/day/year";
        EXPECT_EQ(form.find("&city=Lake&dob=1980-07-04&state=") != std::string::npos, twice) << form;
        EXPECT_NE(form.find("&state=&country=&zipcode="), std::string::npos) << form;
    }
}

TEST(NewUserForm, TheReplyDecidesByItsMembers) {
    struct Case {
        const char* name;
        const char* reply;
        SignUpOutcome::Kind kind;
        long long id;
    };
    const Case cases[] = {
        {"created", R"({"user":{"user_id":4411}})", SignUpOutcome::Kind::Created, 4411},
        {"an error beside a user", R"({"error":{"error_msg":"in use"},"user":{"user_id":1}})",
         SignUpOutcome::Kind::Refused, 0},
        {"a word in the text", R"({"user":{"user_id":7,"city":"Terror error"}})", SignUpOutcome::Kind::Created, 7},
        {"a null error", R"({"error":null,"user":{"user_id":8}})", SignUpOutcome::Kind::Created, 8},
        {"the id as text", R"({"user":{"user_id":"9"}})", SignUpOutcome::Kind::Refused, 0},
        {"no user", R"({"ok":true})", SignUpOutcome::Kind::Refused, 0},
        {"no JSON", "user_id 5", SignUpOutcome::Kind::NoReply, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignUpOutcome outcome = readSignUpReply(c.reply);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.userId, c.id);
    }
}

}  // namespace

namespace {

TEST(RaceCreation, TheDocumentIsFormEncodedAndTheReplyDecidesByItsMembers) {
    Json::Value info;
    info["name"] = "Lake & Run";
    info["events"][0]["name"] = "5K";
    const std::string body = raceRequestBody(info, "");
    ASSERT_EQ(body.rfind("request=", 0), 0u);
    EXPECT_EQ(body.find('&'), std::string::npos) << "an ampersand of a value split the form: " << body;
    EXPECT_EQ(raceRequestBody(info, "789").rfind("race_id=789&request=", 0), 0u);

    struct Case {
        const char* name;
        const char* reply;
        bool ok;
        const char* raceId;
    };
    const Case cases[] = {
        {"created", R"({"race":{"race_id":789}})", true, "789"},
        {"a word in a name", R"({"race":{"race_id":790,"name":"Terror error Trail"}})", true, "790"},
        {"an error member", R"({"error":{"error_msg":"bad"}})", false, ""},
        {"no race id", R"({"race":{}})", true, ""},
        {"no JSON", "error", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RaceCreationOutcome outcome = readRaceCreationReply(c.reply);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.raceId, c.raceId);
    }

    Json::Value file;
    file["race"]["events"][0]["name"] = "5K";
    file["race"]["events"][0]["event_id"] = 11;
    file["race"]["events"][1]["name"] = "No id";
    file["race"]["events"][2] = 7;
    const std::map<std::string, std::string> ids = savedEventIds(file);
    EXPECT_EQ(ids, (std::map<std::string, std::string>{{"5K", "11"}}));
}

}  // namespace
