// The RaceIt client and its registration download against the stand-in XML service, which
// reads every request with Python's XML parser: the login escaped into the request, the
// event list, pages of registrations matched by registration id, custom questions through
// their own mapping, and a registration whose closing tag is missing.

#include "core/dates.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "online/clients/raceit_client.h"
#include "online/downloads/raceit_download.h"
#include "online/downloads/raceit_pages.h"
#include "platform/settings_store.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The login and password hold XML's special characters and both kinds of quote, so a request that
// carried them unescaped would not parse, or would not match the expected login.
constexpr const char* kRaceItLogin = "timer&<co>";
constexpr const char* kRaceItPassword = "p\"w'&x";

class RaceItDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
    }
    void TearDown() override {
        // The config file lies beside the registry store, outside the race folder, so it does not
        // go away with the race and has to be removed here.
        fs::remove(registryStore().path().parent_path() / kRaceItConfigFile);
        // The race's registration ids go with it, as at race close.
        clearRaceProfile();
    }

    // The description goes in first, because assigning it replaces the whole "raceit" object; a
    // user and password set before it would be lost.
    static Json::Value answers(const Json::Value& description) {
        Json::Value answer = qvtest::standInAnswer("POST", "/RaceDirector/race_director_listener.aspx", Json::Value());
        answer["raceit"] = description;
        answer["raceit"]["user"] = kRaceItLogin;
        answer["raceit"]["password"] = kRaceItPassword;
        return qvtest::downloadAnswers({answer});
    }
    // The ids start one above first_id: a count of 5 gives registrations 501 to 505, named First1
    // to First5 in the same order.
    static Json::Value registrations(int count, bool custom) {
        Json::Value d;
        d["registrations"]["count"] = count;
        d["registrations"]["first_id"] = 500;
        d["registrations"]["custom"] = custom;
        return d;
    }
    // The service address reaches the client through the config file, not through ServiceSettings,
    // which carries only the certificate file and the timeout. The file is therefore written
    // before the client is built. A test can call this twice with different passwords, and the
    // second call simply writes the same file again.
    RaceItClient client(const qvtest::ServiceStandIn& standIn, const std::string& password = kRaceItPassword) {
        qvtest::writeFile(registryStore().path().parent_path() / kRaceItConfigFile,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<RaceItConfig>\r\n  <url>" +
                              standIn.baseUrl("/RaceDirector/race_director_listener.aspx") +
                              "</url>\r\n</RaceItConfig>\r\n");
        ServiceSettings settings;
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        return RaceItClient(settings, kRaceItLogin, password);
    }
    // Runs a whole download into the open race's main form. The callback answers Ignore for every
    // field it is asked about, so a test that wants a custom question stored must write a mapping
    // file first. The cancel flag stays false throughout.
    RaceItDownloadOutcome download(RaceItClient& c, int pageSize, long long start) {
        RaceItDownload run;
        run.eventId = "E7";
        run.pageSize = pageSize;
        run.start = start;
        const std::atomic<bool> cancelled{false};
        return downloadRaceItRegistrations(
            c, run, raceDatabase().mainForm(),
            [](const std::string&) { return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr}; }, cancelled);
    }
    // The "from" of every registrations request.
    static std::vector<std::string> froms(const qvtest::ServiceStandIn& standIn) {
        std::vector<std::string> out;
        for (const Json::Value& r : standIn.requests()) {
            const std::string body = r["body"].asString();
            // A plain text search is enough here. The 6 is the length of "<from>", so
            // "<from>503</from>" yields "503"; requests without the tag, such as the one for the
            // event list, are skipped.
            const size_t at = body.find("<from>");
            if (at != std::string::npos) out.push_back(body.substr(at + 6, body.find("</from>") - at - 6));
        }
        return out;
    }

    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_F(RaceItDownloadTest, TheEventListComesForTheEscapedLogin) {
    Json::Value d;
    Json::Value e;
    e["name"] = "Fun & Run";
    e["id"] = "E7";
    e["date"] = "2024-05-04T08:00:00";
    // The append stores a copy, so the same object can be refilled for the second event.
    d["events"].append(e);
    e["name"] = "Lake Run";
    e["id"] = "E8";
    e["date"] = "2025-06-01T08:00:00";
    d["events"].append(e);
    qvtest::ServiceStandIn standIn(answers(d));
    ASSERT_TRUE(standIn.started());
    RaceItClient c = client(standIn);
    std::string reply;
    ASSERT_EQ(c.getEvents(reply), OnlineStatus::Ok);
    const RaceItEvents read = readRaceItEvents(reply);
    EXPECT_FALSE(read.refused);
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0].name, "Fun & Run");
    // The list keeps only the day of the date and drops the time after the "T".
    EXPECT_EQ(read.events[0].date, "2024-05-04");
    EXPECT_EQ(read.events[1].id, "E8");
    // Another password: the service's refusal is its status text.
    RaceItClient wrong = client(standIn, "other");
    // A refused login is still a good answer at the transport level, so getEvents returns Ok and
    // the refusal shows only once the reply is read.
    ASSERT_EQ(wrong.getEvents(reply), OnlineStatus::Ok);
    const RaceItEvents refused = readRaceItEvents(reply);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.status, "Invalid login");
    EXPECT_TRUE(refused.events.empty());
}

