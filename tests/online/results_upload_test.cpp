// A listing's results file posted to a RunSignUp result set against the stand-in HTTPS
// service: chunks of 500 rows read by Python's form parser, rows sent whole, the clear of a
// complete upload, and every refusal reported as a failure.

#include "core/race_paths.h"
#include "core/ui_host.h"
#include "online/uploads/results_upload.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const ResultSetTarget kUploadTarget{"789", "456"};
// Rows for a set known by its id go to full-results, and an upload by set name goes to csv-import.
// The same constants script the answers and later pick out the recorded requests, so the two
// cannot drift apart.
const std::string kUploadPath = "/rest/race/789/results/full-results/";
const std::string kClearPath = "/rest/race/789/results/clear-results/";
const std::string kImportPath = "/rest/race/789/results/csv-import/";
const std::string kFieldsPath = "/rest/race/789/results/custom-fields/";

// The login goes first, then the test's answers in the order given. An upload by set id also reads
// the set's custom fields, so an empty list is added for tests that do not script that path
// themselves.
Json::Value uploadAnswers(std::initializer_list<Json::Value> answers) {
    Json::Value login;
    login["tmp_key"] = "up-key-1";
    login["tmp_secret"] = "up-secret-2";
    login["user"]["user"]["first_name"] = "Tim";
    login["user"]["user"]["last_name"] = "Ray";
    Json::Value out(Json::arrayValue);
    out.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    bool fieldsAnswered = false;
    for (const Json::Value& a : answers) {
        out.append(a);
        // Once an answer for the fields path has been seen the flag stays true, whatever follows,
        // and the default below is left out.
        fieldsAnswered |= a["path"].asString() == kFieldsPath;
    }
    // The set has no custom fields unless the test says otherwise.
    Json::Value none;
    none["custom_fields"] = Json::arrayValue;
    if (!fieldsAnswered) out.append(qvtest::standInAnswer("GET", kFieldsPath, none));
    return out;
}

// What counts as acceptance is the missing error member. The row count stays 1 even when a chunk
// of 500 rows is answered with it, and those uploads must still succeed.
Json::Value acceptedReply() {
    Json::Value reply;
    reply["num_rows_inserted"] = 1;
    return reply;
}

// The message matters as well as the error itself: the text "Result set deleted." makes the upload
// treat the set as gone, while other messages are plain refusals.
Json::Value errorReply(const std::string& message) {
    Json::Value reply;
    reply["error"]["error_code"] = 101;
    reply["error"]["error_msg"] = message;
    return reply;
}

std::shared_ptr<ServiceClient> uploadClient(const qvtest::ServiceStandIn& standIn) {
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 5;
    auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
    EXPECT_EQ(client->signIn("tim@example.org", "pw", true), OnlineStatus::Ok);
    return client;
}

// The requests to one path, in order.
std::vector<Json::Value> requestsTo(const qvtest::ServiceStandIn& standIn, const std::string& path) {
    std::vector<Json::Value> out;
    for (const Json::Value& r : standIn.requests())
        if (r["path"].asString() == path) out.push_back(r);
    return out;
}

// Places start at 2, so a file made of these rows has no first place and is taken as a partial
// upload. For i = 13 the row is "15,Runner 13,00:23:00"; the last digit of the minutes repeats
// every ten rows.
std::string rowText(int i) { return std::to_string(i + 2) + ",Runner " + std::to_string(i) + ",00:2" + std::to_string(i % 10) + ":00"; }

// Each test gets its own race folder and a reset headless UI. The uploads find their file through
// raceFolder, so a test has to write its results before it uploads.
class ResultsUpload : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        // File names are joined to raceFolder by plain concatenation, so the closing slash is
        // needed for them to land inside the folder.
        raceFolder = folder_.path().string() + "/";
    }
    void TearDown() override { raceFolder.clear(); }
    // Lines end in CR LF, and binary mode keeps that the same on each platform. Nothing is quoted
    // here: a field that holds a comma must come in already quoted.
    void writeResults(const std::string& name, const std::string& header, const std::vector<std::string>& rows) {
        std::ofstream out(raceFolder + name, std::ios::binary);
        out << header << "\r\n";
        for (const std::string& r : rows) out << r << "\r\n";
    }
    qvtest::TempDir folder_;
    // Zero pauses let the tests that send a chunk several times run without waiting.
    const ResultsUploadPauses noPauses_{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                        std::chrono::milliseconds(0)};
};

