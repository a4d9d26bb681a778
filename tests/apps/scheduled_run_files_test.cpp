// A scheduled listing run on the worker and a run by hand at the same moment, in the wired
// engine: each writes and hands on exactly its own output, and the scheduled run's own file
// is gone once its upload has read it.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/race_state.h"
#include "core/ui_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "listing/scheduled_listings.h"
#include "support/upload_race_helpers.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "support/scoped_install.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace {

std::string ownRunLine(const std::string& keyword, const std::string& value) {
    std::string text = keyword;
    text.resize(20, ' ');
    return text + value + "\r\n";
}

// Prints by reading the run's output file; `during` runs first, while the file is still the
// run's to read.
struct PrintReadsOutput : ListingOutputs {
    std::function<void()> during;
    std::vector<std::string> printed;
    bool print(const std::string& file, const PrtCtl&) override {
        if (std::function<void()> first = std::exchange(during, nullptr)) first();
        printed.push_back(qvtest::readFile(file));
        return true;
    }
};

// The names of the rows of a live results document; empty when it is no such document.
std::vector<std::string> liveRowNames(const std::string& text) {
    Json::Value document;
    std::vector<std::string> names;
    if (!parseJsonString(text, document) || !document.isObject()) return names;
    for (const Json::Value& segment : document["segments"])
        for (const Json::Value& row : segment["rows"]) names.push_back(row[0].asString());
    return names;
}

struct OwnOutputRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants(), {3}).opened()};
    PrintReadsOutput outputs;
    std::function<int(const std::string&, int)> wiredSend;
    std::function<bool()> wiredSignedIn;

    OwnOutputRace() {
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        qvtest::writeUploadRaceFiles(race, "4321");
        scheduledListings().clear();
        scheduledListings().clock = [] { return int64_t{10000}; };
        raceState().raceOpen = true;
        raceState().onlineSystem = kPlatformResults;
        listingOutputsSlot().install(&outputs);
        wiredSend = scheduledListings().sendLive;
        wiredSignedIn = scheduledListings().signedIn;
    }
    ~OwnOutputRace() {
        EXPECT_TRUE(scheduledListings().waitForRuns(std::chrono::seconds(20)));
        scheduledListings().clear();
        scheduledListings().clock = nullptr;
        scheduledListings().sendLive = wiredSend;
        scheduledListings().signedIn = wiredSignedIn;
        raceState().onlineSystem = 0;
        raceState().raceOpen = false;
        race.close();
        listingOutputsSlot().install(nullptr);
    }
};

TEST(ScheduledRunFiles, AScheduledRunAndAHandRunAtOnceEachKeepTheirOwnOutput) {
    OwnOutputRace r;
    r.race.write("LIVE.lst", ownRunLine("EVENT", "TIME") + ownRunLine("FIELD", "Name"));
    r.race.write("HAND.lst", ownRunLine("FIELD", "Bib") + ownRunLine("FIELD", "Name"));
    EventResults* event = raceEvents().first();
    ASSERT_NE(event, nullptr);
    ScheduledListings& s = scheduledListings();
    ASSERT_TRUE(s.toggleIncrementalOnline("LIVE.lst", kPlatformResults));
    s.setEvent(*event);
    s.signedIn = [] { return true; };

    // The upload reads the scheduled run's output; the first waits until a run by hand has
    // written its own output meanwhile.
    std::promise<void> reached, handDone;
    std::shared_future<void> handRan = handDone.get_future().share();
    bool holdFirst = true;
    std::vector<std::string> sent, sentFiles;
    s.sendLive = [&](const std::string& document, int) {
        if (std::exchange(holdFirst, false)) {
            reached.set_value();
            EXPECT_EQ(handRan.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        }
        sentFiles.push_back(document);
        sent.push_back(qvtest::readFile(document));
        return 1;
    };

    ASSERT_EQ(event->setTime(180000), kResultsOk);
    ASSERT_EQ(event->setFin(1), kResultsOk);
    ASSERT_EQ(event->setTime(190000), kResultsOk);
    ASSERT_EQ(event->setFin(2), kResultsOk);
    s.runDue();
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    (void)runListingForOpenRace("HAND.lst", nullptr);
    handDone.set_value();
    ASSERT_TRUE(s.waitForRuns(std::chrono::seconds(20)));

    // Now the scheduled run writes while the run by hand is printing its output.
    ASSERT_EQ(event->setTime(200000), kResultsOk);
    ASSERT_EQ(event->setFin(4), kResultsOk);
    r.outputs.during = [&s] {
        s.runDue();
        EXPECT_TRUE(s.waitForRuns(std::chrono::seconds(20)));
    };
    (void)runListingForOpenRace("HAND.lst", nullptr);

    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(liveRowNames(sent[0]).size(), 2u) << sent[0];
    EXPECT_EQ(liveRowNames(sent[1]).size(), 1u) << sent[1];
    for (const std::string& file : sentFiles) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    ASSERT_EQ(r.outputs.printed.size(), 2u);
    EXPECT_TRUE(liveRowNames(r.outputs.printed[0]).empty()) << r.outputs.printed[0];
    EXPECT_NE(r.outputs.printed[0].find("Ann O'Neil"), std::string::npos) << r.outputs.printed[0];
    EXPECT_EQ(r.outputs.printed[1], r.outputs.printed[0]);
    EXPECT_EQ(s.entries().front().handledCount, 3);
}

}  // namespace
