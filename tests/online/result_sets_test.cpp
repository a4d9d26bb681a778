// RunSignUp's result sets against the stand-in HTTPS service: listing deletes nothing, names
// go out encoded, splits as CSV that Python's reader takes, the header mapping file, and every
// failed or refused answer reported as a failure.

#include "core/race_paths.h"
#include "core/ui_host.h"
#include "core/url_encoding.h"
#include "online/uploads/result_sets.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The temporary key given here is what later requests must carry as tmp_key, so the listing test
// compares against the same text. The names sit two levels deep, under user and again user.
Json::Value setsLoginReply() {
    Json::Value reply;
    reply["tmp_key"] = "rs-key-4";
    reply["tmp_secret"] = "rs-secret-8";
    reply["user"]["user"]["first_name"] = "Tim";
    reply["user"]["user"]["last_name"] = "Ray";
    return reply;
}

// Without headers the member is left out altogether instead of being sent as null. The cast picks
// the 64-bit constructor of Json::Value, since a plain long long can be ambiguous between its
// number types.
Json::Value setOf(long long id, const std::string& name, const Json::Value& headers = Json::Value()) {
    Json::Value set;
    set["individual_result_set_id"] = Json::Int64(id);
    set["individual_result_set_name"] = name;
    if (!headers.isNull()) set["results_headers"] = headers;
    return set;
}

// The member is made an array before anything is appended, so a call with no sets would still give
// an empty list and not a reply that lacks it.
Json::Value setList(std::initializer_list<Json::Value> sets) {
    Json::Value reply;
    reply["individual_results_sets"] = Json::arrayValue;
    for (const Json::Value& s : sets) reply["individual_results_sets"].append(s);
    return reply;
}

// With the login scripted first, a recorded request list starts with the sign-in and a test's own
// requests begin at index 1. The counts checked below include that sign-in.
Json::Value answersWithLogin(std::initializer_list<Json::Value> answers) {
    Json::Value out(Json::arrayValue);
    out.append(qvtest::standInAnswer("POST", "/rest/login/", setsLoginReply()));
    for (const Json::Value& a : answers) out.append(a);
    return out;
}

std::shared_ptr<ServiceClient> signedInSetsClient(const qvtest::ServiceStandIn& standIn) {
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 5;
    auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
    EXPECT_EQ(client->signIn("tim@example.org", "pw", true), OnlineStatus::Ok);
    return client;
}

// The race id 789 appears in the request paths, while the event id 456 travels as a parameter and
// also names the list file that is kept on disk.
const ResultSetTarget kTarget{"789", "456"};

class ResultSets : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        raceFolder = folder_.path().string() + "/";
    }
    // Clearing the folder keeps later code from using the path of this test's temporary folder.
    void TearDown() override { raceFolder.clear(); }
    qvtest::TempDir folder_;
};

TEST_F(ResultSets, ListingOffersEveryNameAndDeletesNothing) {
    qvtest::ServiceStandIn service(answersWithLogin({qvtest::standInAnswer(
        "GET", "/rest/race/789/results/get-result-sets/", setList({setOf(11, "Overall"), setOf(12, "5K"),
                                                                     setOf(13, "Overall")}))}));
    ASSERT_TRUE(service.started());
    const auto client = signedInSetsClient(service);
    std::vector<ResultSetEntry> sets;
    ASSERT_EQ(listResultSets(*client, kTarget, sets), OnlineStatus::Ok);
    // Two of the three sets are called "Overall", yet the name is offered once, in the order of
    // first appearance. Looking the name up gives the first of the two, 11 and not 13.
    EXPECT_EQ(resultSetCategories(sets), (std::vector<std::string>{"Overall", "5K"}));
    EXPECT_EQ(resultSetIdOf(sets, "Overall"), 11);
    // Names are matched with their case, and 0 is the answer when no set has the name.
    EXPECT_EQ(resultSetIdOf(sets, "overall"), 0);
    const std::vector<Json::Value> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u) << "the sign-in and the one list, no deletion";
    EXPECT_EQ(requests[1]["method"].asString(), "GET");
    EXPECT_EQ(requests[1]["query"]["race_id"][0].asString(), "789");
    EXPECT_EQ(requests[1]["query"]["event_id"][0].asString(), "456");
    EXPECT_EQ(requests[1]["query"]["tmp_key"][0].asString(), "rs-key-4");
    // Listing also leaves a file in the race folder, with the event id in its name so that the
    // lists of two events do not overwrite each other.
    EXPECT_TRUE(fs::exists(folder_.path() / "RunSignUpResultSets.456.txt"));
}

