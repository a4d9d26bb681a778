// Signing in to the online services against the stand-in HTTPS service: the exact request,
// success decided by the reply's members, refusals that keep no session, keys of the
// installation, and no password or token in Debug.txt.

#include "core/debug_log.h"
#include "core/secret_scrub.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/clients/runsignup_change_event.h"
#include "online/clients/service_client.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"
#include "support/thread_hold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "p&ss w=rd%E9";
constexpr const char* kToken = "tok-7f3a9c";

std::vector<std::string> signInBoxes() {
    std::vector<std::string> out;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) out.push_back(box.text);
    return out;
}

Json::Value list(std::initializer_list<Json::Value> answers) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : answers) out.append(a);
    return out;
}

Json::Value runSignUpUser() {
    Json::Value reply;
    reply["tmp_key"] = kToken;
    reply["tmp_secret"] = "sec-55";
    reply["user"]["user"]["first_name"] = "Ann";
    reply["user"]["user"]["last_name"] = "Lee";
    return reply;
}

std::shared_ptr<ServiceClient> clientFor(OnlineService service, const qvtest::ServiceStandIn& standIn,
                                         const std::string& prefix = "/rest/") {
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl(prefix);
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 5;
    return std::make_shared<ServiceClient>(service, settings);
}

class ServiceSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        sharedRunSignUpSession().reset();
        fs::remove(kDebugLogFile);
        Settings.debug = 1;
    }
    void TearDown() override {
        Settings.debug = 0;
        sharedRunSignUpSession().reset();
        // Nothing secret reached the trace file.
        std::ifstream in(kDebugLogFile);
        const std::string trace((std::istreambuf_iterator<char>(in)), {});
        for (const char* secret : {kPassword, "p%26ss", kToken, "sec-55", "pk-secret"})
            EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
        fs::remove(kDebugLogFile);
        qvtest::clearServiceKeys();
    }
};

TEST_F(ServiceSignIn, RunSignUpSignInSendsTheFormAndLetsChangeEventWork) {
    Json::Value switched;
    switched["participants"][0]["registration_id"] = 4321;
    qvtest::ServiceStandIn service(
        list({qvtest::standInAnswer("POST", "/rest/login/", runSignUpUser()),
              qvtest::standInAnswer("POST", "/rest/race/77/switch-participant-events", switched)}));
    ASSERT_TRUE(service.started());
    const auto client = clientFor(OnlineService::RunSignUp, service);
    const qvtest::ThreadHold signingIn;
    ASSERT_EQ(client->signIn("ann@example.org", kPassword, false), OnlineStatus::Ok);
    // A new HTTPS connection to this machine and the reply's reading wait far less than a
    // second: a stall of a second or more (a wait for a go-ahead, a time-out) shows. The time
    // the thread ran or stood ready for a core is left out: a busy machine's slowness is not
    // a wait.
    EXPECT_LT(signingIn.held(), std::chrono::milliseconds(500));
    EXPECT_TRUE(client->signedIn());
    EXPECT_EQ(signInBoxes(), std::vector<std::string>{"You are logged into RunSignUp as\nAnn Lee"});
    const Json::Value login = service.requests().at(0);
    EXPECT_EQ(login["method"].asString(), "POST");
    EXPECT_EQ(login["raw_query"].asString(), "format=json");
    EXPECT_EQ(login["form"]["email"][0].asString(), "ann@example.org");
    EXPECT_EQ(login["form"]["password"][0].asString(), kPassword);
    EXPECT_EQ(login["form"].size(), 2u);
    EXPECT_EQ(qvtest::requestHeaderCount(login, "User-Agent"), 1);
    EXPECT_EQ(qvtest::requestHeader(login, "Content-Type"), "application/x-www-form-urlencoded");

    // Change event rides on the session of this sign-in.
    ASSERT_TRUE(sharedRunSignUpSession().has_value());
    RunSignUpSession session = *sharedRunSignUpSession();
    EXPECT_EQ(session.tmpKey, kToken);
    EXPECT_EQ(session.caFile, service.caFile());
    const std::optional<std::string> id = changeRunSignUpEvent(session, "77", "12", "34");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, "4321");
    EXPECT_EQ(service.requests().at(1)["query"]["tmp_key"][0].asString(), kToken);
}