TEST_F(ResultsUpload, RowsGoInChunksOfFiveHundredWithTheHeaderEachTime) {
    struct Case {
        int rows;
        std::vector<int> chunks;
    };
    // A chunk with fewer than 500 rows ends the upload. So 500 rows take a second chunk that holds
    // the header alone, 0 rows still send one such chunk, and 1200 rows give 500, 500 and 200:
    // rows / 500 + 1 chunks in each case.
    const Case cases[] = {{0, {0}}, {1, {1}}, {500, {500, 0}}, {501, {500, 1}}, {1200, {500, 500, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<std::string> rows;
        for (int i = 0; i < c.rows; ++i) rows.push_back(rowText(i));
        // The quotes and the space in this header are there to be removed: it must go out as
        // "place,name,time".
        writeResults("Overall.GRU", "place,\"name\", time", rows);
        qvtest::ServiceStandIn service(uploadAnswers({qvtest::standInAnswer("POST", kUploadPath, acceptedReply())}));
        ASSERT_TRUE(service.started());
        const auto client = uploadClient(service);
        const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 33, "Overall", false, noPauses_);
        EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
        EXPECT_EQ(out.rowsSent, c.rows);
        EXPECT_TRUE(requestsTo(service, kClearPath).empty()) << "place 2 first: a partial upload is not cleared";
        const std::vector<Json::Value> sent = requestsTo(service, kUploadPath);
        ASSERT_EQ(sent.size(), c.chunks.size());
        // The row number runs on across the chunks, so a row lost or repeated where two chunks
        // meet shows up as a difference in the text.
        int next = 0;
        for (size_t k = 0; k < sent.size(); ++k) {
            const Json::Value& form = sent[k]["form"];
            EXPECT_EQ(form["race_id"][0].asString(), "789");
            EXPECT_EQ(form["event_id"][0].asString(), "456");
            EXPECT_EQ(form["individual_result_set_id"][0].asString(), "33");
            EXPECT_EQ(form["request_format"][0].asString(), "csv");
            // Each chunk starts with the header again, since the service reads it as a CSV of its
            // own. The CR LF of the file becomes a bare LF.
            std::string expected = "place,name,time\n";
            for (int i = 0; i < c.chunks[k]; ++i) expected += rowText(next++) + "\n";
            ASSERT_EQ(form["request"].size(), 1u);
            EXPECT_EQ(form["request"][0].asString(), expected);
            EXPECT_EQ(sent[k]["request_csv"].size(), static_cast<unsigned>(c.chunks[k] + 1)) << "Python's csv reader";
        }
    }
}

TEST_F(ResultsUpload, LongRowsAndEncodedTextArriveWhole) {
    // Three characters before and three after the 594 make 600, and the next line checks that sum.
    // The row must arrive without being cut.
    const std::string longRow = "3,\"" + std::string(594, 'x') + "\",1";
    ASSERT_EQ(longRow.size(), 600u);
    // The ampersand, the equals sign and the percent sign would break up the form if they were not
    // encoded. The file's ending is in small letters here and in capitals in the other tests, and
    // both must be found.
    writeResults("5K Run.gru", "place,\"#|Team, Club\",name", {"2,A & B=C,50%", longRow});
    qvtest::ServiceStandIn service(uploadAnswers({qvtest::standInAnswer("POST", kImportPath, acceptedReply())}));
    ASSERT_TRUE(service.started());
    const auto client = uploadClient(service);
    // Set id 0 with true as the flag sends the rows by set name to the import path; the form must
    // then leave out the set id.
    const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 0, "5K Run", true, noPauses_);
    EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
    EXPECT_EQ(out.rowsSent, 2);
    const std::vector<Json::Value> sent = requestsTo(service, kImportPath);
    ASSERT_EQ(sent.size(), 1u);
    const Json::Value& form = sent[0]["form"];
    EXPECT_EQ(form["result_set_name"][0].asString(), "5K Run");
    EXPECT_FALSE(form.isMember("individual_result_set_id"));
    // The column name keeps its quotes because it holds a comma. On this path the "#|" column also
    // goes out under its own name and is not replaced by a field id.
    EXPECT_EQ(form["csv"][0].asString(), "place,\"#|Team, Club\",name\n2,A & B=C,50%\n" + longRow + "\n");
}