// With pages of two, the requests ask from 0, 503 and 505: each page starts one past the last id
// received, and the page holding only 505 is short and ends the run. The next start is then 506.
TEST_F(RaceItDownloadTest, PagesFollowTheLastIdAndASecondFullDownloadDoublesNobody) {
    qvtest::ServiceStandIn standIn(answers(registrations(5, true)));
    ASSERT_TRUE(standIn.started());
    race_.write(kRaceItCustomMappingFile, "team=event_name\r\n");
    RaceItClient c = client(standIn);
    const RaceItDownloadOutcome first = download(c, 2, 0);
    ASSERT_EQ(first.end, RaceItDownloadOutcome::End::Done);
    EXPECT_EQ(first.written, 5);
    EXPECT_EQ(first.nextStart, 506);
    EXPECT_EQ(froms(standIn), (std::vector<std::string>{"0", "503", "505"}));
    auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    // Two entries come ahead of the downloaded ones, so five registrations make seven and the
    // first of them, 501, is at index 2.
    ASSERT_EQ(stored.size(), 7u);
    EXPECT_EQ(stored[2].registrationId, "501");
    EXPECT_EQ(stored[2].firstName, "First1");
    EXPECT_EQ(stored[2].lastName, "Last1");
    // "Team &amp; Co" decoded once, through the custom questions' own mapping.
    EXPECT_EQ(stored[2].eventName, "Team & Co");

    // Incremental from the next start finds nothing and keeps the start.
    const RaceItDownloadOutcome none = download(c, 2, first.nextStart);
    EXPECT_EQ(none.written, 0);
    EXPECT_EQ(none.nextStart, 506);
    // A second full download writes over the same records.
    const RaceItDownloadOutcome again = download(c, 250, 0);
    // All five count as written again, yet the number of stored entries stays at seven, because
    // each registration finds its record by its id.
    EXPECT_EQ(again.written, 5);
    stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    EXPECT_EQ(stored.size(), 7u);
}

TEST_F(RaceItDownloadTest, ARegistrationLeftOpenIsDroppedNotMerged) {
    Json::Value d;
    // Registration 601 is never closed before 602 opens. Reading on to the next closing tag would
    // put both people's columns into one record.
    d["page"] =
        "<?xml version=\"1.0\"?>\r\n<RaceItResponse status=\"ok\"><registrations>\r\n"
        "<registration id=\"601\">\r\n<column name=\"first_name\">Ann</column>\r\n<column name=\"last_name\">Open</column>\r\n"
        "<registration id=\"602\">\r\n<column name=\"first_name\">Bob&amp;lt;</column>\r\n</registration>\r\n"
        "</registrations></RaceItResponse>\r\n";
    qvtest::ServiceStandIn standIn(answers(d));
    ASSERT_TRUE(standIn.started());
    RaceItClient c = client(standIn);
    const RaceItDownloadOutcome out = download(c, 250, 0);
    ASSERT_EQ(out.end, RaceItDownloadOutcome::End::Done);
    EXPECT_EQ(out.written, 1);
    // The dropped registration is counted as broken, not as written, and the next start still
    // moves past the last id, 602, to 603.
    EXPECT_EQ(out.broken, 1);
    EXPECT_EQ(out.nextStart, 603);
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].registrationId, "602");
    // Entities are decoded once.
    EXPECT_EQ(stored[2].firstName, "Bob&lt;");
    // 602 has no last name of its own, so "Open" here would mean that 601's columns had leaked
    // into it.
    EXPECT_EQ(stored[2].lastName, "");
}

