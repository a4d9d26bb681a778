// The Xact client and its registration download against the stand-in JSON-RPC service:
// the envelopes and their ids, the sign-in with the key file's token, error and non-JSON
// replies, the download in chunks over the existing records, the column rules of subevents
// and waves, and a failed prepare that keeps the race's header files. The session id and the
// password never reach the trace.

#include "core/debug_log.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/clients/service_keys.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "online/downloads/xact_sync_download.h"
#include "online/downloads/sync_download.h"
#include "platform/settings_store.h"
#include "core/registry.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"
#include "support/loopback_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kXactSession = "sess-5f1e-secret";
// The ampersand and the quotation mark need care in JSON, so the sign-in test also shows that the
// password arrives whole.
constexpr const char* kXactPassword = "xa&ct\"pw";
constexpr const char* kXactToken = "0123456789abcdef0123456789abcdef01234567";

// The address file lies beside the registry store and not in the race folder, so it outlives a
// race and TearDown has to delete it.
fs::path xactConfigPath() { return registryStore().path().parent_path() / kXactConfigFile; }

class XactDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        // The client sends this token at sign-in, so the line has to be in the key file before
        // signedIn runs.
        qvtest::ServiceKeyLines() << "Xact application token=" << kXactToken << "\n";
        fs::remove(kDebugLogFile);
        Settings.debug = 1;
    }
    void TearDown() override {
        Settings.debug = 0;
        // The trace is searched before the log is deleted, and it covers everything the test did,
        // including the failed calls.
        std::ifstream in(kDebugLogFile);
        const std::string trace((std::istreambuf_iterator<char>(in)), {});
        for (const char* secret : {kXactSession, kXactPassword, kXactToken})
            EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
        fs::remove(kDebugLogFile);
        qvtest::clearServiceKeys();
        fs::remove(xactConfigPath());
    }

    // The stand-in's description: entrants keyed 120 + i with their names, version and subevent.
    static Json::Value service(int count) {
        Json::Value x;
        x["app_token"] = kXactToken;
        x["users"]["timer"] = kXactPassword;
        x["session"] = kXactSession;
        Json::Value& e = x["entrants"];
        e["count"] = count;
        // Counting starts at 1, so a count of 5 gives the keys 121 to 125, and entrant 3 has the
        // key 123.
        e["first_key"] = 120;
        for (const char* h : {"registration_id", "first_name", "last_name", "version", "subevent_id"})
            e["headers"].append(h);
        // One entry for each header above, in the same order; a test that changes the columns has
        // to replace both arrays.
        for (int t : {1, 0, 0, 1, 1}) e["datatypes"].append(t);
        // The same id as the subevent chosen in signedIn, which lets the download turn it into
        // that subevent's mapping id.
        e["subevent_id"] = 5;
        return x;
    }
    // A single scripted answer serves the whole conversation: its body stays null and the
    // description under "xact" covers the different methods.
    static Json::Value answers(const Json::Value& x) {
        Json::Value answer = qvtest::standInAnswer("POST", "/json-rpc/", Json::Value());
        answer["xact"] = x;
        return qvtest::downloadAnswers({answer});
    }
    // The service address is written to the configuration file and not put in ServiceSettings, so
    // the file must exist before the client looks for it. One test calls this just for the file.
    std::shared_ptr<XactClient> client(const qvtest::ServiceStandIn& standIn) {
        qvtest::writeFile(xactConfigPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>" +
                                                standIn.baseUrl("/json-rpc/") + "</url>\r\n</XactConfig>\r\n");
        ServiceSettings settings;
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto c = std::make_shared<XactClient>(settings);
        return c;
    }
    // Signs in and selects event 77 with subevent 5 ("M5").
    std::shared_ptr<XactClient> signedIn(const qvtest::ServiceStandIn& standIn) {
        auto c = client(standIn);
        // EXPECT is used because the function returns a value; after a failed sign-in the client
        // is still handed back and the test goes on.
        EXPECT_EQ(c->signIn("timer", kXactPassword, true), OnlineStatus::Ok);
        Json::Value event;
        // The event is put together by hand, so choosing it sends no call. Tests that count
        // requests depend on this: after signedIn there has been the login and nothing else.
        event["id"] = 77;
        event["name"] = "Lake Run";
        Json::Value subevent;
        subevent["id"] = 5;
        subevent["name"] = "10K";
        // Differs from the name "10K" on purpose: the stored event name must be the mapping id, so
        // "M5" in a record shows which of the two was used.
        subevent["mapping_id"] = "M5";
        Json::Value wave;
        wave["id"] = 9;
        wave["name"] = "Wave A";
        subevent["waves"].append(wave);
        Json::Value subevents(Json::arrayValue);
        subevents.append(subevent);
        c->selectEvent(event, subevents);
        return c;
    }
    static std::vector<Json::Value> calls(const qvtest::ServiceStandIn& standIn, const std::string& method = "") {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (method.empty() || r["json"]["method"].asString() == method) out.push_back(r["json"]);
        return out;
    }
    // Runs the download without a user. A column that needs a decision is noted in asked, if the
    // caller passed a list, and then ignored, so an empty list proves that the rules settled
    // everything.
    XactDownloadOutcome download(XactClient& c, int rowsPerChunk, std::vector<std::string>* asked = nullptr) {
        XactDownload run;
        run.rowsPerChunk = rowsPerChunk;
        // Stays false for the whole run, so an outcome other than Done comes from the download
        // itself.
        const std::atomic<bool> cancelled{false};
        return downloadXactEntrants(
            c, run, raceDatabase().mainForm(),
            [asked](const std::string& name) {
                if (asked) asked->push_back(name);
                return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr};
            },
            cancelled);
    }

    // The race starts with two records, one of them keyed 123 with bib 900. The record counts in
    // the tests below build on these two.
    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_F(XactDownloadTest, SignInSendsTheTokenAndEveryCallCarriesTheSessionWithIdsCountingUp) {
    // No entrants are needed, since this test looks at the envelopes and not at a download.
    qvtest::ServiceStandIn standIn(answers(service(0)));
    ASSERT_TRUE(standIn.started());
    auto c = signedIn(standIn);
    ASSERT_TRUE(c->loggedIn());
    EXPECT_TRUE(c->metaEvents().isArray());
    EXPECT_TRUE(c->waves(5).isArray());
    const std::vector<Json::Value> sent = calls(standIn);
    // Login, event listing and wave listing make three calls; the checks below rely on that order.
    ASSERT_EQ(sent.size(), 3u);
    const Json::Value& login = sent[0]["params"];
    EXPECT_EQ(login["app_token"].asString(), kXactToken);
    EXPECT_EQ(login["username"].asString(), "timer");
    EXPECT_EQ(login["password"].asString(), kXactPassword);
    // The session is handed out in the reply to this call, so there is none to send yet.
    EXPECT_TRUE(login["session_id"].isNull());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["jsonrpc"].asString(), "2.0");
        // The ids start at 1 with the login and go up by one, giving 1, 2 and 3 here.
        EXPECT_EQ(sent[i]["id"].asInt(), static_cast<int>(i) + 1);
        if (i > 0) {
            EXPECT_EQ(sent[i]["params"]["session_id"].asString(), kXactSession);
        }
    }
    // metaEvents takes no arguments, so these are the client's own defaults for a listing.
    const Json::Value& listing = sent[1]["params"];
    EXPECT_EQ(listing["max_rows"].asInt(), 30);
    EXPECT_EQ(listing["offset"].asInt(), 0);
    EXPECT_FALSE(listing["list_deleted"].asBool());
    EXPECT_EQ(sent[2]["params"]["subevent_id"].asInt(), 5);
}

