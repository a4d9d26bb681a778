// UPLOAD TO XACT in the wired engine against the stand-in JSON-RPC service: the listing's
// records become the Xact upload document (mapped columns, data types of the last download,
// subevent mapping ids as ids, an empty external id as null), entrant.upsert carries it, the
// returned external ids land in the records, and the download's version mark stays.

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "listing/run_listing_file.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "online/clients/xact_client.h"
#include "platform/settings_store.h"
#include "support/test_support.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kUpsertToken = "0123456789abcdef0123456789abcdef01234567";

// Pads the keyword to 20 characters so that the value starts at column 21: "UPLOAD TO" gets 11
// blanks. A keyword without a value, such as EXPORT, stands alone on its line.
std::string upsertListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

struct XactUpsertRace {
    // Members are built in the order they are declared: the folder must exist before it becomes
    // the current one, and both come before the race.
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race;
    std::filesystem::path config = registryStore().path().parent_path() / kXactConfigFile;

    explicit XactUpsertRace(std::vector<qvtest::UploadEntrant> entrants)
        : race{qvtest::uploadRaceOptions(entrants).opened()} {
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        dropXactClient();
        // Each line is an Xact name followed by the race field that feeds it. The event is mapped
        // as subevent_name, yet the uploaded document names that column subevent_id.
        race.write("Xact_fields_mapping.ini", "external_id=RegId\r\nfirst_name=Name\r\nsubevent_name=Event\r\n"
                                              "email=Email\r\nage=pid\r\n");
        // This array and the data types written next are parallel: "subevent_id" is third and has
        // type 1, "age" is fifth and has type 5.
        race.write("XactHeaders.ini", R"(["external_id","first_name","subevent_id","email","age"])");
        race.write("XactDataTypes.ini", "[0,0,1,0,5]");
        // "5K" is the one mapping id known here and stands for id 901. An entrant of another
        // event, such as "10K", has nothing to be translated to.
        race.write("XactEvent.ini",
                   R"({"event":{"id":77,"name":"Lake Run"},"subevents":[{"id":901,"mapping_id":"5K","name":"Five"}]})");
        // This version is sent with the upsert as version_id, and the file must read the same
        // afterwards.
        race.write("Xact.ini", "last_version=12\r\n");
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so the
    // client, outputs slot, config file, keys and logins do not reach the next test.
    ~XactUpsertRace() {
        dropXactClient();
        listingOutputsSlot().install(nullptr);
        std::filesystem::remove(config);
        qvtest::clearServiceKeys();
        if (openRegKey()) {
            for (const char* name : {"Online CA file", "Xact login", "Xact password"}) deleteRegValue(name);
            closeRegKey();
        }
    }
    void serve(const qvtest::ServiceStandIn& standIn) {
        qvtest::writeFile(config, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>" +
                                      standIn.baseUrl("/json-rpc/") + "</url>\r\n</XactConfig>\r\n");
        qvtest::ServiceKeyLines() << "Xact application token=" << kUpsertToken << "\n";
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString("Online CA file", standIn.caFile()));
        EXPECT_TRUE(writeRegString("Xact login", "timer"));
        EXPECT_TRUE(writeRegString("Xact password", "pw"));
        closeRegKey();
    }
    // Returns the parameters of the entrant.upsert calls in the order they were received, leaving
    // out calls of other methods such as those for signing in.
    std::vector<Json::Value> upserts(const qvtest::ServiceStandIn& standIn) const {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["json"]["method"].asString() == "entrant.upsert") out.push_back(r["json"]["params"]);
        return out;
    }
};

// Looks for the text anywhere in the boxes shown since the interface was reset, so a test need not
// know the whole message or which box holds it.
bool boxSays(const std::string& text) {
    for (const ui::HeadlessUi::ShownBox& box : ui::HeadlessUi::instance().boxes())
        if (box.text.find(text) != std::string::npos) return true;
    return false;
}

Json::Value upsertScript() {
    Json::Value x;
    x["app_token"] = kUpsertToken;
    x["users"]["timer"] = "pw";
    x["session"] = "upsert-session";
    // Differs from the stored version 12 on purpose of the check at the end: had the upload saved
    // this number, Xact.ini would no longer read 12.
    x["upsert"]["current_version_id"] = 57;
    x["upsert"]["statistics"]["inserted"] = 2;
    Json::Value answer = qvtest::standInAnswer("POST", "/json-rpc/", Json::Value());
    answer["xact"] = x;
    Json::Value script(Json::arrayValue);
    script.append(answer);
    return script;
}

