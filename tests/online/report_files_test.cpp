// Report files against the stand-in HTTPS service: Pellmark's PDF and text posts (the PDF's
// bytes checked byte for byte by Python), the pairing of files with results races, and the
// TFRRS meet submission with its reply kept and shown.

#include "core/json_text.h"
#include "core/race_paths.h"
#include "online/uploads/pellmark_report_files.h"
#include "online/clients/service_keys.h"
#include "online/uploads/tfrrs_report.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A parse failure is recorded with the text that caused it, but the helper still returns, so the
// test runs on with whatever the parser left in the value. Use it for fixed JSON written in the
// tests.
Json::Value filesJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

// The service keys and raceFolder are shared by the whole test program, so each test sets both up
// and puts them back: the keys are cleared and the folder that was there before is restored.
class ReportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ServiceKeyLines()
            << "Pellmark client id=pid\nPellmark client secret=psec\nTFRRS shared secret=tsec\n";
        // The old folder has to be saved before the next line overwrites it, or TearDown would
        // restore the temporary one.
        savedFolder_ = raceFolder;
        raceFolder = dir_.folder();
    }
    void TearDown() override {
        qvtest::clearServiceKeys();
        raceFolder = savedFolder_;
    }
    // Binary mode keeps CR LF and Ctrl-Z as given on every platform, and the std::string carries
    // NUL bytes through. The unnamed stream closes at the end of its statement, so the file is
    // complete before its path is returned.
    std::string writeBytes(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::shared_ptr<ServiceClient> signedIn(OnlineService service, const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/api/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        auto client = std::make_shared<ServiceClient>(service, settings);
        EXPECT_EQ(client->signIn("coach", "pw", true), OnlineStatus::Ok);
        return client;
    }
    // The sign-in answer goes first and the test's own answers follow, so in the recorded requests
    // index 0 is the sign-in and the file posts start at 1. The token given here is the one the
    // posts must carry as their Bearer value.
    static Json::Value pellmarkScript(std::vector<Json::Value> answers) {
        Json::Value list(Json::arrayValue);
        list.append(qvtest::standInAnswer("POST", "/api/oauth/authorize",
                                          filesJson(R"({"data":{"access_token":"pm-tok-5","expires_in":3600}})")));
        for (Json::Value& a : answers) list.append(std::move(a));
        return list;
    }

    qvtest::TempDir dir_;
    std::string savedFolder_;
};

// A PDF holding NUL, CR LF and Ctrl-Z bytes goes byte for byte; a text file up to its NUL.
TEST_F(ReportFiles, PellmarkTakesPdfsWholeAndTextUpToItsNul) {
    // The explicit length stops the string from ending at its first NUL. Here 19 is the 18 bytes
    // written plus the literal's own closing NUL, so the file also ends in a NUL that must arrive;
    // the 15 of the next file is 14 plus one in the same way.
    const std::string pdf = writeBytes("a.pdf", std::string("%PDF-1.4\r\n\0\x1a\xff\r\nend", 19));
    const std::string pdf2 = writeBytes("b.pdf", std::string("%PDF-1.4\n\0\0two", 15));
    const std::string text = writeBytes("c.txt", std::string("line 1\r\nline 2\0hidden", 21));
    // The race ids go into the path as they are, so -3 and 0 are ordinary ids here and not signs
    // of a missing race.
    Json::Value first = qvtest::standInAnswer("POST", "/api/v1/events/41/results/races/-3/files/pdf", Json::Value());
    first["expect_body_file"] = pdf;
    first["expect"]["headers"]["Authorization"] = "Bearer pm-tok-5";
    first["expect"]["headers"]["Content-Type"] = "application/pdf";
    Json::Value second = qvtest::standInAnswer("POST", "/api/v1/events/41/results/races/0/files/pdf", Json::Value());
    second["expect_body_file"] = pdf2;
    const std::string cut = writeBytes("cut.txt", "line 1\r\nline 2");
    Json::Value third = qvtest::standInAnswer("POST", "/api/v1/events/41/results/races/7/files/text", Json::Value());
    third["expect_body_file"] = cut;
    third["expect"]["headers"]["Content-Type"] = "text/plain";
    qvtest::ServiceStandIn standIn(pellmarkScript({first, second, third}));
    ASSERT_TRUE(standIn.started());
    const auto client = signedIn(OnlineService::Pellmark, standIn);

    PellmarkFilesOutcome out = postPellmarkFiles(*client, "41", PellmarkFileKind::Pdf, {pdf, pdf2}, {-3, 0});
    EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
    EXPECT_EQ(out.filesSent, 2);
    out = postPellmarkFiles(*client, "41", PellmarkFileKind::Text, {text}, {7});
    EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
    const std::vector<Json::Value> requests = standIn.requests();
    // One sign-in, two PDFs and one text file. The assertion also guards the indexing below, which
    // would otherwise run past the list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1]["body_length"].asInt(), 19);
    EXPECT_EQ(requests[3]["body_length"].asInt(), 14);
}