// A reply without a whole session keeps none. A sign-in refused, with an HTTP error or in a reply
// of 200, says what the service answered (its error message, never a session in its reply); a
// quiet one leaves that to its caller.
TEST_F(ServiceSignIn, AReplyWithoutAWholeSessionKeepsNoSession) {
    struct Case {
        const char* name;
        Json::Value reply;
        int status;
        bool quiet;
        std::vector<std::string> boxes;
        OnlineStatus result;
        std::string refusal = {};  // what the client keeps of a refusal
    };
    Json::Value invalid;
    invalid["error"]["error_msg"] = "Invalid login.";
    Json::Value noSecret = runSignUpUser();
    noSecret["tmp_secret"] = "";
    Json::Value flatUser = runSignUpUser();
    flatUser["user"] = flatUser["user"]["user"];
    Json::Value refusal;
    refusal["error"]["error_msg"] = "Terror Trail login refused";
    const Case cases[] = {
        {"no secret, quiet",
         noSecret,
         200,
         true,
         {},
         OnlineStatus::SignInRefused,
         R"(RunSignUp refused the sign-in: it answered "{"tmp_key":"***","tmp_secret":"",)"
         R"("user":{"user":{"first_name":"Ann","last_name":"Lee"}}}")"},
        {"user not inside user", flatUser, 200, false, {"Bad response from system"}, OnlineStatus::SignInRefused},
        {"an error reply", refusal, 200, false, {refusal.toStyledString()}, OnlineStatus::SignInRefused,
         "RunSignUp refused the sign-in: it answered \"Terror Trail login refused\""},
        {"an error reply, quiet", refusal, 200, true, {}, OnlineStatus::SignInRefused,
         "RunSignUp refused the sign-in: it answered \"Terror Trail login refused\""},
        {"a whole session with status 500 is not read",
         runSignUpUser(),
         500,
         false,
         {"RunSignUp refused the sign-in: it answered HTTP 500.\nYou are not signed in to RunSignUp."},
         OnlineStatus::Refused,
         "RunSignUp refused the sign-in: it answered HTTP 500"},
        {"a refusal with its words",
         invalid,
         401,
         false,
         {"RunSignUp refused the sign-in: it answered HTTP 401 (Invalid login).\nYou are not signed in to RunSignUp."},
         OnlineStatus::Refused,
         "RunSignUp refused the sign-in: it answered HTTP 401 (Invalid login)"},
        {"a quiet refusal leaves its words to the caller",
         invalid,
         401,
         true,
         {},
         OnlineStatus::Refused,
         "RunSignUp refused the sign-in: it answered HTTP 401 (Invalid login)"},
        {"not JSON",
         "<html>tmp_key</html>",
         200,
         true,
         {"An error has occurred while processing your request. Please try again.\nIf the problem persists, please "
          "contact support@quoravel.example"},
         OnlineStatus::SignInRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        qvtest::ServiceStandIn service(list({qvtest::standInAnswer("POST", "/rest/login/", c.reply, c.status)}));
        ASSERT_TRUE(service.started());
        const auto client = clientFor(OnlineService::RunSignUp, service);
        EXPECT_EQ(client->signIn("ann@example.org", kPassword, c.quiet), c.result);
        EXPECT_FALSE(client->signedIn());
        EXPECT_FALSE(sharedRunSignUpSession().has_value());
        EXPECT_EQ(signInBoxes(), c.boxes);
        EXPECT_EQ(client->signInRefusal(), c.refusal);
    }
}

// A service that echoes the password in its refusal: the words it answered are shown and kept
// without the password, however short, wherever it stands as a value of its own (as sent,
// encoded); the same letters inside another word stay.
TEST_F(ServiceSignIn, AnEchoedPasswordIsKeptOutOfTheRefusalWhateverItsLength) {
    struct Case {
        const char* name;
        const char* password;
        int status;
        const char* said;     // the service's error message
        const char* refusal;  // what the client keeps of it
    };
    const Case cases[] = {
        {"three letters, in a reply of 200", "p4s", 200, "Invalid password p4s for ann",
         "RunSignUp refused the sign-in: it answered \"Invalid password *** for ann\""},
        {"digits, beside a bib, with HTTP 401", "1234", 401, "password 1234 is wrong; bib 12345 is not",
         "RunSignUp refused the sign-in: it answered HTTP 401 (password *** is wrong; bib 12345 is not)"},
        {"as the form sent it", "ab&1", 200, "form was email=ann&password=ab%261 echo ab%261",
         "RunSignUp refused the sign-in: it answered \"form was email=ann&password=*** echo ***\""},
        {"inside another word it stays", "run", 200, "Rerun later: run rejected",
         "RunSignUp refused the sign-in: it answered \"Rerun later: *** rejected\""},
    };
    // One stand-in answers the sign-ins in turn: each case quiet, then not.
    Json::Value answers(Json::arrayValue);
    for (const Case& c : cases) {
        Json::Value refusal;
        refusal["error"]["error_msg"] = c.said;
        for (int twice = 0; twice < 2; ++twice) answers.append(qvtest::standInAnswer("POST", "/rest/login/", refusal, c.status));
    }
    qvtest::ServiceStandIn service(answers);
    ASSERT_TRUE(service.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool quiet : {true, false}) {
            ui::HeadlessUi::instance().reset();
            const auto client = clientFor(OnlineService::RunSignUp, service);
            EXPECT_NE(client->signIn("ann", c.password, quiet), OnlineStatus::Ok);
            EXPECT_EQ(client->signInRefusal(), c.refusal);
            const std::vector<std::string> boxes = signInBoxes();
            ASSERT_EQ(boxes.size(), quiet ? 0u : 1u);
            for (const std::string& box : boxes) {
                EXPECT_NE(box.find("***"), std::string::npos) << box;
                EXPECT_EQ(scrubValue(box, c.password), box) << "the password is in the box";
            }
        }
    }
}

