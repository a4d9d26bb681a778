// ZapEvent's CSV registration pages against the stand-in HTTPS service: quoted fields, the
// participant id that finds the record again even after "Ignore all remaining fields", the
// activity's name, paging after the highest participant id, and error pages.

#include "core/registry.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/zapevent_csv.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

namespace {

// The sign-in answer that client() needs before a download can run. It carries a key, a secret and
// a user name, so signIn comes back Ok without a real account.
Json::Value zapLogin() {
    Json::Value body;
    body["tmp_key"] = "zap-key";
    body["tmp_secret"] = "zap-sec";
    body["user"]["first_name"] = "T";
    return qvtest::standInAnswer("POST", "/api/rest/login/", body);
}

// Describes the participant list that the test service pages through. Ids start one above
// first_id, so a count of 7 gives participants 101 to 107. The activity id 31 matches the event
// that download() asks for.
Json::Value zapPages(int count) {
    Json::Value answer = qvtest::standInAnswer("GET", "/api/event/getparticipants/", Json::Value());
    answer["zapevent_pages"]["count"] = count;
    answer["zapevent_pages"]["first_id"] = 100;
    answer["zapevent_pages"]["activity_id"] = 31;
    // The participant id comes last: after "Ignore all" it must still be read.
    for (const char* column : {"activity_id", "last_modified", "club", "first_name", "last_name", "participant_id"})
        answer["zapevent_pages"]["header"].append(column);
    // One club name holds quotes, a comma and a line feed at once. Splitting rows at bare commas
    // or line ends would shift the later columns, and participant_id is the last of them.
    answer["zapevent_pages"]["clubs"]["1"] = "Lake \"Fast\" Runners, Inc.\nUtica";
    answer["zapevent_pages"]["clubs"]["2"] = "Terror Trail";
    return answer;
}

class ZapEventDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No registration ids of an earlier race.
        clearRaceProfile();
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        // Ties participant_id to the registration id before the first download, so the column
        // needs no question and rows can be matched to records by it.
        race_.write("ZapEvent_fields_mapping.ini", "participant_id=registration_id\r\n");
    }
    // Points a client at the test service, with that service's own CA file so that the HTTPS
    // connection is accepted, and signs it in. The sign-in is checked with EXPECT because a gtest
    // ASSERT cannot stand in a function that returns a value.
    std::shared_ptr<ServiceClient> client(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/api/");
        settings.caFile = standIn.caFile();
        auto c = std::make_shared<ServiceClient>(OnlineService::ZapEvent, settings);
        EXPECT_EQ(c->signIn("timer", "pw", true), OnlineStatus::Ok);
        return c;
    }
    // Runs one download of race 9, limited to activity 31, with pages of five rows. Every field
    // name the download asks about is added to asked, so a test can tell which columns needed a
    // choice and which were already known.
    DownloadOutcome download(ServiceClient& c, int afterId, std::vector<std::string>& asked) {
        ParticipantDownload run;
        run.service = OnlineService::ZapEvent;
        run.raceId = "9";
        run.events = {{"Half", "31"}};
        run.eventIds = {"31"};
        run.pageSize = 5;
        run.afterId = afterId;
        std::atomic<bool> cancelled{false};
        return downloadParticipants(
            c, run, raceDatabase().mainForm(),
            [&](const std::string& name) {
                asked.push_back(name);
                if (name == "activity_name") {
                    // The activity name goes to the entry that follows event_name in the main
                    // form's field list. The form must therefore hold event_name, as the result of
                    // the search is followed at once.
                    return ImportFieldChoice{ImportFieldChoice::Kind::Field,
                                             findFieldInList(raceDatabase().mainForm(), "event_name")->next};
                }
                // The first unknown column other than activity_name ends the questions for the
                // rest of the header.
                return ImportFieldChoice{ImportFieldChoice::Kind::IgnoreAll, nullptr};
            },
            cancelled);
    }
    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_F(ZapEventDownloadTest, QuotedRowsLandOnceAndTheIdIsReadAfterIgnoreAll) {
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({zapLogin(), zapPages(7)}));
    ASSERT_TRUE(standIn.started());
    auto c = client(standIn);
    std::vector<std::string> asked;
    const DownloadOutcome first = download(*c, 0, asked);
    EXPECT_EQ(first.end, DownloadOutcome::End::Done);
    // Seven rows at five to a page arrive as 101 to 105 and then 106 to 107.
    EXPECT_EQ(first.written, 7);
    EXPECT_EQ(first.highestId, 107);
    // The header has six columns, yet only last_modified is asked about besides the activity name:
    // the answer to it is "ignore all", so nothing after it raises a question. The participant ids
    // checked further down show that the last column was still read.
    EXPECT_EQ(asked, (std::vector<std::string>{"activity_name", "last_modified"}));
    std::vector<Json::Value> pages;
    for (const Json::Value& r : standIn.requests())
        if (r["path"].asString() == "/api/event/getparticipants/") pages.push_back(r);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]["query"]["event_id"][0].asString(), "9");
    EXPECT_EQ(pages[0]["query"]["activity_id"][0].asString(), "31");
    // Each page the first after the last participant id read.
    EXPECT_EQ(pages[0]["query"]["after_participant_id"][0].asString(), "0");
    EXPECT_EQ(pages[1]["query"]["after_participant_id"][0].asString(), "105");
    // The page number stays 1 because the id in after_participant_id moves the window. Raising
    // both would skip rows.
    EXPECT_EQ(pages[1]["query"]["page"][0].asString(), "1");
    EXPECT_EQ(pages[0]["query"]["format"][0].asString(), "csv");

    auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    // The race holds two records before any download, so seven new ones make nine and the first
    // downloaded record sits at index 2.
    ASSERT_EQ(stored.size(), 9u);
    EXPECT_EQ(stored[2].registrationId, "101");
    EXPECT_EQ(stored[2].firstName, "Zed1");
    EXPECT_EQ(stored[2].eventName, "Half");
    EXPECT_EQ(stored[8].registrationId, "107");

    // The same rows again (a full download) update the same records.
    asked.clear();
    const DownloadOutcome again = download(*c, 0, asked);
    // The written count includes updated records, so it is 7 again while the file keeps its nine
    // records. No question comes up this time, which shows that the earlier choices were kept.
    EXPECT_EQ(again.written, 7);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(qvtest::readDownloadedRecords(race_.path("DTA")).size(), 9u);
    // After the highest id: nothing new.
    EXPECT_EQ(download(*c, 107, asked).written, 0);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

