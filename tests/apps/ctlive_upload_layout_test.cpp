// UPLOAD TO ctlive sends the listing's own output file: its columns under the service's names
// (those CTLive_fields_mapping.ini does not name left out), values quoted as CSV, a new
// external id given to a record without one; the sent document is then the race folder's
// CTLiveUpload.txt.

#include "apps/qvserver/server_wiring.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "online/ctlive_race_helpers.h"
#include "online/race_online_clients.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

std::string layoutListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

TEST(CTLiveUploadLayout, UploadToCTLiveSendsTheListingsColumnsAndKeepsTheDocument) {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::ctLiveRaceOptions().withData(
        qvtest::ctLiveRecord("", "", "", "") + qvtest::ctLiveRecord("", "7", "Ann", "Lee", "M") +
        qvtest::ctLiveRecord("", "", "Bob", "Ray, \"Jr\"", "L"))};
    ASSERT_TRUE(race.open());
    wireServerEngine();
    ui::HeadlessUi::instance().reset();
    closeRaceOnlineClients();
    race.write("CTLiveEvent.txt", R"({"event":{"event_id":"77","event_name":"Lake Run","event_start_time":"0"}})");
    race.write("CTLive_fields_mapping.ini", "entry_id=entry_id\r\nentry_external_id=entry_external_id\r\n"
                                            "last_name=last_name\r\n");
    qvtest::ServiceStandIn standIn(qvtest::ctLiveScript({
        qvtest::ctLiveAnswer("POST", "/api/event.json/77/entry", "ctlive_upload", Json::Value(Json::objectValue)),
    }));
    ASSERT_TRUE(standIn.started());
    qvtest::CTLiveSettings settings(standIn);

    race.write("UP.lst", layoutListingLine("EXPORT") + layoutListingLine("UPLOAD TO", "ctlive") +
                             layoutListingLine("FIELD", "last_name") + layoutListingLine("FIELD", "shirt") +
                             layoutListingLine("FIELD", "entry_external_id") + layoutListingLine("SELECT", "last_name") +
                             layoutListingLine(">", "M"));
    (void)runListingForOpenRace("UP.lst");

    const std::vector<Json::Value> sent = standIn.requests();
    ASSERT_EQ(sent.size(), 1u);
    const std::string document = "last_name,entry_external_id\r\n\"Ray, \"\"Jr\"\"\",8\r\n";
    EXPECT_EQ(sent[0]["body"].asString(), document);
    // The stand-in read the CSV and answered "E" + the external id.
    const std::vector<qvtest::CTLiveEntrant> r = qvtest::readCTLiveRecords(race.path("DTA"));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].externalId, "8");
    EXPECT_EQ(r[2].entryId, "E8");
    EXPECT_EQ(r[1].entryId, "");
    EXPECT_EQ(race.file("CTLiveUpload.txt"), document);
    closeRaceOnlineClients();
    race.close();
    listingOutputsSlot().install(nullptr);
}

}  // namespace
