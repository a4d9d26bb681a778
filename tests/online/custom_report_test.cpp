// A listing's custom results report posted against the stand-in HTTPS service: the form of
// the RunSignUp family and Pellmark's JSON body, chunks of 500 rows after a header request,
// each read back by Python's parsers, and every refusal or unreadable document a failure
// that sends nothing further.

#include "core/json_text.h"
#include "online/uploads/custom_report.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string kCustomPath = "/rest/race/789/custom-results/";
const std::string kPellmarkPath = "/api/v1/events/41/results/quoravel";

Json::Value reportLogin() {
    Json::Value login;
    login["tmp_key"] = "cr-key-1";
    login["tmp_secret"] = "cr-secret-2";
    login["user"]["user"]["first_name"] = "Tim";
    return login;
}

Json::Value reportAnswers(OnlineService service, std::vector<Json::Value> answers) {
    Json::Value out(Json::arrayValue);
    if (service == OnlineService::Pellmark) {
        Json::Value token;
        (void)parseJsonString(R"({"data":{"access_token":"pm-tok-5","expires_in":3600}})", token);
        out.append(qvtest::standInAnswer("POST", "/api/oauth/authorize", token));
    } else {
        out.append(qvtest::standInAnswer("POST", "/rest/login/",
                                         reportLogin()));
    }
    for (Json::Value& a : answers) out.append(std::move(a));
    return out;
}

Json::Value reportAccepted() {
    Json::Value reply(Json::objectValue);
    reply["success"] = true;
    return reply;
}

Json::Value reportRefused(const std::string& message) {
    Json::Value reply;
    reply["error"]["error_msg"] = message;
    return reply;
}

// A one-segment report of n rows; row i is ["<i>", name], its ids "r<i>" and "u<i>".
Json::Value reportDocument(int rows, int segments = 1, int longRow = -1, bool ids = true) {
    Json::Value document;
    document["metadata"]["datetime"] = "2026-05-03T10:11:12";
    document["metadata"]["origin"] = "Quoravel: test";
    for (int s = 0; s < segments; ++s) {
        Json::Value segment;
        segment["header"] = "Overall & more";
        segment["columns"].append("Place");
        segment["columns"].append("Name");
        segment["rows"] = Json::arrayValue;
        for (int i = 0; i < rows; ++i) {
            Json::Value row;
            row.append(std::to_string(i + 1));
            row.append(i == longRow ? std::string(600, 'x') : "Runner " + std::to_string(i));
            segment["rows"].append(row);
            if (!ids) continue;
            segment["row_registration_ids"].append("r" + std::to_string(i));
            segment["row_unique_ids"].append("u" + std::to_string(i));
        }
        document["segments"].append(segment);
    }
    return document;
}

class CustomReport : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
    }
    void TearDown() override { qvtest::clearServiceKeys(); }

    std::string writeDocument(const Json::Value& document) {
        const std::string path = (dir_ / "report.json").string();
        std::ofstream(path) << document.toStyledString();
        return path;
    }
    static std::shared_ptr<ServiceClient> signedIn(OnlineService service, const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl(service == OnlineService::Pellmark ? "/api/" : "/rest/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        auto client = std::make_shared<ServiceClient>(service, settings);
        EXPECT_EQ(client->signIn("tim@example.org", "pw", true), OnlineStatus::Ok);
        return client;
    }
    static std::vector<Json::Value> reportsTo(const qvtest::ServiceStandIn& standIn, const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString() == path) out.push_back(r);
        return out;
    }

    qvtest::TempDir dir_;
    const CustomReportPauses noPauses_{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
};

