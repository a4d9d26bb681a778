// RESULTS TO Xact in the wired engine against the stand-in JSON-RPC service: the listing's
// selected records go to scoring.upsert_times as rows of their columns, with the listing's
// time type and subevent, through the shared Xact client signed in with the stored login.

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "listing/run_listing_file.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "online/clients/xact_client.h"
#include "online/uploads/xact_times_upload.h"
#include "platform/settings_store.h"
#include "support/test_support.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kTimesToken = "fedcba9876543210fedcba9876543210fedcba98";

// Builds one listing line with the value starting at column 21. "RESULTS TO" has 10 characters, so
// 10 blanks follow it before "Xact". Resizing would cut a keyword longer than 20 characters;
// without a value the keyword is left unpadded.
std::string xactListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

TEST(XactTimesListing, ResultsToXactSendsTheSelectedRecordsColumnByColumn) {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants()).opened()};
    wireServerEngine();
    ui::HeadlessUi::instance().reset();
    // The Xact client is shared by the process, so one left over could still hold another session.
    // It is dropped again at the end for the same reason.
    dropXactClient();

    Json::Value x;
    x["app_token"] = kTimesToken;
    x["users"]["timer"] = "pw";
    x["session"] = "times-session";
    Json::Value answer = qvtest::standInAnswer("POST", "/json-rpc/", Json::Value());
    answer["xact"] = x;
    Json::Value script(Json::arrayValue);
    script.append(answer);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    const auto config = registryStore().path().parent_path() / kXactConfigFile;
    qvtest::writeFile(config, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>" +
                                  standIn.baseUrl("/json-rpc/") + "</url>\r\n</XactConfig>\r\n");
    qvtest::ServiceKeyLines() << "Xact application token=" << kTimesToken << "\n";
    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(writeRegString("Online CA file", standIn.caFile()));
    EXPECT_TRUE(writeRegString("Xact login", "timer"));
    EXPECT_TRUE(writeRegString("Xact password", "pw"));
    closeRegKey();
    // The event id expected in the call comes from here. The subevent list is empty, so "M5" has
    // to reach the service just as the listing gives it.
    race.write("XactEvent.ini", R"({"event":{"id":77,"name":"Lake Run"},"subevents":[]})");

    race.write("XT.lst", xactListingLine("RESULTS TO", "Xact") + xactListingLine("XACT SUBEVENT", "M5") +
                             xactListingLine("XACT TIME TYPE", "Net") + xactListingLine("FIELD", "Bib") +
                             xactListingLine("FIELD", "Name") + xactListingLine("SELECT", "Bib") +
                             xactListingLine(">", "0"));
    (void)runListingForOpenRace("XT.lst");

    std::vector<Json::Value> upserts;
    // Other calls to the service are passed over by method name. The single match then also shows
    // that the records travel together in one call.
    for (const Json::Value& r : standIn.requests())
        if (r["json"]["method"].asString() == "scoring.upsert_times") upserts.push_back(r["json"]["params"]);
    ASSERT_EQ(upserts.size(), 1u);
    const Json::Value& p = upserts[0];
    // The listing's word "Net" travels as the number 2.
    EXPECT_EQ(p["time_type"].asInt(), 2);
    EXPECT_EQ(p["subevent_mapping"].asString(), "M5");
    EXPECT_EQ(p["event_id"].asInt(), 77);
    EXPECT_EQ(p["session_id"].asString(), "times-session");
    EXPECT_TRUE(p["use_mapping_ids"].asBool());
    EXPECT_FALSE(p["lock_times"].asBool());
    // The listing has no time column. A missing member would read as null, and null also counts as
    // empty in JsonCpp, so the array type is checked separately.
    EXPECT_TRUE(p["split_ids"].isArray() && p["split_ids"].empty());
    // Entrants 1, 2, 4 and 5 (3 is deleted).
    ASSERT_EQ(p["entrant_times"].size(), 4u) << p["entrant_times"].toStyledString();
    // Rows are packed: with entrant 3 absent, index 2 holds bib 4.
    EXPECT_EQ(p["entrant_times"][2][0].asString(), "4");
    // Bib "    1" is sent without its leading blanks, each text followed by null.
    const Json::Value& first = p["entrant_times"][0];
    // Two text columns, Bib and Name, give two cells each: the text and a null.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].asString(), "1");
    EXPECT_TRUE(first[1].isNull());
    // A prefix match at position 0, so the cell may hold more text after the name.
    EXPECT_EQ(first[2].asString().rfind("Ann O'Neil", 0), 0u);
    EXPECT_TRUE(first[3].isNull());

    // The client, the outputs slot, the config file, the service keys and the registry values are
    // not owned by the test's local objects, so they are cleared by hand.
    dropXactClient();
    listingOutputsSlot().install(nullptr);
    std::filesystem::remove(config);
    qvtest::clearServiceKeys();
    ASSERT_TRUE(openRegKey());
    for (const char* name : {"Online CA file", "Xact login", "Xact password"}) deleteRegValue(name);
    closeRegKey();
}

// A time column follows its name into split_ids and sends milliseconds; a blank text is left out.
TEST(XactTimesRows, TextsThenNullAndTimesInMilliseconds) {
    // The first flag marks a text column and the second a time column. Three columns carry a time,
    // but the unnamed one gives no split id, so two ids are expected.
    const std::vector<XactTimeColumn> columns = {{"Bib", true, false}, {"Split 1", false, true},
                                                 {"", false, true},   {"Club", true, false},
                                                 {"Both", true, true}};
    const Json::Value ids = xactSplitIds(columns);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].asString(), "Split 1");
    EXPECT_EQ(ids[1].asString(), "Both");
    // Times are multiplied by 10: 6000 becomes 60000, 200 becomes 2000 and 5 becomes 50. The seven
    // cells are two for Bib, one for each of the next two columns, none for the blank Club, and
    // three for Both (text, null, time).
    const Json::Value row = xactTimesRow(columns, {{"  101", 0}, {"", 6000}, {"", 200}, {"   ", 0}, {"x", 5}});
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0].asString(), "101");
    EXPECT_TRUE(row[1].isNull());
    EXPECT_EQ(row[2].asInt(), 60000);
    EXPECT_EQ(row[3].asInt(), 2000);
    EXPECT_EQ(row[4].asString(), "x");
    EXPECT_TRUE(row[5].isNull());
    EXPECT_EQ(row[6].asInt(), 50);
}

}  // namespace