// Files and results races pair one to one, or every file takes the last race when the listing
// named none; more files than races is an error, never a read past the list.
TEST_F(ReportFiles, FilesPairWithTheirResultsRaces) {
    struct Case {
        const char* what;
        size_t files;
        std::vector<int> ids;
        bool paired;
        std::vector<int> expected;
    };
    // An empty id list makes each file take the 9 passed as the last race, so three files give {9,
    // 9, 9}. Once races are named the counts must match exactly: one file for two races is refused
    // just as three files are.
    const Case cases[] = {
        {"one to one", 2, {5, 6}, true, {5, 6}},
        {"none named: the last race", 3, {}, true, {9, 9, 9}},
        {"more files than races", 3, {5, 6}, false, {}},
        {"fewer files than races", 1, {5, 6}, false, {}},
        {"no files", 0, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> paired;
        std::string message;
        EXPECT_EQ(pairPellmarkSubEvents(c.files, c.ids, 9, paired, message), c.paired);
        // A refusal must leave the list empty, not half filled, and must come with a message; a
        // successful pairing leaves the message empty.
        EXPECT_EQ(paired, c.expected);
        EXPECT_EQ(message.empty(), c.paired) << message;
    }
}

TEST_F(ReportFiles, PellmarkFailuresStopTheFilesAndAreTold) {
    const std::string pdf = writeBytes("a.pdf", "%PDF-1.4 one");
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<int> ids;
        Json::Value answer;
        int posts;
        const char* message;
    };
    // The unreadable file comes first, so the readable one behind it must not be posted either. In
    // the refusal case the first post is answered with an error and the second file is not tried,
    // hence one post.
    const Case cases[] = {
        {"three files, two races", {pdf, pdf, pdf}, {1, 2}, Json::Value(), 0, "do not pair up"},
        {"a file that cannot be read", {(dir_ / "gone.pdf").string(), pdf}, {1, 2}, Json::Value(), 0,
         "Failed to open"},
        {"a refusal", {pdf, pdf}, {1, 2}, filesJson(R"({"message":"Race closed"})"), 1, "Race closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Json::Value> answers;
        for (int id : {1, 2}) {
            const std::string path = "/api/v1/events/41/results/races/" + std::to_string(id) + "/files/pdf";
            // A null answer stands for a service that would accept with 200; a case with a body is
            // answered 422. Both races are scripted even where no post is expected.
            answers.push_back(qvtest::standInAnswer("POST", path, c.answer, c.answer.isNull() ? 200 : 422));
        }
        qvtest::ServiceStandIn standIn(pellmarkScript(answers));
        ASSERT_TRUE(standIn.started());
        const auto client = signedIn(OnlineService::Pellmark, standIn);
        const PellmarkFilesOutcome out = postPellmarkFiles(*client, "41", PellmarkFileKind::Pdf, c.files, c.ids);
        EXPECT_NE(out.status, OnlineStatus::Ok);
        EXPECT_EQ(out.filesSent, 0);
        // The sign-in is taken off the count, leaving the file posts.
        EXPECT_EQ(static_cast<int>(standIn.requests().size()) - 1, c.posts);
        EXPECT_NE(out.message.find(c.message), std::string::npos) << out.message;
    }
}

TEST_F(ReportFiles, TfrrsTakesTheMeetWithTheSessionAndItsReplyIsKeptAndShown) {
    const Json::Value key = filesJson(R"({"client_key":"ck-1","challenge_phrase":"ch"})");
    const Json::Value session = filesJson(R"({"session_id":"sess-9"})");
    struct Case {
        const char* what;
        const char* meet;  // null: no meet file
        Json::Value reply;
        int status;
        OnlineStatus outcome;
        int submissions;
        const char* shown;
    };
    // HTTP 200 alone is not success: a reply that is no JSON and one with an error member both end
    // as Refused. JSON text is shown with its escapes resolved, so \n becomes a real line break,
    // while plain text has each line ended with CR LF.
    const Case cases[] = {
        {"a taken meet", R"({"meet_name":"Hills","races":[{"name":"Boys"}]})",
         filesJson(R"({"meet_hnd":77,"note":"a\nb"})"), 200, OnlineStatus::Ok, 1, "\"a\nb\""},
        {"a reply that is no JSON", R"({"meet_name":"Hills"})", Json::Value("line one\nline two"), 200,
         OnlineStatus::Refused, 1, "line one\r\nline two\r\n"},
        {"a refusal", R"({"meet_name":"Hills"})", filesJson(R"({"error":"Bad meet"})"), 200, OnlineStatus::Refused, 1,
         "Bad meet"},
        {"a meet file that cannot be read", nullptr, Json::Value(), 200, OnlineStatus::NotAvailable, 0,
         "could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so a reply kept by an earlier case would make the last one,
        // which must leave no file, fail.
        std::filesystem::remove(dir_ / "tfrrs_response.txt");
        Json::Value script(Json::arrayValue);
        script.append(qvtest::standInAnswer("POST", "/api/get_client_key", key));
        script.append(qvtest::standInAnswer("POST", "/api/validate_client_key", filesJson(R"({"validated":true})")));
        script.append(qvtest::standInAnswer("POST", "/api/login", session));
        Json::Value submit = qvtest::standInAnswer("POST", "/api/submit_xc_results", c.reply, c.status);
        if (c.reply.isString()) submit["content_type"] = "text/plain";
        script.append(submit);
        qvtest::ServiceStandIn service(script);
        ASSERT_TRUE(service.started());
        const auto client = signedIn(OnlineService::Tfrrs, service);
        const std::string meetFile = c.meet ? writeBytes("meet.json", c.meet) : (dir_ / "none.json").string();
        const TfrrsReportOutcome out = postTfrrsReport(*client, meetFile);
        EXPECT_EQ(out.status, c.outcome);
        EXPECT_NE(out.text.find(c.shown), std::string::npos) << out.text;
        // Filtering by path keeps the check free of how many requests the TFRRS sign-in takes.
        std::vector<Json::Value> sent;
        for (const Json::Value& r : service.requests())
            if (r["path"].asString() == "/api/submit_xc_results") sent.push_back(r);
        ASSERT_EQ(static_cast<int>(sent.size()), c.submissions);
        // The reply is kept whenever the meet was submitted, refused or not, and no file appears
        // when nothing was sent.
        EXPECT_EQ(std::filesystem::exists(dir_ / "tfrrs_response.txt"), c.submissions == 1);
        if (sent.empty()) continue;
        const Json::Value& document = sent[0]["json"];
        // The client key and the session id come from two different sign-in answers, and both must
        // reach the submission beside the meet itself.
        EXPECT_EQ(document["Credentials"]["client_key"].asString(), "ck-1");
        EXPECT_EQ(document["Credentials"]["session_id"].asString(), "sess-9");
        EXPECT_EQ(document["Credentials"]["vendor"].asString(), "Quoravel");
        EXPECT_EQ(document["meet"]["meet_name"].asString(), "Hills");
    }
}

TEST(TfrrsReplies, VersionWordsAndReplyTexts) {
    struct VersionCase {
        const char* text;
        const char* word;
    };
    // Without the leading "Version ", or with nothing after it, the word falls back to "8". A word
    // ends at the space, and the 23 digits of the last case are cut to 19.
    const VersionCase versions[] = {
        {"Version 8.2.1", "8.2.1"},
        {"Version 12.0 beta", "12.0"},
        {"8.2", "8"},
        {"Version ", "8"},
        {"Version 12345678901234567890123", "1234567890123456789"},
    };
    for (const VersionCase& c : versions) EXPECT_EQ(tfrrsVersionWord(c.text), c.word) << c.text;
    // An existing CR LF is not doubled and the last line gains one, but empty text stays empty.
    // The percent sign below must come through as plain text.
    EXPECT_EQ(tfrrsReplyText("a\r\nb"), "a\r\nb\r\n");
    EXPECT_EQ(tfrrsReplyText(""), "");
    EXPECT_NE(tfrrsReplyText(R"({"m":"x\ty 100%"})").find("x\ty 100%"), std::string::npos);
    // An error member set to false does not refuse the reply, one holding an object does, and a
    // reply that is an array is refused too.
    EXPECT_TRUE(tfrrsReplyAccepted(R"({"meet_hnd":1})"));
    EXPECT_TRUE(tfrrsReplyAccepted(R"({"error":false})"));
    EXPECT_FALSE(tfrrsReplyAccepted(R"({"error":{"value":"x"}})"));
    EXPECT_FALSE(tfrrsReplyAccepted("[]"));
}

}  // namespace