// Every Xact call carries the session or the password: over plain http it goes to this
// machine only, never to another one, where nothing of it is sent at all.
TEST_F(XactDownloadTest, APlainHttpAddressOfAnotherMachineGetsNoCall) {
    const std::string other = qvtest::otherLocalAddress();
    if (other.empty()) GTEST_SKIP() << "no address but loopback";
    // A listener on this machine's own other address stands for the machine elsewhere.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, which lets the system pick a free one; getsockname then writes the
    // chosen port back into this structure for the address below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, other.c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // getsockname reads this as the size of the buffer and overwrites it with the size used, so it
    // must be set first.
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    qvtest::writeFile(xactConfigPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>http://" + other +
                                            ":" + std::to_string(ntohs(a.sin_port)) + "/json-rpc/</url>\r\n</XactConfig>\r\n");
    ServiceSettings settings;
    settings.timeoutSeconds = 2;
    XactClient c(settings);
    // Without this check the test could pass because the client had no address at all, and not
    // because it refused this one.
    ASSERT_NE(c.configuredEndpoint().find(other), std::string::npos);
    EXPECT_NE(c.signIn("timer", kXactPassword, true), OnlineStatus::Ok);
    EXPECT_FALSE(c.loggedIn());
    pollfd p{listener, POLLIN, 0};
    // A connection waiting in the listen queue makes the socket readable even before accept. A
    // result of 0 therefore means that none came within the 200 milliseconds.
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "a connection came for the call";
    ::close(listener);
}