// A complete upload clears the set first, but only once all it needs (the file, the set's
// custom fields) has been read.
TEST_F(ResultsUpload, CompleteUploadsClearTheSetOnceAllTheyNeedIsRead) {
    // The place is the second column here, so it has to be found by the header. The first row has
    // place 1, which makes this a complete upload.
    writeResults("Overall.GRU", "name,place", {"Ann,1", "Bo,2"});
    qvtest::ServiceStandIn service(uploadAnswers({qvtest::standInAnswer("POST", kClearPath, acceptedReply()),
                                                  qvtest::standInAnswer("POST", kUploadPath, acceptedReply())}));
    ASSERT_TRUE(service.started());
    const auto client = uploadClient(service);
    const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 33, "Overall", false, noPauses_);
    EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
    EXPECT_TRUE(out.cleared);
    const std::vector<Json::Value> requests = service.requests();
    // The order is login, custom fields, clear, upload. Reading the fields before the clear means
    // that a failure there leaves the public results standing.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1]["path"].asString(), kFieldsPath);
    EXPECT_EQ(requests[2]["path"].asString(), kClearPath);
    EXPECT_EQ(requests[2]["query"]["individual_result_set_id"][0].asString(), "33");
    EXPECT_EQ(requests[3]["path"].asString(), kUploadPath);
}

// A chunk the service refuses, or that gets no answer, is sent again: the set ends whole.
TEST_F(ResultsUpload, AChunkThatFailsIsSentAgain) {
    std::vector<std::string> rows;
    // Places start at 1, so the set is cleared first, and 700 rows make chunks of 500 and 200.
    for (int i = 0; i < 700; ++i) rows.push_back(std::to_string(i + 1) + ",R" + std::to_string(i));
    writeResults("Overall.GRU", "place,name", rows);
    struct Case {
        const char* what;
        Json::Value failure;
    };
    const Case cases[] = {{"refused", qvtest::standInAnswer("POST", kUploadPath, errorReply("Try later"))},
                          {"HTTP 503", qvtest::standInAnswer("POST", kUploadPath, "busy", 503)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The upload answers are used in order: the first chunk is accepted, the second fails
        // twice and then passes. That needs three sends of one chunk, so kChunkTries must be at
        // least 3.
        qvtest::ServiceStandIn service(uploadAnswers({qvtest::standInAnswer("POST", kClearPath, acceptedReply()),
                                                      qvtest::standInAnswer("POST", kUploadPath, acceptedReply()),
                                                      c.failure, c.failure,
                                                      qvtest::standInAnswer("POST", kUploadPath, acceptedReply())}));
        ASSERT_TRUE(service.started());
        const auto client = uploadClient(service);
        const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 33, "Overall", false, noPauses_);
        EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
        // Rows count once however often their chunk was sent: four uploads, but 700 rows.
        EXPECT_EQ(out.rowsSent, 700);
        const std::vector<Json::Value> sent = requestsTo(service, kUploadPath);
        ASSERT_EQ(sent.size(), 4u);
        // Request 1 is the second chunk's first try and request 3 its last, so equal text shows
        // that the repeat neither skips nor adds rows.
        EXPECT_EQ(sent[1]["form"]["request"][0].asString(), sent[3]["form"]["request"][0].asString())
            << "the same chunk again";
    }
}