// The sizes round the chunk: a header request and chunks only past 500 rows of one segment to
// RunSignUp or the results service; MyLaps, Pellmark and two segments always go in one request.
TEST_F(CustomReport, ReportsGoWholeOrInChunksOf500Rows) {
    struct Case {
        const char* what;
        OnlineService service;
        int rows;
        int segments;
        std::vector<int> rowsPerRequest;  // -1: the header request (no rows)
        bool ids = true;                  // the segment has its id lists
    };
    const Case cases[] = {
        {"no rows", OnlineService::RunSignUp, 0, 1, {0}},
        {"one row", OnlineService::RunSignUp, 1, 1, {1}},
        {"500 rows", OnlineService::QuoravelResults, 500, 1, {500}},
        {"501 rows", OnlineService::RunSignUp, 501, 1, {-1, 500, 1}},
        {"1,200 rows", OnlineService::QuoravelResults, 1200, 1, {-1, 500, 500, 200}},
        {"1,200 rows to MyLaps", OnlineService::MyLaps, 1200, 1, {1200}},
        {"two segments", OnlineService::RunSignUp, 700, 2, {-2}},
        {"1,200 rows to Pellmark", OnlineService::Pellmark, 1200, 1, {1200}},
        {"501 rows without id lists", OnlineService::RunSignUp, 501, 1, {-1, 500, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool pellmark = c.service == OnlineService::Pellmark;
        const std::string path = pellmark ? kPellmarkPath : kCustomPath;
        Json::Value answer = qvtest::standInAnswer("POST", path, reportAccepted());
        if (c.rowsPerRequest.size() == 1 && c.rowsPerRequest[0] >= 0) answer["expect_report_rows"] = c.rows;
        qvtest::ServiceStandIn standIn(reportAnswers(c.service, {answer}));
        ASSERT_TRUE(standIn.started());
        const auto client = signedIn(c.service, standIn);
        const std::string file = writeDocument(reportDocument(c.rows, c.segments, c.rows > 1 ? 1 : -1, c.ids));
        const CustomReportOutcome out = postCustomReport(*client, pellmark ? "41" : "789", file, noPauses_);
        EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
        const std::vector<Json::Value> sent = reportsTo(standIn, path);
        ASSERT_EQ(sent.size(), c.rowsPerRequest.size());
        EXPECT_EQ(out.requests, static_cast<int>(sent.size()));
        int start = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            const Json::Value& request = sent[i];
            const Json::Value report = pellmark ? request["json"] : request["report_json"];
            ASSERT_TRUE(report.isObject()) << request["body"].asString().substr(0, 200);
            const Json::Value& metadata = report["metadata"];
            EXPECT_EQ(metadata["datetime"].asString(), "2026-05-03T10:11:12");
            if (pellmark) {
                EXPECT_EQ(qvtest::requestHeader(request, "Authorization"), "Bearer pm-tok-5");
                EXPECT_TRUE(request["raw_query"].asString().empty());
            } else {
                EXPECT_EQ(request["query"]["tmp_key"][0].asString(), "cr-key-1");
                EXPECT_EQ(request["form"]["race_id"][0].asString(), "789");
                EXPECT_EQ(request["form"]["year"][0].asString(), "2026");
            }
            const int rows = c.rowsPerRequest[i];
            if (rows == -2) {
                EXPECT_EQ(report["segments"].size(), 2u);
                continue;
            }
            ASSERT_EQ(report["segments"].size(), 1u);
            const Json::Value& segment = report["segments"][0];
            if (rows == -1) {
                // The header request: the segment's header members and the metadata as written.
                EXPECT_FALSE(segment.isMember("rows"));
                EXPECT_EQ(segment["header"].asString(), "Overall & more");
                EXPECT_FALSE(metadata.isMember("update"));
                continue;
            }
            ASSERT_EQ(static_cast<int>(segment["rows"].size()), rows);
            if (rows > 0) {
                EXPECT_EQ(segment["rows"][0][0].asString(), std::to_string(start + 1));
            }
            if (rows > 0 && c.ids) {
                EXPECT_EQ(segment["row_registration_ids"][rows - 1].asString(), "r" + std::to_string(start + rows - 1));
            }
            if (c.rowsPerRequest[0] == -1 && !c.ids) {
                // Lists the segment lacks go as null in each place.
                ASSERT_EQ(static_cast<int>(segment["row_unique_ids"].size()), rows);
                EXPECT_TRUE(segment["row_unique_ids"][rows - 1].isNull());
            }
            if (c.rowsPerRequest[0] == -1) {
                EXPECT_TRUE(metadata["update"].asBool());
                EXPECT_FALSE(metadata["clear_results"].asBool());
                EXPECT_FALSE(segment.isMember("header"));
                if (c.ids) {
                    EXPECT_EQ(segment["row_unique_ids"][0].asString(), "u" + std::to_string(start));
                }
            }
            if (start == 0 && rows > 1) {
                EXPECT_EQ(segment["rows"][1][1].asString(), std::string(600, 'x')) << "a long row goes whole";
            }
            start += rows;
        }
        EXPECT_EQ(out.rowsSent, c.rowsPerRequest[0] == -1 ? c.rows : 0);
    }
}

// Nothing counts as sent that the service did not take, and an unreadable document is never
// sent at all.
TEST_F(CustomReport, RefusalsAndUnreadableDocumentsAreFailures) {
    struct Case {
        const char* what;
        const char* document;  // the file's text; null: the file is missing
        int rows;
        std::vector<Json::Value> answers;
        OnlineStatus status;
        int requests;  // requests to the report path
        int rowsSent;
        const char* message;
    };
    const Case cases[] = {
        {"a missing document", nullptr, 0, {}, OnlineStatus::NotAvailable, 0, 0, "could not be read"},
        {"a document that is no JSON", "not json", 0, {}, OnlineStatus::NotAvailable, 0, 0, "could not be read"},
        {"a document that is null", "null", 0, {}, OnlineStatus::NotAvailable, 0, 0, "could not be read"},
        {"a refused single request", "", 3,
         {qvtest::standInAnswer("POST", kCustomPath, reportRefused("No such race"))}, OnlineStatus::Refused, 1, 0,
         "No such race"},
        {"a single request the service fails", "", 3,
         {qvtest::standInAnswer("POST", kCustomPath, "down", 500)}, OnlineStatus::Refused, 1, 0, "could not be sent"},
        {"a refused header request", "", 1200,
         {qvtest::standInAnswer("POST", kCustomPath, reportRefused("Not yours"))}, OnlineStatus::Refused, 1, 0,
         "Not yours"},
        {"a refused second chunk", "", 1200,
         {qvtest::standInAnswer("POST", kCustomPath, reportAccepted()),
          qvtest::standInAnswer("POST", kCustomPath, reportAccepted()),
          qvtest::standInAnswer("POST", kCustomPath, reportRefused("Too many"))},
         OnlineStatus::Refused, 3, 500, "Too many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ServiceStandIn standIn(reportAnswers(OnlineService::RunSignUp, c.answers));
        ASSERT_TRUE(standIn.started());
        const auto client = signedIn(OnlineService::RunSignUp, standIn);
        std::string file = (dir_ / "missing.json").string();
        if (c.document && *c.document) {
            file = (dir_ / "bad.json").string();
            std::ofstream(file) << c.document;
        } else if (c.document) {
            file = writeDocument(reportDocument(c.rows));
        }
        const CustomReportOutcome out = postCustomReport(*client, "789", file, noPauses_);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(reportsTo(standIn, kCustomPath).size(), static_cast<size_t>(c.requests));
        EXPECT_EQ(out.rowsSent, c.rowsSent);
        EXPECT_NE(out.message.find(c.message), std::string::npos) << out.message;
    }
}

TEST(CustomReportReplies, ErrorsAndYearsAreRead) {
    struct Case {
        const char* reply;
        const char* error;
    };
    const Case cases[] = {
        {R"({"success":true})", ""},
        {R"({"error":{"error_code":7,"error_msg":"Bad 100%"}})", "Bad 100%"},
        {R"({"error":"Plain"})", "Plain"},
        {R"({"error":null})", ""},
        {R"({"error":true,"message":"Said so"})", "Said so"},
        {"<html>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(customReportReplyError(c.reply), c.error) << c.reply;
    Json::Value document;
    EXPECT_EQ(customReportYear(document), "");
    document["metadata"]["datetime"] = "2025-01-01T00:00:00";
    EXPECT_EQ(customReportYear(document), "2025");
    document["metadata"]["datetime"] = 2025;
    EXPECT_EQ(customReportYear(document), "");
}

}  // namespace