TEST_F(ResultSets, AMissingSetIsCreatedWithItsNameAsJsonTextAndItsMappingWritten) {
    Json::Value headers;
    headers["Bib"] = "bib";
    headers["Age"] = "age";
    Json::Value created;
    created["individual_result_set_id"] = 21;
    // The two list answers share one path and are used in order: the first lacks the wanted set,
    // which forces its creation, and the second has it together with its headers.
    Json::Value answers = answersWithLogin(
        {qvtest::standInAnswer("GET", "/rest/race/789/results/get-result-sets/", setList({setOf(11, "Overall")})),
         qvtest::standInAnswer("GET", "/rest/race/789/results/get-result-sets/",
                               setList({setOf(11, "Overall"), setOf(21, "A&B 5K", headers)})),
         qvtest::standInAnswer("POST", "/rest/race/789/results/new-result-set", created)});
    qvtest::ServiceStandIn service(answers);
    ASSERT_TRUE(service.started());
    const auto client = signedInSetsClient(service);
    long long id = 0;
    ASSERT_EQ(findOrCreateResultSet(*client, kTarget, "A&B 5K", id), OnlineStatus::Ok);
    EXPECT_EQ(id, 21);
    const std::vector<Json::Value> requests = service.requests();
    // The sign-in, the first list, the creation and the second list. That last request is needed
    // because the headers for the mapping file are in the second list and not in the creation's
    // reply.
    ASSERT_EQ(requests.size(), 4u);
    const Json::Value& create = requests[2];
    EXPECT_EQ(create["form"]["race_id"][0].asString(), "789");
    EXPECT_EQ(create["form"]["event_id"][0].asString(), "456");
    // The form decoded, the set's name is plain JSON text: the service names the set with it,
    // and the next upload finds the set by that name.
    EXPECT_EQ(create["request_json"]["individual_result_set_name"].asString(), "A&B 5K");
    EXPECT_EQ(create["request_json"]["public_results"].asString(), "T");
    std::ifstream in(folder_.path() / "RunSignUp_header_mapping.ini");
    const std::string mapping((std::istreambuf_iterator<char>(in)), {});
    // The headers were added as Bib then Age, but a Json::Value object keeps its members sorted by
    // name, so Age is written first. A missing file would read as empty text and fail here.
    EXPECT_EQ(mapping, "Age=age\nBib=bib\n");
}

