// An "Incremental online" schedule while a TCP device feeds chip reads: the loop's checks hand
// the listing runs and posts to the worker, so no poll of the devices waits for the (slow)
// stand-in service, and every finisher reaches the service once.

#include "core/json_text.h"
#include "core/race_paths.h"
#include "core/race_state.h"
#include "core/ui_host.h"
#include "listing/prt_ctl.h"
#include "listing/run_listing_file.h"
#include "listing/scheduled_listings.h"
#include "online/uploads/live_results_upload.h"
#include "online/race_online_clients.h"
#include "support/stand_in_helpers.h"
#include "support/device_peer_helpers.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/external_timer_lines.h"
#include "timing_race_helpers.h"
#include "support/thread_hold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;

// Runner n's first chip read at 10:00:00 plus n hundredths, as a line.
std::string feedRead(int n) {
    // The time is counted in hundredths of a second from midnight, so 3600000 is 10:00:00. Runner
    // 300 gives 3600300, which prints as 10:00:03.000, and no two runners share a time.
    const int t = 3600000 + n;
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", t / 360000, t / 6000 % 60, t / 100 % 60, t % 100 * 10);
    std::string chip = "C" + std::to_string(n);
    // Padding the chip code to seven characters keeps the time in the same column for C1 and C300.
    chip.resize(7, ' ');
    return chip + time + "010200000000\r\n";
}

Json::Value feedJson(const char* text) {
    Json::Value v;
    EXPECT_TRUE(parseJsonString(text, v)) << text;
    return v;
}

TEST(LiveUploadFeed, IncrementalOnlineDuringADeviceFeedPostsEachFinisherOnceAndHoldsNoPoll) {
    constexpr int kRunners = 300;
    // kRunners must stay a multiple of kBurst: ten bursts bring sent to exactly 300, and the loop
    // below tests for equality, so an overshoot would keep it running until its deadline.
    constexpr int kBurst = 30;
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::TimingRace race(kRunners);
    race.addEvent("Start");
    EventResults* finish = race.addEvent("Finish");
    ui::HeadlessUi::instance().reset();

    // Each post takes the service 400 ms.
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer(
        "POST", "/rest/login/", feedJson(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})")));
    Json::Value slow = qvtest::standInAnswer("POST", "/rest/race/4321/custom-results/", feedJson("{}"));
    // The delay is four times the 100 ms allowed for a poll below, so a single post made on the
    // polling thread is enough to fail the test.
    slow["delay_ms"] = 400;
    script.append(slow);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::QuoravelResults, settings);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);
    // The same 17 is used by the schedule's hooks and the toggle below; they have to agree.
    raceState().onlineSystem = 17;
    std::ofstream(race.path("RunSignUpRace.txt")) << R"({"race":{"race_id":"4321","name":"Feed","events":[]}})";
    // A results listing sets its page: the JSON output sends one page.
    std::ofstream(race.path("LIVE.lst"))
        << "RECORDS/PAGE        100000\r\nEVENT               Finish\r\nFIELD               Name\r\n";

    // The schedule as the program wires it.
    ScheduledListings& s = scheduledListings();
    s.clear();
    // The hook returns the number of places together with the listing's output, and takes over
    // ownership of the record.
    s.run = [](const std::string& file, std::unique_ptr<PrtCtl> record) {
        std::string output;
        const int places = runListingForOpenRace(file, std::move(record), output);
        return ScheduledRun(places, output);
    };
    s.platform = [] { return 17; };
    s.signedIn = [] { return liveUploadSignedIn(17); };
    s.sendLive = [](const std::string& document, int) {
        return sendLiveResults(17, document, {std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    };
    ASSERT_TRUE(s.toggleIncrementalOnline("LIVE.lst", 17));
    s.setEvent(*finish);

    std::string error;
    const int port = qvtest::freeTcpPort();
    ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "2", error)) << error;
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));

    // A burst of reads every 100 ms; the loop polls every 20 ms and checks the schedule at
    // every fifth poll. No poll with its check may wait long.
    long tick = 0;
    qvtest::LongestHold polls;
    int sent = 0;
    // The next burst is timed from the previous due time, not from now, so a late pass is caught
    // up and the feed keeps its average rate.
    auto nextBurst = std::chrono::steady_clock::now();
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        if (sent < kRunners && std::chrono::steady_clock::now() >= nextBurst) {
            std::string burst;
            // The increment comes first, so runners are numbered 1 to 300 over the whole feed.
            for (int k = 0; k < kBurst; ++k) burst += feedRead(++sent);
            ASSERT_TRUE(device.send(burst));
            nextBurst += 100ms;
        }
        // Only the poll and the schedule check are timed; sending the burst and the sleep stay
        // outside the measurement.
        polls.measure([&] {
            pollDeviceRows(++tick);
            if (tick % 5 == 0) s.runDue();
        });
        // The loop ends early only when all reads are sent, all finishers are recorded and the
        // schedule has handled them all. The test for empty entries must come before front().
        if (sent == kRunners && finish->getN_bibs() == kRunners && !s.entries().empty() &&
            s.entries().front().handledCount == kRunners)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(s.waitForRuns(30s));
    deviceRows().clear();
    ASSERT_EQ(finish->getN_bibs(), kRunners);
    EXPECT_EQ(s.entries().front().handledCount, kRunners);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(polls.longest).count(), 100)
        << "a poll waited for the service (each post takes 400 ms)";

    // A multiset keeps repeated rows. Its size and the size of the set made from it must both be
    // 300: one row sent twice and another lost would still total 300, but leave only 299 distinct
    // rows.
    std::multiset<std::string> posted;
    int posts = 0;
    for (const Json::Value& q : standIn.requests()) {
        // The sign-in request is recorded too and carries no results.
        if (q["path"].asString() != "/rest/race/4321/custom-results/") continue;
        ++posts;
        Json::Value document;
        ASSERT_TRUE(parseJsonString(q["form"]["request"][0].asString(), document));
        for (const Json::Value& segment : document["segments"])
            for (const Json::Value& row : segment["rows"]) posted.insert(row.toStyledString());
    }
    EXPECT_GT(posts, 1) << "the finishers went in several runs";
    EXPECT_EQ(posted.size(), static_cast<size_t>(kRunners));
    EXPECT_EQ(std::set<std::string>(posted.begin(), posted.end()).size(), static_cast<size_t>(kRunners))
        << "each finisher once";
    s.clear();
    // The schedule is reached by reference and outlives this test, so a fresh object replaces the
    // hooks set above.
    s = ScheduledListings{};
    closeRaceOnlineClients();
    raceState().onlineSystem = 0;
}

}  // namespace
