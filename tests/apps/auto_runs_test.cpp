// The scheduled listings in the wired engine against the stand-in HTTPS service: the main
// loop's check hands due runs to the worker on the test's clock, an "Incremental online" entry
// posts each new finisher once, and finishers count as handled only when the service
// accepted them.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/main_loop.h"
#include "core/race_state.h"
#include "core/ui_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_outputs.h"
#include "listing/scheduled_listings.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "online/uploads/results_upload_listing.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "racedb/results_store.h"
#include "racedb/race_events.h"
#include "support/test_support.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const char* const kCustomResultsPath = "/rest/race/4321/custom-results/";

std::string autoRunLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        // Pads the keyword with blanks so that the value begins at the 21st character. A keyword
        // without a value, such as EXPORT, is written without padding.
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void. A
// text that does not parse fails the test, and the run goes on with whatever is in v.
Json::Value autoRunJson(const char* text) {
    Json::Value v;
    EXPECT_TRUE(parseJsonString(text, v)) << text;
    return v;
}

// Members are destroyed in reverse order: the race goes first, then cwd, and last the directory
// that both of them use. Keep work declared first.
struct AutoRunRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race;
    // The time the schedule sees through its clock, in seconds: with an interval of 60, a run set
    // up at 10000 is due at 10060.
    int64_t now = 10000;

    // The default list of deleted entrants names 3, so the tests that use the defaults finish 1, 2
    // and 4.
    explicit AutoRunRace(const std::vector<qvtest::UploadEntrant>& entrants = qvtest::uploadFixtureEntrants(),
                         const std::vector<int>& deleted = {3})
        : race(qvtest::uploadRaceOptions(entrants, deleted).opened()) {
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        qvtest::writeUploadRaceFiles(race, "4321");
        // With the pauses of the results upload at zero, the tests do not spend real time waiting
        // between its steps.
        setListingResultsPauses(
            {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        // The schedule outlives a single test, so entries left by an earlier one are removed
        // before the clock is replaced.
        scheduledListings().clear();
        // The lambda keeps a pointer to this object, so the clock must be taken away again before
        // the object is gone; the destructor does that.
        scheduledListings().clock = [this] { return now; };
        raceState().raceOpen = true;
    }
    ~AutoRunRace() {
        // Both waits come before any reset, since a run still on a worker could use the race, the
        // clients or the clock. EXPECT is used because ASSERT cannot appear in a destructor, and
        // the cleanup below has to run even after a timeout.
        EXPECT_TRUE(scheduledListings().waitForRuns(std::chrono::seconds(20)));
        EXPECT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));
        scheduledListings().clear();
        scheduledListings().clock = nullptr;
        raceState().onlineSystem = 0;
        raceState().raceOpen = false;
        closeRaceOnlineClients();
        race.close();
        listingOutputsSlot().install(nullptr);
    }
    // Signs a client of the service in at the stand-in and makes it the race's.
    void signIn(const qvtest::ServiceStandIn& standIn, OnlineService service) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/rest/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(service, settings);
        // A failed ASSERT leaves only signIn, not the calling test: the failure is recorded, but
        // the client is then not installed and the test carries on.
        ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        raceOnlineClients()->install(client);
    }
    // Ticks the main loop up to its next check of the scheduled listings (every 50 ticks)
    // and waits for the runs that the check handed to the worker.
    void nextCheck() {
        const long start = mainLoop().tickCount();
        // Runs at least one tick and stops when the tick just done was a multiple of 50: at a
        // count of 51 that was tick 50. From a count of 1 this takes 50 ticks. The limit of 60
        // ends the loop if the multiple is missed.
        do {
            ASSERT_TRUE(mainLoop().tick(TickTime{10, 0, static_cast<int>(mainLoop().tickCount() % 60)}));
        } while ((mainLoop().tickCount() - 1) % 50 != 0 && mainLoop().tickCount() - start < 60);
        ASSERT_TRUE(scheduledListings().waitForRuns(std::chrono::seconds(20)));
    }
};