TEST_F(ResultsUpload, CustomFieldColumnsGoOutAsTheSetsFieldIds) {
    // The "#|" in front of Team marks a custom field column. The row has place 2, so no clear
    // comes between the requests counted below.
    writeResults("Overall.GRU", "place,#|Team,name", {"2,Hawks,Ann"});
    Json::Value before, after, created;
    before["custom_fields"][0]["custom_field_id"] = 12;
    before["custom_fields"][0]["custom_field_name"] = "Club";
    after["custom_fields"][0]["custom_field_id"] = 77;
    after["custom_fields"][0]["custom_field_name"] = "Team";
    // The replies to the deletion and the creation carry no ids, so the new field's id 77 can be
    // learned only by reading the fields again.
    created["custom_fields"] = Json::arrayValue;
    // The two GET answers are used in order: first the set with Club, then the set with Team.
    qvtest::ServiceStandIn service(uploadAnswers({qvtest::standInAnswer("GET", kFieldsPath, before),
                                                  qvtest::standInAnswer("GET", kFieldsPath, after),
                                                  qvtest::standInAnswer("DELETE", kFieldsPath, created),
                                                  qvtest::standInAnswer("POST", kFieldsPath, created),
                                                  qvtest::standInAnswer("POST", kUploadPath, acceptedReply())}));
    ASSERT_TRUE(service.started());
    const auto client = uploadClient(service);
    const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 33, "Overall", false, noPauses_);
    EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
    const std::vector<Json::Value> requests = service.requests();
    std::vector<std::string> order;
    for (const Json::Value& r : requests) order.push_back(r["method"].asString());
    // Login, read the fields, delete the unused one, create the missing one, read again for its
    // id, upload. The rows have to come last because their header needs that id.
    ASSERT_EQ(order, (std::vector<std::string>{"POST", "GET", "DELETE", "POST", "GET", "POST"}));
    EXPECT_EQ(requests[2]["query"]["custom_field_id"][0].asString(), "12") << "Club is no column";
    const Json::Value& made = requests[3]["request_json"]["custom_fields"];
    ASSERT_EQ(made.size(), 1u) << requests[3]["body"].asString();
    EXPECT_EQ(made[0]["custom_field_name"].asString(), "Team");
    EXPECT_EQ(made[0]["custom_field_data_type"].asString(), "string");
    const std::vector<Json::Value> sent = requestsTo(service, kUploadPath);
    ASSERT_EQ(sent.size(), 1u);
    // The column name becomes "custom-field-77", while its place in the row and the values below
    // it stay unchanged.
    EXPECT_EQ(sent[0]["form"]["request"][0].asString(), "place,custom-field-77,name\n2,Hawks,Ann\n");
}