TEST_F(ServiceSignIn, EachServiceReadsItsOwnReplyShape) {
    struct Case {
        const char* name;
        OnlineService service;
        const char* reply;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"ZapEvent needs only user", OnlineService::ZapEvent,
         R"({"tmp_key":"k","tmp_secret":"s","user":{"first_name":"Al","last_name":"Bo"}})", true,
         "You are logged into ZapEvent as\nAl Bo"},
        {"RunSignUp needs user in user", OnlineService::RunSignUp,
         R"({"tmp_key":"k","tmp_secret":"s","user":{"first_name":"Al","last_name":"Bo"}})", false,
         "Bad response from system"},
        {"Lightbox", OnlineService::Lightbox,
         R"({"tmp_key":"k","tmp_secret":"s","user":{"user":{"first_name":"Al","last_name":"Bo"}}})", true,
         "You are logged into Lightbox as Al Bo"},
        {"SignMeUp credential", OnlineService::SignMeUp,
         R"({"credential":{"apikey":"a","secret":"b","customerid":"9"}})", true, "You are logged into SignMeUp"},
        // A fixed refusal goes with what the service answered.
        {"SignMeUp without credential", OnlineService::SignMeUp, R"({"error":"Unknown user"})", false,
         "Login or password problem\nSignMeUp answered: Unknown user"},
        {"SignMeUp without apikey", OnlineService::SignMeUp, R"({"credential":{}})", false,
         "Bad userid or password\nSignMeUp answered: {\"credential\":{}}"},
        {"Pellmark data", OnlineService::Pellmark,
         R"({"data":{"access_token":"t","refresh_token":"r","expires_in":3600}})", true,
         "You are logged into Pellmark"},
        {"Pellmark without data", OnlineService::Pellmark, R"({"error":"data"})", false,
         "Problem fetching authorize data from Pellmark.\nPellmark answered: data"},
        {"imATHLETE needs no user", OnlineService::ImAthlete, R"({"tmp_key":"k","tmp_secret":"s"})", true,
         "You are logged into imATHLETE"},
        {"RTRT ok", OnlineService::Rtrt,
         R"({"success":{"type":"ok"},"info":{"user":{"fname":"Al","lname":"Bo"}},"appid":"a","token":"t"})", true,
         "You are logged into RTRT as\nAl Bo"},
        {"RTRT without user", OnlineService::Rtrt, R"({"success":{"type":"ok"},"info":{}})", false, ""},
        {"RTRT refused", OnlineService::Rtrt, R"({"success":{"type":"error"},"info":{"user":{}}})", false, ""},
        {"ESEO ok", OnlineService::Eseo, R"({"message":"Login successful","data":{"tmp_key":"k","tmp_secret":"s"}})",
         true, "Logged into ESEO."},
        {"ESEO refused", OnlineService::Eseo, R"({"message":"Wrong password"})", false, "Wrong password"},
        {"ESEO without message", OnlineService::Eseo, R"({"error":"Login successful"})", false,
         "Login to ESEO failed\nESEO answered: Login successful"},
        {"a key that is an object", OnlineService::MyLaps, R"({"tmp_key":{},"tmp_secret":"s","user":{"user":{}}})",
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignInReply reply = parseSignInReply(c.service, c.reply);
        EXPECT_EQ(reply.ok, c.ok);
        if (*c.message) {
            EXPECT_EQ(reply.message, c.message);
        }
    }
}

