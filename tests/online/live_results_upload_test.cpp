// A live upload's results document posted to the custom results of a race at the stand-in
// HTTPS service: one request up to 500 rows, else a header request and chunks of 500 marked as
// an update, read back by Python's form and JSON parsers; a refusal ends the upload and is a
// failure, and an unreadable document is never sent.

#include "core/json_text.h"
#include "core/ui_host.h"
#include "online/uploads/live_results_upload.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const std::string kLivePath = "/rest/race/789/custom-results/";

Json::Value liveAnswers(const std::vector<Json::Value>& replies) {
    Json::Value login;
    login["tmp_key"] = "live-key";
    login["tmp_secret"] = "live-secret";
    login["user"]["user"]["first_name"] = "Tim";
    Json::Value out(Json::arrayValue);
    out.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    for (const Json::Value& r : replies) out.append(qvtest::standInAnswer("POST", kLivePath, r));
    return out;
}

// A results document of `rows` rows, one segment.
std::string liveDocument(int rows) {
    Json::Value doc;
    doc["metadata"]["datetime"] = "2026-05-01T10:00:00";
    doc["metadata"]["update"] = true;
    Json::Value& segment = doc["segments"][0];
    segment["header"].append("5K Results");
    segment["columns"].append("Place");
    segment["columns"].append("Name");
    segment["rows"] = Json::arrayValue;
    segment["row_unique_ids"] = Json::arrayValue;
    for (int i = 0; i < rows; ++i) {
        Json::Value row;
        row.append(i + 1);
        row.append("Runner & " + std::to_string(i) + " =%");
        segment["rows"].append(row);
        segment["row_unique_ids"].append(i + 100);
    }
    return doc.toStyledString();
}

std::vector<Json::Value> livePosts(const qvtest::ServiceStandIn& standIn) {
    std::vector<Json::Value> out;
    for (const Json::Value& r : standIn.requests()) {
        if (r["path"].asString() != kLivePath) continue;
        Json::Value document;
        EXPECT_EQ(r["form"]["race_id"][0].asString(), "789");
        EXPECT_EQ(r["form"]["year"][0].asString(), "2026");
        EXPECT_TRUE(parseJsonString(r["form"]["request"][0].asString(), document));
        out.push_back(document);
    }
    return out;
}

class LiveResultsUpload : public ::testing::Test {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    std::shared_ptr<ServiceClient> signedIn(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/rest/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        auto client = std::make_shared<ServiceClient>(OnlineService::QuoravelResults, settings);
        EXPECT_EQ(client->signIn("tim@example.org", "pw", true), OnlineStatus::Ok);
        return client;
    }
    std::string write(const std::string& text) {
        const std::string path = (dir_.path() / "live.json").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    qvtest::TempDir dir_;
    const ResultsUploadPauses noPauses_{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                        std::chrono::milliseconds(0)};
};

TEST_F(LiveResultsUpload, UpTo500RowsGoInOneRequestAndMoreAsAHeaderAndChunks) {
    struct Case {
        int rows;
        std::vector<int> requests;  // rows of each request; -1 the header request
    };
    const Case cases[] = {{0, {0}}, {1, {1}}, {500, {500}}, {501, {-1, 500, 1}}, {1200, {-1, 500, 500, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        qvtest::ServiceStandIn service(liveAnswers({Json::Value(Json::objectValue)}));
        ASSERT_TRUE(service.started());
        const LiveResultsOutcome out = postLiveResults(*signedIn(service), "789", write(liveDocument(c.rows)), noPauses_);
        EXPECT_EQ(out.status, OnlineStatus::Ok) << out.message;
        EXPECT_EQ(out.rowsAccepted, c.rows);
        const std::vector<Json::Value> posts = livePosts(service);
        ASSERT_EQ(posts.size(), c.requests.size());
        int next = 0;
        for (size_t k = 0; k < posts.size(); ++k) {
            const Json::Value& segment = posts[k]["segments"][0];
            ASSERT_EQ(posts[k]["segments"].size(), 1u);
            if (c.requests[k] < 0) {
                EXPECT_EQ(segment["header"][0].asString(), "5K Results");
                EXPECT_FALSE(segment.isMember("rows")) << "the header request carries no row";
                EXPECT_TRUE(posts[k]["metadata"]["update"].asBool());
                continue;
            }
            if (c.requests.front() < 0) {
                EXPECT_FALSE(segment.isMember("header")) << "a chunk carries no header";
                EXPECT_TRUE(posts[k]["metadata"]["update"].asBool());
                EXPECT_FALSE(posts[k]["metadata"]["clear_results"].asBool());
            }
            ASSERT_EQ(segment["rows"].size(), static_cast<unsigned>(c.requests[k]));
            for (Json::ArrayIndex j = 0; j < segment["rows"].size(); ++j, ++next) {
                EXPECT_EQ(segment["rows"][j][1].asString(), "Runner & " + std::to_string(next) + " =%") << "whole";
                EXPECT_EQ(segment["row_unique_ids"][j].asInt(), next + 100) << "each id with its row";
            }
        }
        EXPECT_EQ(next, c.rows);
    }
}

TEST_F(LiveResultsUpload, ARefusalEndsTheUploadAndAnUnreadableDocumentIsNotSent) {
    Json::Value refused;
    refused["error"]["error_msg"] = "Race is locked";
    qvtest::ServiceStandIn service(liveAnswers({Json::Value(Json::objectValue), refused}));
    ASSERT_TRUE(service.started());
    const auto client = signedIn(service);
    const LiveResultsOutcome out = postLiveResults(*client, "789", write(liveDocument(1200)), noPauses_);
    EXPECT_EQ(out.status, OnlineStatus::Refused);
    EXPECT_EQ(out.message, "Race is locked");
    EXPECT_EQ(out.rowsAccepted, 0) << "only the header was accepted";
    EXPECT_EQ(livePosts(service).size(), 2u) << "no chunk after the refusal";

    for (const char* text : {"", "null", "{\"metadata\":{}}", "[1,2]", "{\"segments\":[]"}) {
        SCOPED_TRACE(text);
        const LiveResultsOutcome bad = postLiveResults(*client, "789", write(text), noPauses_);
        EXPECT_NE(bad.status, OnlineStatus::Ok);
        EXPECT_FALSE(bad.message.empty());
    }
    EXPECT_EQ(livePosts(service).size(), 2u) << "nothing more was sent";
    EXPECT_NE(postLiveResults(*client, "78/9", write(liveDocument(1)), noPauses_).status, OnlineStatus::Ok);
    EXPECT_EQ(livePosts(service).size(), 2u) << "a race id is digits only";
}

}  // namespace