// A participant leaving the list between two pages makes none other be skipped.
TEST_F(ZapEventDownloadTest, AParticipantLeavingBetweenPagesMakesNoneBeSkipped) {
    Json::Value pages = zapPages(12);
    // Participant 103 leaves once the first page, 101 to 105, has been served. Paging by position
    // would then go wrong: the list moves up by one, 106 becomes the fifth entry, and a second
    // page starting at the sixth would begin with 107.
    pages["zapevent_pages"]["leave"]["after_pages"] = 1;
    pages["zapevent_pages"]["leave"]["ids"][0] = 3;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({zapLogin(), pages}));
    ASSERT_TRUE(standIn.started());
    auto c = client(standIn);
    std::vector<std::string> asked;
    const DownloadOutcome outcome = download(*c, 0, asked);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
    std::vector<std::string> ids;
    for (const auto& e : qvtest::readDownloadedRecords(race_.path("DTA")))
        if (e.live && !e.registrationId.empty() && e.registrationId != "123") ids.push_back(e.registrationId);
    EXPECT_EQ(ids, (std::vector<std::string>{"101", "102", "103", "104", "105", "106", "107", "108", "109", "110",
                                             "111", "112"}))
        << "103 was read before it left";
}

TEST_F(ZapEventDownloadTest, AnErrorPageIsShownAndWritesNothing) {
    // The error answer has the right content type and even a line reading participant_id, so
    // neither of these may be taken as proof of a participant list. Only the first line tells that
    // it is an error.
    Json::Value error = qvtest::standInAnswer("GET", "/api/event/getparticipants/", Json::Value());
    error["body"] = "Error: unknown event\r\nparticipant_id\r\n";
    error["content_type"] = "text/csv";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({zapLogin(), error}));
    ASSERT_TRUE(standIn.started());
    auto c = client(standIn);
    std::vector<std::string> asked;
    EXPECT_EQ(download(*c, 0, asked).end, DownloadOutcome::End::Failed);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    // The message is the body up to its first line feed, so the carriage return before it stays in
    // the text.
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Error in download:\nError: unknown event\r");
    EXPECT_EQ(qvtest::readDownloadedRecords(race_.path("DTA")).size(), 2u);
}

TEST(ZapEventCsv, RecordsKeepQuotedCommasLineEndsAndQuotes) {
    // Four line ends outside quotes give three records, as the final blank line adds none. A line
    // of commas alone comes back as an empty record instead of three empty fields. Inside quotes a
    // comma is kept, a doubled quote becomes one, and a line feed is dropped, which turns
    // "two\nlines" into "twolines".
    const auto rows = csvRecords("a,b,c\r\n,,\r\n\"x, y\",\"two\nlines\",\"say \"\"hi\"\"\"\r\n\r\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(rows[1].empty());
    EXPECT_EQ(rows[2], (std::vector<std::string>{"x, y", "twolines", "say \"hi\""}));
}

}  // namespace