TEST_F(ServiceSignIn, PellmarkNeedsTheInstallationsKeyAndItsTokenExpires) {
    Json::Value token;
    token["data"]["access_token"] = kToken;
    token["data"]["refresh_token"] = "r";
    token["data"]["expires_in"] = 0;
    qvtest::ServiceStandIn service(list({qvtest::standInAnswer("POST", "/api/oauth/authorize", token)}));
    ASSERT_TRUE(service.started());
    const auto client = clientFor(OnlineService::Pellmark, service, "/api/");

    // No key file: one box, nothing sent.
    EXPECT_EQ(client->signIn("ann", kPassword, true), OnlineStatus::KeyMissing);
    EXPECT_TRUE(service.requests().empty());
    ASSERT_EQ(signInBoxes().size(), 1u);
    EXPECT_NE(signInBoxes()[0].find("Pellmark client id"), std::string::npos);
    EXPECT_TRUE(client->isTokenExpired());

    qvtest::ServiceKeyLines()
        << "# issued keys\nPellmark client id = pk-id\nPellmark client secret=pk-secret\n";
    ASSERT_EQ(client->signIn("ann", kPassword, true), OnlineStatus::Ok);
    const Json::Value got = service.requests().at(0);
    EXPECT_EQ(got["form"]["client_id"][0].asString(), "pk-id");
    EXPECT_EQ(got["form"]["client_secret"][0].asString(), "pk-secret");
    EXPECT_EQ(got["form"]["username"][0].asString(), "ann");
    EXPECT_EQ(got["form"]["password"][0].asString(), kPassword);
    EXPECT_EQ(got["form"]["grant_type"][0].asString(), "access_token");
    // A lifetime of 0 s is not over within the same second, and over once it has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!client->isTokenExpired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(client->isTokenExpired());
}

TEST_F(ServiceSignIn, RtrtAndEseoSendTheirOwnRequestsAndAlwaysTellTheirSuccess) {
    Json::Value rtrt;
    rtrt["success"]["type"] = "ok";
    rtrt["info"]["user"]["fname"] = "Al";
    rtrt["info"]["user"]["lname"] = "Bo";
    rtrt["appid"] = "user-app";
    rtrt["token"] = kToken;
    Json::Value eseo;
    eseo["message"] = "Login successful";
    eseo["data"]["tmp_key"] = kToken;
    eseo["data"]["tmp_secret"] = "sec-55";
    qvtest::ServiceStandIn service(
        list({qvtest::standInAnswer("POST", "/login", rtrt), qvtest::standInAnswer("POST", "/api/v1/login", eseo)}));
    ASSERT_TRUE(service.started());
    qvtest::ServiceKeyLines() << "RTRT application id=app&1\nRTRT application token=pk-secret\n";

    const auto rtrtClient = clientFor(OnlineService::Rtrt, service, "/");
    ASSERT_EQ(rtrtClient->signIn("al@example.org", kPassword, true), OnlineStatus::Ok);
    const Json::Value login = service.requests().at(0);
    EXPECT_EQ(login["query"]["email"][0].asString(), "al@example.org");
    EXPECT_EQ(login["query"]["passwd"][0].asString(), kPassword);
    EXPECT_EQ(login["query"]["appid"][0].asString(), "app&1");
    EXPECT_EQ(login["query"]["token"][0].asString(), "pk-secret");
    EXPECT_EQ(login["body"].asString(), "");

    const auto eseoClient = clientFor(OnlineService::Eseo, service, "/api/v1");
    ASSERT_EQ(eseoClient->signIn("al \"x\"", kPassword, true), OnlineStatus::Ok);
    const Json::Value eseoLogin = service.requests().at(1);
    EXPECT_EQ(eseoLogin["json"]["user_name"].asString(), "al \"x\"");
    EXPECT_EQ(eseoLogin["json"]["password"].asString(), kPassword);
    EXPECT_EQ(signInBoxes(), (std::vector<std::string>{"You are logged into RTRT as\nAl Bo", "Logged into ESEO."}));
}