TEST(XactUploadListing, UploadToXactUpsertsTheDocumentAndWritesTheExternalIds) {
    std::vector<qvtest::UploadEntrant> entrants = qvtest::uploadFixtureEntrants();
    // The second entrant gets an external id and the first keeps none, so one upload covers both
    // the null and the filled cell.
    entrants[1].regId = "E2";
    XactUpsertRace r(entrants);
    qvtest::ServiceStandIn standIn(upsertScript());
    ASSERT_TRUE(standIn.started());
    r.serve(standIn);

    // Shirt is listed but not mapped, and email is mapped but not listed, so neither reaches the
    // document. Selecting bibs below 3 leaves two records. The service name is in lower case here
    // and in capitals in the other test; both are accepted.
    r.race.write("XU.lst", upsertListingLine("EXPORT") + upsertListingLine("UPLOAD TO", "xact") +
                               upsertListingLine("FIELD", "RegId") + upsertListingLine("FIELD", "Name") +
                               upsertListingLine("FIELD", "Event") + upsertListingLine("FIELD", "Shirt") +
                               upsertListingLine("FIELD", "pid") + upsertListingLine("SELECT", "Bib") +
                               upsertListingLine("<", "3"));
    (void)runListingForOpenRace("XU.lst");

    const std::vector<Json::Value> upserts = r.upserts(standIn);
    ASSERT_EQ(upserts.size(), 1u);
    const Json::Value& p = upserts[0];
    EXPECT_EQ(p["session_id"].asString(), "upsert-session");
    EXPECT_EQ(p["event_id"].asInt(), 77);
    EXPECT_EQ(p["version_id"].asInt(), 12);
    // Shirt has no Xact name: it is left out; the types follow the download's headers.
    const Json::Value& info = p["fieldinfo"];
    ASSERT_EQ(info.size(), 4u) << info.toStyledString();
    const char* names[] = {"external_id", "first_name", "subevent_id", "age"};
    const int types[] = {0, 0, 1, 5};
    // Columns follow the listing's order, while types are found by name: age is the fourth column
    // here but the fifth header, and still has type 5. Taking types by position would give it
    // email's 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info[i]["name"].asString(), names[i]);
        EXPECT_EQ(info[i]["datatype"].asInt(), types[i]);
    }
    const Json::Value& rows = p["entrantdata"];
    ASSERT_EQ(rows.size(), 2u) << rows.toStyledString();
    EXPECT_TRUE(rows[0][0].isNull()) << "an entrant without an external id sends null";
    EXPECT_EQ(rows[0][1].asString(), "Ann O'Neil");
    EXPECT_EQ(rows[0][2].asString(), "901") << "the subevent's mapping id goes as its id";
    EXPECT_EQ(rows[0][3].asInt(), 0) << "an empty number of type 5 goes as 0";
    EXPECT_EQ(rows[1][0].asString(), "E2");
    EXPECT_EQ(rows[1][1].asString(), "Bob, \"JR\"");
    // No subevent has the mapping id "10K", so the event's name goes unchanged.
    EXPECT_EQ(rows[1][2].asString(), "10K");

    // The stand-in answers "X<row>": written into RegId of the records by index.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 1), "RegId"), "X0");
    // The id returned by the service replaces the "E2" this record had before the upload.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 2), "RegId"), "X1");
    // The upsert's version does not replace the download's mark.
    EXPECT_EQ(r.race.file("Xact.ini"), "last_version=12\r\n");
    EXPECT_TRUE(boxSays("\"inserted\" : 2")) << "the statistics are shown";
}

TEST(XactUploadListing, NoExternalIdFieldSendsNothing) {
    XactUpsertRace r(qvtest::uploadFixtureEntrants());
    // Replaces the mapping written by the constructor, so that no race field feeds external_id. It
    // has to be in place before the listing runs.
    r.race.write("Xact_fields_mapping.ini", "first_name=Name\r\n");
    qvtest::ServiceStandIn standIn(upsertScript());
    ASSERT_TRUE(standIn.started());
    r.serve(standIn);
    r.race.write("XU.lst", upsertListingLine("EXPORT") + upsertListingLine("UPLOAD TO", "XACT") +
                               upsertListingLine("FIELD", "Name") + upsertListingLine("SELECT", "Bib") +
                               upsertListingLine("<", "3"));
    (void)runListingForOpenRace("XU.lst");
    // The upload stops before the call is made: the user gets a message and the record's RegId
    // stays empty.
    EXPECT_TRUE(r.upserts(standIn).empty());
    EXPECT_TRUE(boxSays("field called entry_external_id"));
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 1), "RegId"), "");
}

}  // namespace
