// A listing's ChronoTrack Live work in the wired engine against the stand-in HTTPS service:
// UPLOAD TO ctlive sends the listed records and writes back their entry ids, DOWNLOAD FROM
// ctlive runs the incremental download, EXTERNAL REPORT TO ctlive posts the output and keeps
// the reply for "View custom results online".

#include "apps/qvserver/server_wiring.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "online/ctlive_race_helpers.h"
#include "online/race_online_clients.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

std::string ctLiveListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

TEST(CTLiveListings, UploadDownloadAndReportFromAListing) {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::ctLiveRaceOptions()};
    ASSERT_TRUE(race.open());
    wireServerEngine();
    ui::HeadlessUi::instance().reset();
    closeRaceOnlineClients();
    race.write("CTLiveEvent.txt", R"({"event":{"event_id":"77","event_name":"Lake Run","event_start_time":"0"}})");
    race.write("CTLive_fields_mapping.ini", "entry_id=entry_id\r\nentry_external_id=entry_external_id\r\n"
                                            "last_name=last_name\r\nentry_status=\r\nentry_mtime=\r\nbirthdate=\r\n");
    race.write("CTLive_custom_fields_mapping.ini", "custom_shirt=shirt\r\n");
    Json::Value entries;
    entries["count"] = 3;
    Json::Value report;
    report["event_external_report"]["_id"] = "r9";
    qvtest::ServiceStandIn standIn(qvtest::ctLiveScript({
        qvtest::ctLiveAnswer("POST", "/api/event.json/77/entry", "ctlive_upload", Json::Value(Json::objectValue)),
        qvtest::ctLiveAnswer("GET", "/api/event/77/entry", "ctlive_entries", entries),
        qvtest::standInAnswer("POST", "/api/event/77/external-report", report),
    }));
    ASSERT_TRUE(standIn.started());
    // A named object, so that it lasts until the test ends; an unnamed one would be destroyed at
    // the end of this statement.
    qvtest::CTLiveSettings settings(standIn);

    race.write("UP.lst", ctLiveListingLine("EXPORT") + ctLiveListingLine("UPLOAD TO", "ctlive"));
    (void)runListingForOpenRace("UP.lst");
    std::vector<qvtest::CTLiveEntrant> r = qvtest::readCTLiveRecords(race.path("DTA"));
    // The vector counts from 0, so r[1] is the second record of the data file.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].externalId, "1");
    EXPECT_EQ(r[1].entryId, "E1");

    race.write("DL.lst", ctLiveListingLine("DOWNLOAD FROM", "ctlive"));
    (void)runListingForOpenRace("DL.lst");
    r = qvtest::readCTLiveRecords(race.path("DTA"));
    // The two records from before plus the three downloaded ones; the last of them is r[4].
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[4].entryId, "5003");

    race.write("REP.lst", ctLiveListingLine("EXTERNAL REPORT TO", "ctlive") + ctLiveListingLine("TITLE", "Overall"));
    (void)runListingForOpenRace("REP.lst");
    EXPECT_NE(race.file("ctlive_external_return.txt").find("r9"), std::string::npos);

    const std::vector<Json::Value> sent = standIn.requests();
    ASSERT_GE(sent.size(), 2u);
    // The requests are in the order of the listings: sent[0] is the upload's post and sent[1] the
    // download's query.
    EXPECT_FALSE(sent[0]["query"].isMember("async"));
    EXPECT_EQ(sent[1]["query"]["modified_since"][0].asString(), "1");
    // A prefix test: only the scheme is checked, not the credentials after it.
    for (const Json::Value& q : sent) EXPECT_EQ(qvtest::requestHeader(q, "Authorization").rfind("Basic ", 0), 0u);
    closeRaceOnlineClients();
    race.close();
    listingOutputsSlot().install(nullptr);
}

}  // namespace