TEST_F(ServiceSignIn, TfrrsValidatesItsClientKeyBeforeTheLogin) {
    Json::Value key;
    key["client_key"] = "ck-1";
    key["challenge_phrase"] = "chal-42";
    Json::Value validated;
    validated["validated"] = false;  // present is enough
    Json::Value session;
    session["session_id"] = kToken;
    Json::Value refused;
    refused["error"]["value"] = "Bad password";
    qvtest::ServiceStandIn service(list({qvtest::standInAnswer("POST", "/api/get_client_key", key),
                                         qvtest::standInAnswer("POST", "/api/validate_client_key", validated),
                                         qvtest::standInAnswer("POST", "/api/login", session),
                                         qvtest::standInAnswer("POST", "/api/login", refused)}));
    ASSERT_TRUE(service.started());
    const auto client = clientFor(OnlineService::Tfrrs, service, "/api/");
    EXPECT_EQ(client->signIn("coach", kPassword, false), OnlineStatus::KeyMissing);
    EXPECT_TRUE(service.requests().empty());

    qvtest::ServiceKeyLines() << "TFRRS shared secret=pk-secret\n";
    ui::HeadlessUi::instance().reset();
    ASSERT_EQ(client->signIn("coach", kPassword, false), OnlineStatus::Ok);
    EXPECT_EQ(signInBoxes(), std::vector<std::string>{"You are logged into TFRRS"});
    ASSERT_EQ(service.requests().size(), 3u);
    const Json::Value first = service.requests()[0]["json"];
    EXPECT_EQ(first["Credentials"]["vendor"].asString(), "Quoravel");
    const Json::Value second = service.requests()[1]["json"];
    EXPECT_EQ(second["client_key"].asString(), "ck-1");
    // md5 of the shared secret followed by the challenge.
    EXPECT_EQ(second["validation"].asString(), "5f648694cb9567f548a70022df8cb820");
    const Json::Value third = service.requests()[2]["json"];
    EXPECT_EQ(third["Credentials"]["client_key"].asString(), "ck-1");
    EXPECT_EQ(third["username"].asString(), "coach");
    EXPECT_EQ(third["password"].asString(), kPassword);
    for (const Json::Value& request : service.requests()) {
        EXPECT_EQ(qvtest::requestHeaderCount(request, "Content-Type"), 1);
    }

    ui::HeadlessUi::instance().reset();
    EXPECT_EQ(client->signIn("coach", "wrong", false), OnlineStatus::SignInRefused);
    EXPECT_EQ(signInBoxes(), std::vector<std::string>{"\"Bad password\"\n"});
}