struct FailureCase {
    const char* name;
    const char* failing;   // the method that fails
    bool notJson;          // with a reply that is no JSON (else an error object)
    const char* box;       // the box's beginning
};

// gtest finds this by argument type, so it has to stay in the namespace of FailureCase. Without it
// a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class XactFailures : public XactDownloadTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed call shows its box, logs the client out and gives an empty listing.
TEST_P(XactFailures, AFailedCallShowsItsBoxAndLogsOut) {
    const FailureCase& f = GetParam();
    Json::Value x = service(0);
    if (f.notJson) x["not_json"].append(f.failing);
    else {
        x["errors"][f.failing]["code"] = 17;
        x["errors"][f.failing]["message"] = "no such subevent";
    }
    qvtest::ServiceStandIn standIn(answers(x));
    ASSERT_TRUE(standIn.started());
    // Signing in has to work in both cases, since just the wave listing is set to fail; otherwise
    // the logout below would prove nothing.
    auto c = signedIn(standIn);
    // Clears earlier boxes so that the first one found below belongs to the failing call.
    ui::HeadlessUi::instance().reset();
    EXPECT_EQ(c->waves(5).size(), 0u);
    EXPECT_FALSE(c->loggedIn());
    const auto& boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_FALSE(boxes.empty());
    // Searching backwards from position 0 can match at the very beginning alone, so this tests
    // what the box starts with. The rest of the text depends on the reply.
    EXPECT_EQ(boxes.front().text.rfind(f.box, 0), 0u) << boxes.front().text;
    if (!f.notJson) {
        // The error object is shown as formatted JSON, hence the spaces around the colon.
        EXPECT_NE(boxes.front().text.find("\"message\" : \"no such subevent\""), std::string::npos);
    } else {
        EXPECT_NE(boxes.back().text.find("invalid, non JSON, response received from server"), std::string::npos);
    }
}