// Refusals: nothing counts as sent that the service did not accept, and the message tells why.
TEST_F(ResultsUpload, RefusalsStopTheUploadAndAreReported) {
    std::vector<std::string> rows;
    for (int i = 0; i < 700; ++i) rows.push_back(std::to_string(i + 1) + ",R" + std::to_string(i));
    writeResults("Overall.GRU", "place,name", rows);
    // This is the kept list of the event's sets. It must go when the service says the set is
    // deleted, since it would still name that set, and must stay after other failures.
    const std::string listFile = "RunSignUpResultSets.456.txt";
    // One clear is expected unless a case says otherwise. The case whose custom fields cannot be
    // read sets it to 0, because the upload has to stop before the clear.
    struct Case {
        const char* what;
        Json::Value answers;
        OnlineStatus status;
        int rowsSent;
        int uploads;
        bool deleted;
        const char* message;
        int clears = 1;
    };
    // A refused second chunk leaves the 500 rows of the first as sent, and its uploads are that
    // one plus kChunkTries tries. A deleted set is not tried again, so it ends after one upload.
    // An unreadable reply is tried again like a refusal but ends as BadReply.
    const Case cases[] = {
        {"the clear says the set is gone",
         uploadAnswers({qvtest::standInAnswer("POST", kClearPath, errorReply("Result set deleted."))}),
         OnlineStatus::Refused, 0, 0, true, "The results set has been deleted.\nTry your upload again."},
        {"the clear fails", uploadAnswers({qvtest::standInAnswer("POST", kClearPath, "down", 500)}),
         OnlineStatus::Refused, 0, 0, false, "could not be cleared"},
        {"the custom fields cannot be read: nothing is cleared",
         uploadAnswers({qvtest::standInAnswer("GET", kFieldsPath, "down", 500)}), OnlineStatus::Refused, 0, 0,
         false, "Nothing was changed: the public results of \"Overall\" are as they were.", 0},
        {"the second chunk is refused, each time it is sent",
         uploadAnswers({qvtest::standInAnswer("POST", kClearPath, acceptedReply()),
                        qvtest::standInAnswer("POST", kUploadPath, acceptedReply()),
                        qvtest::standInAnswer("POST", kUploadPath, errorReply("Bad bib"))}),
         OnlineStatus::Refused, 500, 1 + kChunkTries, false,
         "The public results of \"Overall\" now show the first 500 of these 700 rows"},
        {"an upload reply says the set is gone",
         uploadAnswers({qvtest::standInAnswer("POST", kClearPath, acceptedReply()),
                        qvtest::standInAnswer("POST", kUploadPath, errorReply("Result set deleted."))}),
         OnlineStatus::Refused, 0, 1, true, "\n\nTry again"},
        {"an unreadable upload reply",
         uploadAnswers({qvtest::standInAnswer("POST", kClearPath, acceptedReply()),
                        qvtest::standInAnswer("POST", kUploadPath, "<html>")}),
         OnlineStatus::BadReply, 0, kChunkTries, false, "<html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written anew for each case, because a case with a deleted set removes it.
        // Without this the later check that it is kept would fail.
        std::ofstream(raceFolder + listFile) << "{}";
        qvtest::ServiceStandIn service(c.answers);
        ASSERT_TRUE(service.started());
        const auto client = uploadClient(service);
        const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 33, "Overall", false, noPauses_);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.rowsSent, c.rowsSent);
        EXPECT_EQ(static_cast<int>(requestsTo(service, kUploadPath).size()), c.uploads);
        EXPECT_EQ(out.setDeleted, c.deleted);
        EXPECT_EQ(static_cast<int>(requestsTo(service, kClearPath).size()), c.clears);
        EXPECT_EQ(fs::exists(raceFolder + listFile), !c.deleted);
        EXPECT_NE(out.message.find(c.message), std::string::npos) << out.message;
    }
}

TEST_F(ResultsUpload, NamesThatLeaveTheRaceFolderAreRefused) {
    // "a/b" would stay below the race folder but is refused for its separator, and the empty name
    // and ".." name no results file. The name has to be checked before a request is made with it.
    for (const char* name : {"../Overall", "a/b", "", ".."}) {
        SCOPED_TRACE(name);
        qvtest::ServiceStandIn service(uploadAnswers({}));
        ASSERT_TRUE(service.started());
        const auto client = uploadClient(service);
        const ResultsUploadOutcome out = uploadResultsFile(*client, kUploadTarget, 0, name, true, noPauses_);
        EXPECT_NE(out.status, OnlineStatus::Ok);
        EXPECT_EQ(service.requests().size(), 1u) << "only the login";
    }
}

TEST(ResultsUploadReplies, ErrorsAndDeletedSetsAreRecognised) {
    struct Case {
        const char* reply;
        bool accepted, deleted;
        const char* message;
    } cases[] = {
        {R"({"num":1})", true, false, ""},
        {R"({"error":null})", true, false, ""},
        {R"({"error":{"error_msg":"Result set deleted."}})", false, true, "Result set deleted."},
        {R"({"error":{"error_code":5}})", false, false, ""},
        {R"({"error":"no"})", false, false, "no"},
        {"[1]", false, false, ""},
        {"", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const ResultsUploadReply r = parseResultsUploadReply(c.reply);
        EXPECT_EQ(r.accepted, c.accepted);
        // A deleted set is a special kind of refusal: in the case that reports it, accepted is
        // false as well.
        EXPECT_EQ(r.setDeleted, c.deleted);
        EXPECT_EQ(r.message, c.message);
    }
}

}  // namespace