// The installation's TFRRS shared secret goes into no request (only a digest of it does): a
// service that echoes it still shows it in no box, and it reaches no trace.
TEST_F(ServiceSignIn, AKeyNoRequestSendsIsKeptOutOfWhatTheServiceEchoes) {
    constexpr const char* kShared = "tf-sh4red-only";
    qvtest::ServiceKeyLines() << "TFRRS shared secret=" << kShared << "\n";
    Json::Value key;
    key["client_key"] = "ck-2";
    key["challenge_phrase"] = "chal-7";
    Json::Value validated;
    validated["validated"] = true;
    Json::Value refused;
    refused["error"]["value"] = std::string("Shared key ") + kShared + " belongs to another vendor";
    qvtest::ServiceStandIn service(list({qvtest::standInAnswer("POST", "/api/get_client_key", key),
                                         qvtest::standInAnswer("POST", "/api/validate_client_key", validated),
                                         qvtest::standInAnswer("POST", "/api/login", refused)}));
    ASSERT_TRUE(service.started());
    const auto client = clientFor(OnlineService::Tfrrs, service, "/api/");
    EXPECT_EQ(client->signIn("coach", kPassword, false), OnlineStatus::SignInRefused);
    for (const Json::Value& request : service.requests())
        EXPECT_EQ(request["body"].asString().find(kShared), std::string::npos) << "the key was sent";
    EXPECT_EQ(signInBoxes(), std::vector<std::string>{"\"Shared key *** belongs to another vendor\"\n"});
    std::ifstream in(kDebugLogFile);
    const std::string trace((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(trace.find(kShared), std::string::npos);
}

TEST_F(ServiceSignIn, PlainHttpServicesAreRefusedWithTheSettingToChange) {
    // An address set to plain http: the password would go in the clear.
    ServiceSettings settings;
    settings.baseUrl = "http://signmeup.test/rest/";
    ServiceClient client(OnlineService::SignMeUp, settings);
    EXPECT_EQ(client.signIn("ann", kPassword, false), OnlineStatus::Insecure);
    EXPECT_EQ(signInBoxes(), std::vector<std::string>{"SignMeUp sends the password over plain http.\nSet \"SignMeUp "
                                                      "base URL\" to its https address."});
}

TEST_F(ServiceSignIn, EachServiceTakesItsBaseAddressFromItsSetting) {
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString("RunSignUp base URL", "https://127.0.0.1:9/rest/"));
    ASSERT_TRUE(closeRegKey());
    EXPECT_EQ(loadServiceSettings(OnlineService::RunSignUp, false).baseUrl, "https://127.0.0.1:9/rest/");
    EXPECT_EQ(loadServiceSettings(OnlineService::ZapEvent, false).baseUrl,
              onlineServiceInfo(OnlineService::ZapEvent).baseUrl);
    EXPECT_EQ(loadServiceSettings(OnlineService::RaceEntry, true).baseUrl,
              onlineServiceInfo(OnlineService::RaceEntry).testBaseUrl);

    OnlineClients clients;
    const std::shared_ptr<ServiceClient> held = clients.client(OnlineService::RunSignUp);
    EXPECT_EQ(clients.client(OnlineService::RunSignUp), held);
    EXPECT_NE(clients.client(OnlineService::ZapEvent), held);
    // Closing the race drops its clients; a worker's copy stays usable.
    clients.closeAll();
    EXPECT_EQ(held->settings().baseUrl, "https://127.0.0.1:9/rest/");
    EXPECT_NE(clients.client(OnlineService::RunSignUp), held);
}

TEST(PercentEncoding, LettersAndDigitsStayEverythingElseIsEncoded) {
    EXPECT_EQ(percentEncode("aZ9 -_~&\xE9"), "aZ9%20%2d%5f%7e%26%e9");
}

}  // namespace

// A fresh install (no "RunSignUp base URL" set) signs in at RunSignUp's published address: the
// stand-in answers for runsignup.com:443 through the test-only connect-to, with a certificate
// for that name, so the request is the one the program makes to the real service.
TEST_F(ServiceSignIn, AFreshInstallSignsInAtRunSignUpsPublishedAddress) {
    qvtest::ServiceStandIn service(list({qvtest::standInAnswer("POST", "/Rest/login/", runSignUpUser())}),
                                   {"runsignup.com", false});
    ASSERT_TRUE(service.started());
    const std::string port = service.baseUrl("").substr(service.baseUrl("").rfind(':') + 1);
    ASSERT_TRUE(openRegKey());
    (void)deleteRegValue("RunSignUp base URL");
    ASSERT_TRUE(writeRegString("Online CA file", service.caFile()));
    closeRegKey();
    const ServiceSettings settings = loadServiceSettings(OnlineService::RunSignUp, false);
    EXPECT_EQ(settings.baseUrl, "https://runsignup.com/Rest/");
    {
        // The tests' own guard: the published host is never reached from here.
        ServiceClient guarded(OnlineService::RunSignUp, settings);
        platform::setTestConnectTo({"::127.0.0.1:9"});
        EXPECT_EQ(guarded.signIn("ann@example.org", kPassword, true), OnlineStatus::NetworkFailed);
        EXPECT_TRUE(service.requests().empty());
    }
    platform::setTestConnectTo({"runsignup.com:443:127.0.0.1:" + port, "::127.0.0.1:9"});
    ServiceClient client(OnlineService::RunSignUp, settings);
    const OnlineStatus status = client.signIn("ann@example.org", kPassword, true);
    ASSERT_TRUE(openRegKey());
    (void)deleteRegValue("Online CA file");
    closeRegKey();
    ASSERT_EQ(status, OnlineStatus::Ok);
    const Json::Value login = service.requests().at(0);
    EXPECT_EQ(login["path"].asString(), "/Rest/login/");
    EXPECT_EQ(qvtest::requestHeader(login, "Host"), "runsignup.com");
    EXPECT_EQ(login["form"]["email"][0].asString(), "ann@example.org");
}