// The case name becomes part of the test name, where gtest accepts no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Replies, XactFailures,
                         ::testing::Values(FailureCase{"ErrorObject", "wave.listing", false, "Error in wave.listing: {"},
                                           FailureCase{"NotJson", "wave.listing", true,
                                                       "Non JSON response received from server: "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XactDownloadTest, DownloadInChunksKeepsWhatTheRecordHeldAndRaisesTheVersion) {
    qvtest::ServiceStandIn standIn(answers(service(5)));
    ASSERT_TRUE(standIn.started());
    // An empty right side means that the column is left out of the records. The version must still
    // be read for the mark, as the highest version checked below shows.
    race_.write("Xact_fields_mapping.ini", "version=\r\nsubevent_name=event_name\r\n");
    auto c = signedIn(standIn);
    // A mark of 0 lies below every entrant's version, so all five are asked for.
    c->setVersionMark(0);
    std::vector<std::string> asked;
    const XactDownloadOutcome out = download(*c, 2, &asked);
    // Both columns that might need a decision have a line in the mapping file, and the others are
    // known by name.
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(out.end, XactDownloadOutcome::End::Done);
    EXPECT_EQ(out.written, 5);
    EXPECT_EQ(out.highestVersion, 5);
    // Chunks of two: offsets 0, 2 and 4 with the prepare's token.
    const std::vector<Json::Value> retrieves = calls(standIn, "entrant.retrieve");
    ASSERT_EQ(retrieves.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(retrieves[static_cast<size_t>(i)]["params"]["offset"].asInt(), 2 * i);
        EXPECT_EQ(retrieves[static_cast<size_t>(i)]["params"]["max_rows"].asInt(), 2);
    }
    EXPECT_EQ(calls(standIn, "entrant.prepare_retrieve").at(0)["params"]["version_id"].asInt(), 0);
    EXPECT_EQ(calls(standIn, "entrant.prepare_retrieve").at(0)["params"]["event_id"].asInt(), 77);
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    // Two records were there and five entrants came, but 123 updates an existing record: 2 + 5 - 1
    // = 6.
    ASSERT_EQ(stored.size(), 6u);
    // Entrant 3 is the record keyed 123: its bib, given here, stays.
    EXPECT_EQ(stored[1].registrationId, "123");
    EXPECT_EQ(stored[1].bib, "900");
    EXPECT_EQ(stored[1].firstName, "First3");
    EXPECT_EQ(stored[1].eventName, "M5");
    // New entrants are appended in the order they came, with 123 left out: 121, 122, 124 and 125
    // take the places 2 to 5.
    EXPECT_EQ(stored[2].registrationId, "121");
    EXPECT_EQ(stored[5].registrationId, "125");
    EXPECT_EQ(stored[5].lastName, "Last5");
    EXPECT_EQ(qvtest::readFile(race_ / "XactHeaders.ini"),
              R"(["registration_id","first_name","last_name","version","subevent_id"])");
    EXPECT_EQ(qvtest::readFile(race_ / "XactDataTypes.ini"), "[1,0,0,1,1]");

    // Incremental from the new mark: nothing more, no retrieve.
    c->setVersionMark(out.highestVersion);
    const XactDownloadOutcome again = download(*c, 2);
    EXPECT_EQ(again.end, XactDownloadOutcome::End::Done);
    EXPECT_EQ(again.written, 0);
    // The count covers both downloads, so three still means that the second one stopped after its
    // prepare call.
    EXPECT_EQ(calls(standIn, "entrant.retrieve").size(), 3u);
    EXPECT_EQ(qvtest::readDownloadedRecords(race_.path("DTA")).size(), 6u);
}

// An ignored wave name is tried by its id, which the wave column then stores.
TEST_F(XactDownloadTest, AnIgnoredWaveNameFallsBackToTheWaveId) {
    Json::Value x = service(1);
    // The arrays from service are already filled, so they are replaced with empty ones; appending
    // alone would leave the old columns in front.
    x["entrants"]["headers"] = Json::Value(Json::arrayValue);
    for (const char* h : {"registration_id", "first_name", "subevent_id", "wave_id"}) x["entrants"]["headers"].append(h);
    x["entrants"]["datatypes"] = Json::Value(Json::arrayValue);
    for (int t : {1, 0, 1, 1}) x["entrants"]["datatypes"].append(t);
    // Matches the wave "Wave A" set up in signedIn, so the name could be found and it is the empty
    // rule that sets it aside.
    x["entrants"]["wave_id"] = 9;
    qvtest::ServiceStandIn standIn(answers(x));
    ASSERT_TRUE(standIn.started());
    // The wave id goes to last_name because this download has no last_name column of its own that
    // could overwrite it.
    race_.write("Xact_fields_mapping.ini", "subevent_name=event_name\r\nwave_name=\r\nwave_id=last_name\r\n");
    auto c = signedIn(standIn);
    const XactDownloadOutcome out = download(*c, 1000);
    ASSERT_EQ(out.end, XactDownloadOutcome::End::Done);
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    // The two records of the race and one new entrant, 121, which lands at index 2.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].registrationId, "121");
    EXPECT_EQ(stored[2].eventName, "M5");
    // The id as text, not "Wave A".
    EXPECT_EQ(stored[2].lastName, "9");
}

TEST_F(XactDownloadTest, AFailedPrepareKeepsTheHeaderFilesAndWritesNothing) {
    Json::Value x = service(3);
    x["errors"]["entrant.prepare_retrieve"]["code"] = 500;
    x["errors"]["entrant.prepare_retrieve"]["message"] = "busy";
    qvtest::ServiceStandIn standIn(answers(x));
    ASSERT_TRUE(standIn.started());
    // These hold two columns where the service describes five, so a download that replaced them
    // too early would be noticed.
    race_.write("XactHeaders.ini", R"(["registration_id","first_name"])");
    race_.write("XactDataTypes.ini", "[1,0]");
    auto c = signedIn(standIn);
    const XactDownloadOutcome out = download(*c, 1000);
    EXPECT_EQ(out.end, XactDownloadOutcome::End::Failed);
    EXPECT_EQ(qvtest::readFile(race_ / "XactHeaders.ini"), R"(["registration_id","first_name"])");
    EXPECT_EQ(qvtest::readFile(race_ / "XactDataTypes.ini"), "[1,0]");
    // The two records the race began with.
    EXPECT_EQ(qvtest::readDownloadedRecords(race_.path("DTA")).size(), 2u);
    EXPECT_TRUE(calls(standIn, "entrant.retrieve").empty());
    // A failed call ends the session, so another download would need a new sign-in.
    EXPECT_FALSE(c->loggedIn());
}

TEST_F(XactDownloadTest, TheVersionFileAndTheSelectedEventLiveInTheRaceFolder) {
    qvtest::ServiceStandIn standIn(answers(service(0)));
    ASSERT_TRUE(standIn.started());
    auto c = signedIn(standIn);
    // A missing Xact.ini is written with 0.
    c->setVersionMark(9);
    c->readVersion();
    EXPECT_EQ(c->versionMark(), 0);
    EXPECT_EQ(qvtest::readFile(race_ / "Xact.ini"), "last_version=0\r\n");
    c->setVersionMark(40);
    ASSERT_TRUE(c->saveVersion());
    ASSERT_TRUE(c->saveEvent());
    // A second client that neither signs in nor selects an event, so what it knows can only come
    // from the files in the race folder.
    auto other = client(standIn);
    other->readVersion();
    other->loadEvent();
    EXPECT_EQ(other->versionMark(), 40);
    EXPECT_EQ(other->eventId(), 77);
    EXPECT_EQ(other->selectedEvent()["subevents"][0]["mapping_id"].asString(), "M5");
}

// The timer's sync: the shared client made and signed in with the stored login, the race's
// event and mark taken, the entrants after the mark written, the mark kept; nothing while a
// menu download runs, and no box.
TEST_F(XactDownloadTest, TheSyncDownloadContinuesFromTheKeptMark) {
    qvtest::ServiceStandIn standIn(answers(service(5)));
    ASSERT_TRUE(standIn.started());
    client(standIn);  // XactConfig.xml
    // The sync makes its own client and gets nothing from the test, so the certificate file and
    // the login have to be found in the stored settings.
    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(writeRegString("Online CA file", standIn.caFile()));
    EXPECT_TRUE(writeRegString("Xact login", "timer"));
    EXPECT_TRUE(writeRegString("Xact password", kXactPassword));
    closeRegKey();
    race_.write("XactEvent.ini", R"({"event":{"id":77,"name":"Lake Run"},"subevents":[]})");
    // With a mark of 2 the entrants with versions 3, 4 and 5 are still to come, that is 123, 124
    // and 125.
    race_.write("Xact.ini", "last_version=2\r\n");
    // The event file lists no subevents, so there is no mapping id to store and the column is
    // switched off.
    race_.write("Xact_fields_mapping.ini", "version=\r\nsubevent_name=\r\n");
    // The client is shared across calls; one left from earlier would keep its old address and
    // login.
    dropXactClient();
    {
        // The download counts as busy while this object lives, so the inner braces decide that the
        // first sync falls inside it and the second does not.
        const MenuDownloadScope busy;
        runXactSyncDownload();
    }
    EXPECT_TRUE(standIn.requests().empty());
    runXactSyncDownload();
    EXPECT_EQ(calls(standIn, "entrant.prepare_retrieve").at(0)["params"]["version_id"].asInt(), 2);
    // The mark moved from 2 to the highest version received, so the next sync would start after 5.
    EXPECT_EQ(qvtest::readFile(race_ / "Xact.ini"), "last_version=5\r\n");
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    // Three entrants came, and 123 updates the record already there: 2 + 3 - 1 = 4, with 125 last.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1].firstName, "First3");
    EXPECT_EQ(stored[3].registrationId, "125");
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    // The shared client and the stored login would otherwise reach into later tests, so both are
    // removed here; TearDown does not do it.
    dropXactClient();
    ASSERT_TRUE(openRegKey());
    for (const char* name : {"Online CA file", "Xact login", "Xact password"}) deleteRegValue(name);
    closeRegKey();
}

}  // namespace