TEST_F(ResultSets, SplitsAreReadAndPostedAsCsv) {
    Json::Value splitsReply;
    // The three splits cover a plain name, a name with a comma and a fractional distance, and one
    // with neither distance nor units.
    for (const char* text : {R"({"split_name":"5K","split_distance":5,"split_distance_units":"K"})",
                             R"({"split_name":"Half, north","split_distance":13.1,"split_distance_units":"M"})",
                             R"({"split_name":"Gate"})"}) {
        Json::Value item;
        ASSERT_TRUE(Json::Reader().parse(text, item));
        splitsReply["result_set_splits"].append(item);
    }
    qvtest::ServiceStandIn service(answersWithLogin(
        {qvtest::standInAnswer("GET", "/rest/race/789/results/result-set-splits/", splitsReply),
         qvtest::standInAnswer("POST", "/rest/race/789/results/result-set-splits/", Json::objectValue)}));
    ASSERT_TRUE(service.started());
    const auto client = signedInSetsClient(service);
    std::vector<ResultSplit> splits;
    ASSERT_EQ(readResultSetSplits(*client, kTarget, 11, splits), OnlineStatus::Ok);
    ASSERT_EQ(splits.size(), 3u);
    EXPECT_EQ(splits[0], (ResultSplit{"5K", 5.0f, 'K'}));
    EXPECT_EQ(splits[1], (ResultSplit{"Half, north", 13.1f, 'M'}));
    // Members the service left out are read as zero, for the distance and for the units alike.
    EXPECT_EQ(splits[2], (ResultSplit{"Gate", 0, 0}));
    splits.push_back({"", 3.0f, 'K'});  // no name: left out
    ASSERT_EQ(postResultSetSplits(*client, kTarget, 11, splits), OnlineStatus::Ok);

    const std::vector<Json::Value> requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["query"]["individual_result_set_id"][0].asString(), "11");
    const Json::Value& post = requests[2];
    EXPECT_EQ(post["form"]["individual_result_set_id"][0].asString(), "11");
    EXPECT_EQ(post["form"]["request_format"][0].asString(), "csv");
    const Json::Value& rows = post["request_csv"];
    // Four rows are the header and three splits: the fourth entry, which has no name, is dropped
    // although its distance and units are filled in.
    ASSERT_EQ(rows.size(), 4u);
    // The comma in "Half, north" has to be quoted when sent, or the reader would split that row
    // into four fields. A distance of 0 goes out as an empty field and 13.1f as "13.1", without
    // the stray digits of its float value.
    const std::vector<std::vector<std::string>> expected = {{"split_name", "split_distance", "split_distance_units"},
                                                            {"5K", "5", "K"},
                                                            {"Half, north", "13.1", "M"},
                                                            {"Gate", "", ""}};
    for (Json::ArrayIndex r = 0; r < rows.size(); ++r)
        for (Json::ArrayIndex c = 0; c < rows[r].size(); ++c) EXPECT_EQ(rows[r][c].asString(), expected[r][c]);
}

TEST_F(ResultSets, DeleteAndClearReportEveryFailure) {
    Json::Value refusal;
    refusal["error"]["error_msg"] = "No such set";
    struct Case {
        const char* name;
        int status;
        Json::Value body;
        OnlineStatus result;
    };
    // Both ways of failing are covered: an error member inside a 200 reply, and a 500 whose body
    // is an empty object, where the status alone must decide.
    const Case cases[] = {
        {"accepted", 200, Json::objectValue, OnlineStatus::Ok},
        {"an error reply", 200, refusal, OnlineStatus::Refused},
        {"an HTTP failure", 500, Json::objectValue, OnlineStatus::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ServiceStandIn service(answersWithLogin(
            {qvtest::standInAnswer("POST", "/rest/race/789/results/delete-result-set/", c.body, c.status),
             qvtest::standInAnswer("POST", "/rest/race/789/results/clear-results/", c.body, c.status)}));
        ASSERT_TRUE(service.started());
        const auto client = signedInSetsClient(service);
        // The delete goes first and the clear second, which fixes them as requests 1 and 2 below.
        // The deletion is checked for its ids in the form, the clear for its set id in the query.
        EXPECT_EQ(deleteResultSet(*client, kTarget, 12), c.result);
        EXPECT_EQ(clearResultSet(*client, kTarget, 12), c.result);
        const std::vector<Json::Value> requests = service.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[1]["form"]["event_id"][0].asString(), "456");
        EXPECT_EQ(requests[1]["form"]["individual_result_set_id"][0].asString(), "12");
        EXPECT_EQ(requests[2]["query"]["individual_result_set_id"][0].asString(), "12");
    }
    // An event id that is no number sends nothing.
    qvtest::ServiceStandIn service(answersWithLogin({}));
    ASSERT_TRUE(service.started());
    const auto client = signedInSetsClient(service);
    // Placed in a query unencoded, this id would end at 4 and add a parameter of its own, x=1. The
    // call must fail before sending, so the single recorded request is the sign-in.
    EXPECT_NE(clearResultSet(*client, {"789", "4&x=1"}, 12), OnlineStatus::Ok);
    EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