// Every service starts from the address it publishes (its test site's where it has one) and
// its published web site; a service that publishes none has none.
TEST(ServiceAddresses, EachServiceDefaultsToItsPublishedAddresses) {
    struct Case {
        OnlineService service;
        const char* base;
        const char* testBase;  // the base again where no test site is published
        const char* web;
    };
    static const Case cases[] = {
        {OnlineService::RunSignUp, "https://runsignup.com/Rest/", "https://test.runsignup.com/Rest/", ""},
        {OnlineService::QuoravelResults, "https://runsignup.com/Rest/", "https://test.runsignup.com/Rest/", ""},
        {OnlineService::RaceEntry, "https://www.raceentry.com/softwareapi/", "https://demo.raceentry.com/softwareapi/",
         ""},
        {OnlineService::ZapEvent, "https://www.zapevent.com/api/", "https://www.zapevent.com/api/", ""},
        {OnlineService::Rtrt, "https://api.rtrt.me/", "https://api.rtrt.me/", ""},
        {OnlineService::Eventbrite, "https://www.eventbriteapi.com/v3/", "https://www.eventbriteapi.com/v3/",
         "https://www.eventbrite.com/"},
        {OnlineService::ChronoTrackLive, "https://api.chronotrack.com/api/", "https://qa-api.chronotrack.com/api/", ""},
        {OnlineService::Tfrrs, "", "", "https://www.tfrrs.org/"},
        {OnlineService::TheDriven, "", "", ""},
        {OnlineService::SignMeUp, "", "", ""},
        {OnlineService::ImAthlete, "", "", ""},
        {OnlineService::MyLaps, "", "", ""},
        {OnlineService::Lightbox, "", "", ""},
        {OnlineService::Pellmark, "", "", ""},
        {OnlineService::Eseo, "", "", ""},
        {OnlineService::GetMeRegistered, "", "", ""},
        {OnlineService::ActiveWorks, "", "", ""},
        {OnlineService::Xact, "", "", ""},
        {OnlineService::RaceIt, "", "", ""},
    };
    EXPECT_EQ(std::size(cases), onlineServices().size()) << "every service has its case";
    for (const Case& c : cases) {
        SCOPED_TRACE(onlineServiceInfo(c.service).name);
        EXPECT_EQ(loadServiceSettings(c.service, false).baseUrl, c.base);
        EXPECT_EQ(loadServiceSettings(c.service, true).baseUrl, c.testBase);
        EXPECT_EQ(serviceWebAddress(c.service), c.web);
    }
}

// A service that publishes no address calls no made-up host: the user is told to set one.
TEST_F(ServiceSignIn, AServiceWithoutAnAddressSaysSoAndSendsNothing) {
    ASSERT_TRUE(openRegKey());
    for (const char* name : {"TheDriven base URL", "MyLaps base URL", "Xact base URL"}) (void)deleteRegValue(name);
    closeRegKey();
    for (OnlineService service : {OnlineService::TheDriven, OnlineService::MyLaps}) {
        SCOPED_TRACE(onlineServiceInfo(service).name);
        ui::HeadlessUi::instance().reset();
        const ServiceSettings settings = loadServiceSettings(service, false);
        EXPECT_TRUE(settings.baseUrl.empty());
        ServiceClient client(service, settings);
        EXPECT_EQ(client.signIn("ann@example.org", kPassword, false), OnlineStatus::NoAddress);
        EXPECT_EQ(signInBoxes(),
                  std::vector<std::string>{std::string("Set ") + onlineServiceInfo(service).name +
                                           " base URL in the settings"});
        EXPECT_FALSE(client.signedIn());
    }
}