struct EventsCase {
    const char* name;
    const char* reply;
    size_t events;
    const char* status;  // the refusal's text; null when read as good
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const EventsCase& c, std::ostream* os) { *os << c.name; }

class RaceItEventReplies : public ::testing::TestWithParam<EventsCase> {};

TEST_P(RaceItEventReplies, ReadAsTheServiceMeansThem) {
    const EventsCase& c = GetParam();
    const RaceItEvents read = readRaceItEvents(c.reply);
    EXPECT_EQ(read.events.size(), c.events);
    // A null status in the case means the reply must be read as good; the text is compared only
    // for a refusal.
    EXPECT_EQ(read.refused, c.status != nullptr);
    if (c.status) {
        EXPECT_EQ(read.status, c.status);
    }
}

// A missing status counts as good, and any status that refuses drops even a complete event beside
// it. An event without a date stops the reading, so of A, B and C only A is kept although C is
// complete. A reply cut off inside its first event gives an empty list without being a refusal.
// The lambda turns each case's name into the test's name, so names must be unique and free of
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Replies, RaceItEventReplies,
    ::testing::Values(
        EventsCase{"NoStatusIsGood", "<r><event><event_name>A</event_name><event_id>1</event_id>"
                                     "<event_date>2024-05-04</event_date></event></r>",
                   1, nullptr},
        EventsCase{"OtherStatusIsRefused", "<r status=\"Account locked\"><event><event_name>A</event_name>"
                                           "<event_id>1</event_id><event_date>2024</event_date></event></r>",
                   0, "Account locked"},
        EventsCase{"AnEventWithoutDateEndsTheList",
                   "<r status=\"ok\"><event><event_name>A</event_name><event_id>1</event_id><event_date>2024-05-04"
                   "</event_date></event><event><event_name>B</event_name><event_id>2</event_id></event>"
                   "<event><event_name>C</event_name><event_id>3</event_id><event_date>2024-05-05</event_date>"
                   "</event></r>",
                   1, nullptr},
        EventsCase{"CutOffMidTag", "<r status=\"ok\"><event><event_name>A</event_name><event_id", 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaceItDownloadTest, TheChosenEventAndTheStartIdAreKeptInTheRaceFolder) {
    // Reading the start id when none is stored gives 0 and also creates the file with that value,
    // which is why the file is checked only after this call.
    EXPECT_EQ(readRaceItStartId(), 0);
    EXPECT_EQ(qvtest::readFile(race_ / kRaceItStartFile),
              "<Race>\r\n  <registration_start>0</registration_start>\r\n</Race>\r\n");
    ASSERT_TRUE(writeRaceItStartId(612));
    EXPECT_EQ(readRaceItStartId(), 612);
    // Unlike the event list, the saved event keeps the time of its date, and a name with markup
    // characters must come back unchanged.
    ASSERT_TRUE(saveRaceItEvent(OnlineEvent{"Fun & <Run>", "2024-05-04T08:00:00", "E7", true}));
    const OnlineEvent kept = loadRaceItEvent();
    EXPECT_EQ(kept.name, "Fun & <Run>");
    EXPECT_EQ(kept.date, "2024-05-04T08:00:00");
    EXPECT_EQ(kept.id, "E7");
}

// The first number is the month: "5/4/2024" gives what formatDate writes for 2024, 5, 4. The
// expected text is built with formatDate so the test holds under whichever date format is set.
// Anything that is not three slashed numbers comes back as it was.
TEST(RaceItValues, SlashedDatesTakeTheSettingsFormat) {
    std::string date;
    formatDate(date, 2024, 5, 4);
    EXPECT_EQ(raceItValue("5/4/2024"), date);
    EXPECT_EQ(raceItValue("2024-05-04"), "2024-05-04");
    EXPECT_EQ(raceItValue("a/b/c"), "a/b/c");
    EXPECT_EQ(raceItValue("1/2/3/4"), "1/2/3/4");
}

}  // namespace