// Keeps the requests in the order they arrived, so posts[0] is the first post to that path. The
// path must match exactly, and the method is not looked at.
std::vector<Json::Value> requestsTo(const qvtest::ServiceStandIn& standIn, const std::string& path) {
    std::vector<Json::Value> out;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == path) out.push_back(q);
    return out;
}

// The names of the rows of a custom-results post, read back by Python's form parser and JSON.
std::vector<std::string> postedNames(const Json::Value& post) {
    Json::Value document;
    EXPECT_TRUE(parseJsonString(post["form"]["request"][0].asString(), document));
    std::vector<std::string> names;
    // One string per row, its cells joined by a bar: the cells "1" and "Ann" give "1|Ann". The bar
    // is left out while the text is still empty, so an empty first cell leaves no trace.
    for (const Json::Value& segment : document["segments"])
        for (const Json::Value& row : segment["rows"]) {
            std::string text;
            for (const Json::Value& cell : row) text += (text.empty() ? "" : "|") + cell.asString();
            names.push_back(text);
        }
    return names;
}

TEST(AutoRuns, IncrementalOnlinePostsEachFinisherOnceAndRetriesARefusedPost) {
    AutoRunRace r;
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer(
        "POST", "/rest/login/", autoRunJson(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})")));
    // The answers for this path are given in turn: the first post is accepted, the second gets the
    // error, and the third, which repeats the second, is accepted.
    script.append(qvtest::standInAnswer("POST", kCustomResultsPath, autoRunJson("{}")));
    script.append(qvtest::standInAnswer("POST", kCustomResultsPath,
                                        autoRunJson(R"({"error":{"error_code":1,"error_msg":"Busy"}})")));
    script.append(qvtest::standInAnswer("POST", kCustomResultsPath, autoRunJson("{}")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    r.signIn(standIn, OnlineService::QuoravelResults);
    raceState().onlineSystem = 17;

    r.race.write("LIVE.lst", autoRunLine("EVENT", "TIME") + autoRunLine("FIELD", "Name"));
    EventResults* event = raceEvents().first();
    ASSERT_NE(event, nullptr);
    ScheduledListings& s = scheduledListings();
    // The entry is made for platform 17, the same number that onlineSystem was given above.
    ASSERT_TRUE(s.toggleIncrementalOnline("LIVE.lst", 17));
    s.setEvent(*event);

    r.nextCheck();
    EXPECT_TRUE(requestsTo(standIn, kCustomResultsPath).empty()) << "no finisher yet";
    // A time is stored first and the finisher's number after it, pair by pair; the other finishes
    // in these tests keep the same order.
    ASSERT_EQ(event->setTime(180000), kResultsOk);
    ASSERT_EQ(event->setFin(1), kResultsOk);
    ASSERT_EQ(event->setTime(190000), kResultsOk);
    ASSERT_EQ(event->setFin(2), kResultsOk);
    r.nextCheck();
    ASSERT_EQ(event->setTime(200000), kResultsOk);
    ASSERT_EQ(event->setFin(4), kResultsOk);
    r.nextCheck();  // refused: the finisher is sent again
    r.nextCheck();
    r.nextCheck();  // nothing new

    const std::vector<Json::Value> posts = requestsTo(standIn, kCustomResultsPath);
    // Five checks make three posts: nothing at the first, finishers 1 and 2 at the second, 4
    // refused at the third, 4 again at the fourth, nothing at the fifth.
    ASSERT_EQ(posts.size(), 3u);
    const std::vector<std::string> first = postedNames(posts[0]), second = postedNames(posts[1]),
                                   third = postedNames(posts[2]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(third, second) << "the refused finisher again, and only that one";
    for (const Json::Value& post : posts) {
        EXPECT_EQ(post["form"]["race_id"][0].asString(), "4321");
        EXPECT_EQ(post["query"]["tmp_key"][0].asString(), "k1");
    }
    // Two from the first post and one from the third; had the refused post counted as well, this
    // would be 4.
    EXPECT_EQ(s.entries().front().handledCount, 3);
}

// With Pellmark as the online platform the new finishers go as the JSON custom results of the
// chosen Pellmark event, with the Bearer token; a refused post is sent again at the next check.
TEST(AutoRuns, IncrementalOnlineToPellmarkPostsTheDocumentAsJsonOnce) {
    AutoRunRace r;
    // The 41 is the eventId of PellmarkRace.txt below; the two must agree or the posts go to a
    // path without a scripted answer.
    const char* const path = "/rest/v1/events/41/results/quoravel";
    qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
    r.race.write("PellmarkRace.txt", R"({"eventId":"41","name":"Lake"})");
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer("POST", "/rest/oauth/authorize",
                                        autoRunJson(R"({"data":{"access_token":"pm-live-9","expires_in":3600}})")));
    // Three replies for three posts: accepted, refused, accepted. Each one also expects the bearer
    // token that the authorize answer handed out.
    for (const char* reply : {"{}", R"({"error":"Event is locked"})", "{}"}) {
        Json::Value answer = qvtest::standInAnswer("POST", path, autoRunJson(reply));
        answer["expect"]["headers"]["Authorization"] = "Bearer pm-live-9";
        script.append(answer);
    }
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    r.signIn(standIn, OnlineService::Pellmark);
    raceState().onlineSystem = kPlatformPellmark;

    r.race.write("LIVE.lst", autoRunLine("EVENT", "TIME") + autoRunLine("FIELD", "Name"));
    EventResults* event = raceEvents().first();
    ASSERT_NE(event, nullptr);
    ScheduledListings& s = scheduledListings();
    ASSERT_TRUE(s.toggleIncrementalOnline("LIVE.lst", kPlatformPellmark));
    s.setEvent(*event);
    ASSERT_EQ(event->setTime(180000), kResultsOk);
    ASSERT_EQ(event->setFin(1), kResultsOk);
    ASSERT_EQ(event->setTime(190000), kResultsOk);
    ASSERT_EQ(event->setFin(2), kResultsOk);
    r.nextCheck();
    ASSERT_EQ(event->setTime(200000), kResultsOk);
    ASSERT_EQ(event->setFin(4), kResultsOk);
    r.nextCheck();  // refused: told, and the finisher goes again
    // Taken right after the refused check, so the single box belongs to that post and the accepted
    // one before it showed none.
    const auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Event is locked");
    r.nextCheck();
    r.nextCheck();  // nothing new
    qvtest::clearServiceKeys();

    const std::vector<Json::Value> posts = requestsTo(standIn, path);
    ASSERT_EQ(posts.size(), 3u);
    std::vector<size_t> rows;
    for (const Json::Value& post : posts) {
        ASSERT_TRUE(post["json"].isObject()) << "a JSON body, not a form: " << post["body"].asString();
        rows.push_back(post["json"]["segments"][0]["rows"].size());
    }
    // Two finishers in the first post, one in the refused post and the same one in its repeat. The
    // next line compares the rows themselves, since equal counts could hide a different finisher.
    EXPECT_EQ(rows, (std::vector<size_t>{2, 1, 1}));
    EXPECT_EQ(posts[2]["json"]["segments"][0]["rows"], posts[1]["json"]["segments"][0]["rows"]);
    EXPECT_EQ(s.entries().front().handledCount, 3);
}

// Uses 70 entrants, 20 more than fit on the page, and deletes none, so that the count of handled
// finishers can be compared with the rows really sent.
TEST(AutoRuns, MoreNewFinishersThanAListingPageAreAllPosted) {
    std::vector<qvtest::UploadEntrant> entrants;
    for (int bib = 1; bib <= 70; ++bib)
        entrants.push_back({std::to_string(bib), "Runner " + std::to_string(bib), "", "5K", "", "", ""});
    AutoRunRace r(entrants, {});
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer(
        "POST", "/rest/login/", autoRunJson(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})")));
    script.append(qvtest::standInAnswer("POST", kCustomResultsPath, autoRunJson("{}")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    r.signIn(standIn, OnlineService::QuoravelResults);
    raceState().onlineSystem = 17;
    // No RECORDS/PAGE: the listing's page holds 50 records.
    r.race.write("LIVE.lst", autoRunLine("EVENT", "TIME") + autoRunLine("FIELD", "Name"));
    EventResults* event = raceEvents().first();
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(scheduledListings().toggleIncrementalOnline("LIVE.lst", 17));
    scheduledListings().setEvent(*event);
    for (int bib = 1; bib <= 70; ++bib) {
        // Gives each entrant a time of its own, from 100100 for number 1 to 107000 for number 70.
        ASSERT_EQ(event->setTime(100000 + 100 * bib), kResultsOk);
        ASSERT_EQ(event->setFin(bib), kResultsOk);
    }
    r.nextCheck();
    const std::vector<Json::Value> posts = requestsTo(standIn, kCustomResultsPath);
    // The page size does not split the upload: all 70 go in a single post.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(postedNames(posts[0]).size(), 70u) << "every finisher counted as handled is in the post";
    EXPECT_EQ(scheduledListings().entries().front().handledCount, 70);
}

TEST(AutoRuns, ATimedRunFiresOnTheClockAndTheStandInGetsExactlyItsRows) {
    AutoRunRace r;
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer(
        "POST", "/rest/login/", autoRunJson(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})")));
    script.append(qvtest::standInAnswer(
        "GET", "/rest/race/4321/results/get-result-sets/",
        autoRunJson(R"({"individual_results_sets":[{"individual_result_set_id":33,"individual_result_set_name":"Overall"}]})")));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/full-results/", autoRunJson("{}")));
    for (const char* method : {"GET", "POST"})
        script.append(qvtest::standInAnswer(method, "/rest/race/4321/results/custom-fields/",
                                            autoRunJson(R"({"custom_fields":[]})")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    r.signIn(standIn, OnlineService::RunSignUp);

    // SELECT with "<" and 3 limits the rows by Bib, and the RESULTS CATEGORY names the scripted
    // result set "Overall" as well as the file Overall.GRU read below.
    r.race.write("RES.lst", autoRunLine("EXPORT") + autoRunLine("RUNSIGNUP EVENT", "10K") +
                                autoRunLine("RESULTS CATEGORY", "Overall") + autoRunLine("RESULTS TO", "RunSignUp") +
                                autoRunLine("SELECT", "Bib") + autoRunLine("<", "3"));
    ScheduledListings& s = scheduledListings();
    ASSERT_TRUE(s.toggleTimedRun("RES.lst"));
    s.setInterval(60);
    const std::string posts = "/rest/race/4321/results/full-results/";
    r.nextCheck();
    // nextCheck waits only for the scheduled runs; the results upload that a run starts has its
    // own wait. Without it the requests could be counted before the post arrives.
    ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));
    EXPECT_TRUE(requestsTo(standIn, posts).empty()) << "due at 10060";
    r.now = 10060;
    r.nextCheck();
    ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));
    // The clock still stands at 10060, so this check must not fire the run again. That is what the
    // single post below proves.
    r.nextCheck();
    ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));
    const std::vector<Json::Value> sent = requestsTo(standIn, posts);
    ASSERT_EQ(sent.size(), 1u) << "next due at 10120; "
                               << (ui::HeadlessUi::instance().boxes().empty() ? ""
                                                                             : ui::HeadlessUi::instance().boxes()[0].text);
    std::string file = r.race.file("Overall.GRU");
    // The posted text has no carriage returns, so they are taken out of the file before the two
    // are compared. The check for an empty file keeps two empty texts from passing as equal.
    std::erase(file, '\r');
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(sent[0]["form"]["request"][0].asString(), file) << "the rows as the listing wrote them";
}

}  // namespace
