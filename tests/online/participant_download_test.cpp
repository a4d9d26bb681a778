// The RunSignUp-family registration download against the stand-in HTTPS service: the exact
// page requests, paging, whole-key matching, records read back from the data file, the
// incremental run with its stamp and removed registrations, and each way a run stops.

#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "core/json_files.h"
#include "online/downloads/field_mapping.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/downloads/participant_download.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kBase = 1700000000;

Json::Value loginAnswer() {
    Json::Value body;
    body["tmp_key"] = "dl-key";
    body["tmp_secret"] = "dl-s&cret";
    body["user"]["user"]["first_name"] = "T";
    return qvtest::standInAnswer("POST", "/rest/login/", body);
}

Json::Value pagesAnswer(int count, Json::Value extra = Json::Value(Json::objectValue)) {
    Json::Value answer = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    answer["participant_pages"] = extra;
    answer["participant_pages"]["count"] = count;
    answer["participant_pages"]["first_id"] = 0;
    answer["participant_pages"]["event_id"] = 11;
    answer["participant_pages"]["modified_base"] = kBase;
    return answer;
}

// Answers the mapping question as a person would: bib_num to Bib, everything else ignored
// (or cancelled: rest, or only cancelOn). Notes whether the mapping file existed when asked.
struct MappingAnswers {
    std::vector<std::string> asked;
    ImportFieldChoice::Kind rest = ImportFieldChoice::Kind::Ignore;
    std::string cancelOn;
    std::string mappingFile;
    std::vector<bool> mappingFileThere;
    ImportFieldChoice operator()(const std::string& name) {
        asked.push_back(name);
        if (!mappingFile.empty()) mappingFileThere.push_back(std::filesystem::exists(mappingFile));
        if (name == "bib_num") {
            FieldDef* label = findFieldInList(raceDatabase().mainForm(), "Bib");
            return {ImportFieldChoice::Kind::Field, label ? label->next : nullptr};
        }
        if (name == cancelOn) return {ImportFieldChoice::Kind::Cancel, nullptr};
        return {rest, nullptr};
    }
};

class ParticipantDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No registration ids of an earlier race.
        clearRaceProfile();
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        race_.write("RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
        ASSERT_TRUE(openRegKey());
        ASSERT_TRUE(writeRegString("RunSignUp login", "timer"));
        ASSERT_TRUE(writeRegString("RunSignUp password", "pw"));
        closeRegKey();
    }

    std::shared_ptr<ServiceClient> signedIn(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl();
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
        EXPECT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        return client;
    }

    static ParticipantDownload run(int pageSize, int stamp = 0) {
        ParticipantDownload r;
        r.raceId = "7";
        r.events = {{"5K", "11"}, {"10K", "12"}};
        r.eventIds = {"11"};
        r.pageSize = pageSize;
        r.stamp = stamp;
        return r;
    }

    DownloadOutcome download(ServiceClient& client, const ParticipantDownload& r, MappingAnswers& answers) {
        std::atomic<bool> cancelled{false};
        return downloadParticipants(client, r, raceDatabase().mainForm(), std::ref(answers), cancelled);
    }

    std::vector<qvtest::DownloadedEntrant> records() { return qvtest::readDownloadedRecords(race_.path("DTA")); }

    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) out.push_back(b.text);
        return out;
    }

    static std::vector<Json::Value> pageRequests(const qvtest::ServiceStandIn& standIn, const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString() == path) out.push_back(r);
        return out;
    }

    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_F(ParticipantDownloadTest, FullThenIncrementalDownloadWritesWholeKeyedRecords) {
    Json::Value changes;
    changes["5"]["last_name"] = "Changed";
    changes["5"]["last_modified"] = kBase + 100;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(12), pagesAnswer(12, [&] {
                                                                Json::Value e;
                                                                e["changes"] = changes;
                                                                return e;
                                                            }())}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;

    const DownloadOutcome full = download(*client, run(5), answers);
    EXPECT_EQ(full.end, DownloadOutcome::End::Done);
    EXPECT_EQ(full.written, 12);
    EXPECT_EQ(full.highestModified, kBase + 12);
    // Pages of 5, 5 and 2 in registration-id order, each after the last id of the one before:
    // the short page ends the run.
    const auto requests = pageRequests(standIn, "/rest/race/7/participants/");
    ASSERT_EQ(requests.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        const Json::Value& q = requests[static_cast<size_t>(page - 1)]["query"];
        EXPECT_FALSE(q.isMember("page"));
        EXPECT_EQ(q["sort"][0].asString(), "registration_id ASC");
        const std::string after = page == 1 ? "" : std::to_string((page - 1) * 5);
        EXPECT_EQ(q["after_registration_id"][0].asString(), after);
        EXPECT_EQ(q["results_per_page"][0].asString(), "5");
        EXPECT_EQ(q["race_id"][0].asString(), "7");
        EXPECT_EQ(q["event_id"][0].asString(), "11");
        EXPECT_EQ(q["modified_after_timestamp"][0].asString(), "1");
        EXPECT_EQ(q["tmp_key"][0].asString(), "dl-key");
        EXPECT_EQ(q["tmp_secret"][0].asString(), "dl-s&cret");
        EXPECT_EQ(q["exclude_registrations_via_super_event"][0].asString(), "T");
        EXPECT_EQ(q["format"][0].asString(), "json");
    }
    // Each new online name was asked once; the answers are kept in the race folder.
    EXPECT_EQ(std::count(answers.asked.begin(), answers.asked.end(), "bib_num"), 1);
    const std::string mapping = race_.file("RunSignUp_fields_mapping.ini");
    EXPECT_NE(mapping.find("bib_num=Bib"), std::string::npos) << mapping;
    EXPECT_NE(mapping.find("gender="), std::string::npos) << mapping;

    auto stored = records();
    ASSERT_EQ(stored.size(), 14u);
    // The bandit record stays blank; id 12 never took the record keyed 123.
    EXPECT_EQ(stored[0].registrationId, "");
    EXPECT_EQ(stored[1].registrationId, "123");
    EXPECT_EQ(stored[1].lastName, "Timer");
    for (int i = 1; i <= 12; ++i) {
        const auto& e = stored[static_cast<size_t>(i + 1)];
        SCOPED_TRACE(i);
        EXPECT_TRUE(e.live);
        EXPECT_EQ(e.registrationId, std::to_string(i));
        EXPECT_EQ(e.bib, std::to_string(i));
        EXPECT_EQ(e.firstName, "First" + std::to_string(i));
        EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
        EXPECT_EQ(e.eventName, "5K");
    }

    // Incremental: only what changed after the stamp comes, and it lands on its own record.
    answers.asked.clear();
    const DownloadOutcome more = download(*client, run(5, full.highestModified), answers);
    EXPECT_EQ(more.end, DownloadOutcome::End::Done);
    EXPECT_EQ(more.written, 1);
    EXPECT_EQ(more.highestModified, kBase + 100);
    EXPECT_TRUE(answers.asked.empty());
    const auto second = pageRequests(standIn, "/rest/race/7/participants/");
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[3]["query"]["modified_after_timestamp"][0].asString(), std::to_string(kBase + 13));
    stored = records();
    ASSERT_EQ(stored.size(), 14u);
    EXPECT_EQ(stored[6].registrationId, "5");
    EXPECT_EQ(stored[6].lastName, "Changed");
    EXPECT_EQ(stored[7].lastName, "Last6");
}

TEST_F(ParticipantDownloadTest, RemovedAndTransferredRegistrationsBeforeTheFirstPageEveryPageOfThem) {
    // RunSignUp's documented reply ("Get Removed Race Participants"): one event's block,
    // {"event": {"event_id", "participants": [...]}}, paged like the participants. A full
    // first page of others comes before the race's own.
    Json::Value full;
    full["event"]["event_id"] = 11;
    for (int i = 0; i < 500; ++i) {
        full["event"]["participants"][i]["registration_id"] = 5000 + i;
        full["event"]["participants"][i]["removed_reason"] = "removed";
    }
    Json::Value removed;
    removed["event"]["event_id"] = 11;
    removed["event"]["participants"][0]["registration_id"] = 3;
    removed["event"]["participants"][0]["removed_reason"] = "refunded";
    removed["event"]["participants"][1]["registration_id"] = 4;
    removed["event"]["participants"][1]["removed_reason"] = "transferred";
    removed["event"]["participants"][1]["new_registration_id"] = 44;
    removed["event"]["participants"][2]["registration_id"] = 999;
    removed["event"]["participants"][2]["removed_reason"] = "refunded";
    Json::Value newcomer;
    newcomer["changes"]["6"]["last_modified"] = kBase + 50;
    newcomer["changes"]["6"]["registration_id"] = 77;
    newcomer["changes"]["6"]["bib_num"] = 77;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers(
        {loginAnswer(), pagesAnswer(5), qvtest::standInAnswer("GET", "/rest/race/7/removed-participants/", full),
         qvtest::standInAnswer("GET", "/rest/race/7/removed-participants/", removed), pagesAnswer(6, newcomer)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    ASSERT_EQ(download(*client, run(10), answers).end, DownloadOutcome::End::Done);

    ParticipantDownload again = run(10, kBase + 5);
    again.removedPass = true;
    const DownloadOutcome outcome = download(*client, again, answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
    EXPECT_EQ(outcome.written, 1);
    const auto removedRequests = pageRequests(standIn, "/rest/race/7/removed-participants/");
    ASSERT_EQ(removedRequests.size(), 2u) << "a short page ends the removed participants";
    for (size_t i = 0; i < removedRequests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(removedRequests[i]["query"]["modified_after_timestamp"][0].asString(), std::to_string(kBase + 6));
        EXPECT_EQ(removedRequests[i]["query"]["event_id"][0].asString(), "11");
        EXPECT_EQ(removedRequests[i]["query"]["results_per_page"][0].asString(), "500");
        EXPECT_EQ(removedRequests[i]["query"]["sort"][0].asString(), "registration_id ASC");
    }
    EXPECT_FALSE(removedRequests[0]["query"].isMember("after_registration_id"));
    EXPECT_EQ(removedRequests[1]["query"]["after_registration_id"][0].asString(), "5499");
    const auto stored = records();
    // Records 2..6 held ids 1..5: id 3 withdrawn, its slot taken by the newcomer; id 4 now 44.
    ASSERT_EQ(stored.size(), 7u);
    EXPECT_TRUE(stored[4].live);
    EXPECT_EQ(stored[4].registrationId, "77");
    EXPECT_TRUE(stored[5].live);
    EXPECT_EQ(stored[5].registrationId, "44");
    EXPECT_EQ(stored[5].lastName, "Last4");
}

// A removed-participants request that fails fails the download: nothing of it is stored,
// no page is asked for, the box says so and the stamp (the caller's) does not move.
TEST_F(ParticipantDownloadTest, AFailedRemovedPassFailsTheDownload) {
    struct Case {
        const char* name;
        Json::Value answer;
        const char* failure;  // in the outcome's reason
        Json::Value signInAgain = Json::Value();  // the answer to the sign-in after an expired session
    };
    const std::string path = "/rest/race/7/removed-participants/";
    Json::Value refusedLogin;
    refusedLogin["error"]["error_code"] = 1;
    refusedLogin["error"]["error_msg"] = "Invalid password";
    Json::Value locked;
    locked["error"]["error_msg"] = "Account locked";
    Json::Value error;
    error["error"]["error_code"] = 101;
    error["error"]["error_msg"] = "Race not found";
    Json::Value expired;
    expired["error"]["error_code"] = 6;
    expired["error"]["error_msg"] = "session expired";
    Json::Value html = qvtest::standInAnswer("GET", path, Json::Value());
    html["body"] = "<html>maintenance</html>";
    Json::Value cut = qvtest::standInAnswer("GET", path, Json::Value());
    cut["body"] = R"({"event":{"event_id":11,"participants":[{"registration_id":3)";
    const Case cases[] = {
        {"HTTP 500", qvtest::standInAnswer("GET", path, error, 500), "answered HTTP 500"},
        {"not JSON", html, "was not its list"},
        {"cut short", cut, "was not its list"},
        {"an error object", qvtest::standInAnswer("GET", path, error), "Race not found"},
        {"expired, and the sign-in refused", qvtest::standInAnswer("GET", path, expired),
         "RunSignUp refused the sign-in: it answered \"Invalid password\""},
        {"expired, and the sign-in refused with an HTTP error", qvtest::standInAnswer("GET", path, expired),
         "RunSignUp refused the sign-in: it answered HTTP 401 (Account locked)",
         qvtest::standInAnswer("POST", "/rest/login/", locked, 401)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        const Json::Value signInAgain =
            c.signInAgain.isNull() ? qvtest::standInAnswer("POST", "/rest/login/", refusedLogin) : c.signInAgain;
        qvtest::ServiceStandIn standIn(
            qvtest::downloadAnswers({loginAnswer(), signInAgain, c.answer, pagesAnswer(6)}));
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(standIn);
        MappingAnswers answers;
        ParticipantDownload again = run(10, kBase + 5);
        again.removedPass = true;
        const DownloadOutcome outcome = download(*client, again, answers);
        EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
        EXPECT_NE(outcome.failure.find(c.failure), std::string::npos) << outcome.failure;
        EXPECT_EQ(outcome.written, 0);
        EXPECT_TRUE(pageRequests(standIn, "/rest/race/7/participants/").empty());
        EXPECT_EQ(records().size(), 2u);
        bool told = false;
        for (const std::string& box : boxes()) told |= box.find("removed registrations could not be read") != std::string::npos;
        EXPECT_TRUE(told) << ::testing::PrintToString(boxes());
    }
}

// A page answered 429 is asked again after the wait its Retry-After names, in seconds or as an
// HTTP date; a wait longer than the bound fails the download at once, with the reason.
TEST_F(ParticipantDownloadTest, ABusyServiceIsAskedAgainAfterTheWaitItNames) {
    Json::Value busy = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value(), 429);
    busy["body"] = "Too Many Requests";
    busy["headers"]["Retry-After"] = "1";
    Json::Value busyUntil = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value(), 429);
    busyUntil["body"] = "Too Many Requests";
    busyUntil["retry_after_in_s"] = 2;
    Json::Value tooLong = busy;
    tooLong["headers"]["Retry-After"] = "3600";
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({loginAnswer(), busy, pagesAnswer(3), busyUntil, pagesAnswer(3), tooLong}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    for (const char* form : {"in seconds", "as an HTTP date"}) {
        SCOPED_TRACE(form);
        const auto started = std::chrono::steady_clock::now();
        const DownloadOutcome waited = download(*client, run(5), answers);
        EXPECT_EQ(waited.end, DownloadOutcome::End::Done) << waited.failure;
        EXPECT_EQ(waited.written, 3);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
    EXPECT_EQ(pageRequests(standIn, "/rest/race/7/participants/").size(), 4u);

    // The third answer on repeats: 429 with an hour to wait.
    const auto before = std::chrono::steady_clock::now();
    const DownloadOutcome refused = download(*client, run(5), answers);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "waited an hour's Retry-After";
    EXPECT_EQ(refused.end, DownloadOutcome::End::Failed);
    EXPECT_NE(refused.failure.find("HTTP 429"), std::string::npos) << refused.failure;
}

// A reply larger than any the service sends is not read: the download fails and says so.
TEST_F(ParticipantDownloadTest, AReplyPastTheLimitIsNotRead) {
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(200)}));
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl();
    settings.caFile = standIn.caFile();
    settings.maxReplyBytes = 8 << 10;
    ServiceClient client(OnlineService::RunSignUp, settings);
    ASSERT_EQ(client.signIn("timer", "pw", true), OnlineStatus::Ok);
    MappingAnswers answers;
    const DownloadOutcome outcome = download(client, run(100), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
    EXPECT_NE(outcome.failure.find("larger than any it sends"), std::string::npos) << outcome.failure;
    EXPECT_EQ(records().size(), 2u);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front(), "The reply of RunSignUp was larger than 8 KB, more than the service sends.\nIt was not read.");
}

// A download records the platform its entrants came from: race.ini's
// "selected_registration_system_name" and the race statistics name it afterwards.
TEST_F(ParticipantDownloadTest, ADownloadKeepsItsPlatformForTheRaceProfile) {
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(2)}));
    ASSERT_TRUE(standIn.started());
    ASSERT_EQ(RacePersistentAgent::CreateInstance(kRacePlatformStoreFile), 0);
    struct AgentGone {
        ~AgentGone() { RacePersistentAgent::DestroyInstance(); }
    } agentGone;
    auto client = signedIn(standIn);
    MappingAnswers answers;
    ASSERT_EQ(download(*client, run(10), answers).end, DownloadOutcome::End::Done);
    EXPECT_EQ(RacePersistentAgent::GetInstance()->GetRegistrationPlatform(), 10);
    ASSERT_TRUE(saveRaceProfile());
    const Json::Value profile = readJson((race_ / "race.ini").string());
    EXPECT_EQ(profile["selected_registration_system_name"].asString(), "RunSignUp");
}

TEST_F(ParticipantDownloadTest, PagingCountsParticipantsNotRecordsWritten) {
    Json::Value skips;
    skips["skip_user"][0] = 2;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(10, skips)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    const DownloadOutcome outcome = download(*client, run(5), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
    EXPECT_EQ(outcome.written, 9);
    // A full page with a skipped participant still asks for the next; the empty third ends.
    EXPECT_EQ(pageRequests(standIn, "/rest/race/7/participants/").size(), 3u);
    EXPECT_EQ(records().size(), 11u);
}

TEST_F(ParticipantDownloadTest, ExpiredSessionSignsInAgainAndRepeatsThePage) {
    Json::Value expired;
    expired["error"]["error_code"] = 6;
    expired["error"]["error_msg"] = "session expired";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers(
        {loginAnswer(), qvtest::standInAnswer("GET", "/rest/race/7/participants/", expired), pagesAnswer(3)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    const DownloadOutcome outcome = download(*client, run(5), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
    EXPECT_EQ(outcome.written, 3);
    const auto pages = pageRequests(standIn, "/rest/race/7/participants/");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[1]["query"].isMember("after_registration_id")) << "the same first page again";
    EXPECT_EQ(pageRequests(standIn, "/rest/login/").size(), 2u);
}

// The expired sessions are counted within a run and start again after a page read: many
// downloads, each meeting one expired session, all sign in again and complete.
TEST_F(ParticipantDownloadTest, EachExpiredSessionSignsInAgainHoweverManyCameBefore) {
    Json::Value expired;
    expired["error"]["error_code"] = 6;
    expired["error"]["error_msg"] = "session expired";
    const Json::Value expiredPage = qvtest::standInAnswer("GET", "/rest/race/7/participants/", expired);
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers(
        {loginAnswer(), expiredPage, pagesAnswer(2), expiredPage, pagesAnswer(2), expiredPage, pagesAnswer(2),
         expiredPage, pagesAnswer(2), expiredPage, pagesAnswer(2)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        const DownloadOutcome outcome = download(*client, run(5), answers);
        EXPECT_EQ(outcome.end, DownloadOutcome::End::Done) << outcome.failure;
    }
    EXPECT_EQ(pageRequests(standIn, "/rest/login/").size(), 6u);
    for (const std::string& box : boxes()) EXPECT_EQ(box.find("Unable to authenticate"), std::string::npos);
}

// The session expires before every page of one run: each is signed in again and asked again,
// the count of expired sessions starting anew after each page read, and the run completes.
TEST_F(ParticipantDownloadTest, ASessionExpiringBeforeEveryPageOfOneRunNeverEndsIt) {
    Json::Value expired;
    expired["error"]["error_code"] = 6;
    expired["error"]["error_msg"] = "session expired";
    const Json::Value expiredPage = qvtest::standInAnswer("GET", "/rest/race/7/participants/", expired);
    Json::Value script = qvtest::downloadAnswers({loginAnswer()});
    for (int page = 1; page <= 5; ++page) {
        script.append(expiredPage);
        script.append(pagesAnswer(10));
    }
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    const DownloadOutcome outcome = download(*client, run(2), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done) << outcome.failure;
    EXPECT_EQ(outcome.written, 10);
    EXPECT_EQ(pageRequests(standIn, "/rest/login/").size(), 6u);
    for (const std::string& box : boxes()) EXPECT_EQ(box.find("Unable to authenticate"), std::string::npos);
}

// The list changes between two pages: a registration leaves it (a refund, a transfer),
// another one already read changes and a new one comes. None still on the list is skipped;
// the stamp stays before the change made while the run read, so the next run brings it.
TEST_F(ParticipantDownloadTest, RegistrationsLeavingOrChangingBetweenPagesAreNeverSkipped) {
    Json::Value live;
    live["leave"]["after_pages"] = 1;
    live["leave"]["ids"][0] = 3;
    live["change"]["after_pages"] = 1;
    live["change"]["changes"]["2"]["last_name"] = "Renamed";
    live["change"]["changes"]["2"]["last_modified"] = "now";
    live["change"]["arrive"] = 1;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(12, live)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    const DownloadOutcome full = download(*client, run(5), answers);
    ASSERT_EQ(full.end, DownloadOutcome::End::Done) << full.failure;
    std::vector<std::string> ids;
    for (const auto& e : records())
        if (e.live && !e.registrationId.empty() && e.registrationId != "123") ids.push_back(e.registrationId);
    // 1 to 13 but 3, which left after the first page: 6 did not slide into a page already read.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}))
        << "3 was read on the first page, before it left";
    EXPECT_LT(full.highestModified, static_cast<int>(std::time(nullptr)) - kStampMargin + 1)
        << "the stamp passed the change made while the run read its pages";

    const DownloadOutcome next = download(*client, run(5, full.highestModified), answers);
    ASSERT_EQ(next.end, DownloadOutcome::End::Done) << next.failure;
    const auto stored = records();
    bool renamed = false;
    for (const auto& e : stored) renamed |= e.registrationId == "2" && e.lastName == "Renamed";
    EXPECT_TRUE(renamed) << "participant 2's change, made after its page was read, was never downloaded";
}

TEST_F(ParticipantDownloadTest, AFailedPageStopsTheRunWithNothingWritten) {
    struct Case {
        const char* name;
        Json::Value answer;
        const char* box;
    };
    Json::Value refusal;
    refusal["error"]["error_code"] = 401;
    refusal["error"]["error_msg"] = "no";
    Json::Value garbage = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    garbage["body"] = "<html>oops";
    Json::Value broken = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    broken["garbage"] = "NOT HTTP\r\n\r\n";
    Json::Value serverError = qvtest::standInAnswer("GET", "/rest/race/7/participants/", refusal, 500);
    Json::Value noEvent = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    noEvent["body"][0]["participants"] = Json::Value(Json::arrayValue);
    // A failed request or page says what failed, and that the download did not end whole.
    const std::string notWhole = ".\nThe download did not end whole: some registrations may be missing.\nIt can be "
                                 "run again.";
    const std::string notJson = "Problem in download: RunSignUp's page of participants was not JSON" + notWhole;
    const std::string status500 = "Problem in download: RunSignUp answered HTTP 500" + notWhole;
    const std::string refusedWords = "Problem in download: RunSignUp answered: no" + notWhole;
    const std::string noEventWords = "Problem in download: RunSignUp's page of participants had no event" + notWhole;
    const Case cases[] = {
        {"not JSON", garbage, notJson.c_str()},
        {"no HTTP reply", broken, "Problem in download: no reply from RunSignUp ("},
        {"refused", serverError, status500.c_str()},
        {"service error", qvtest::standInAnswer("GET", "/rest/race/7/participants/", refusal),
         refusedWords.c_str()},
        {"block without event", noEvent, noEventWords.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), c.answer}));
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(standIn);
        MappingAnswers answers;
        const DownloadOutcome outcome = download(*client, run(5), answers);
        EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_EQ(outcome.highestModified, 0);
        ASSERT_EQ(boxes().size(), 1u);
        if (std::string(c.name) == "no HTTP reply") {
            EXPECT_EQ(boxes().front().rfind(c.box, 0), 0u) << boxes().front();
            EXPECT_NE(boxes().front().find(notWhole), std::string::npos) << boxes().front();
        } else {
            EXPECT_EQ(boxes().front(), c.box);
        }
        EXPECT_EQ(records().size(), 2u);
    }
}

// The service is gone once the run signed in: the box names the network error. An error's
// text that holds an address shows only its host: never the key or token of its path or query.
TEST_F(ParticipantDownloadTest, AFailedRequestNamesTheErrorButNoSecret) {
    std::shared_ptr<ServiceClient> client;
    {
        qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer()}));
        ASSERT_TRUE(standIn.started());
        client = signedIn(standIn);
    }
    MappingAnswers answers;
    const DownloadOutcome outcome = download(*client, run(5), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front().rfind("Problem in download: no reply from RunSignUp (", 0), 0u) << boxes().front();
    EXPECT_NE(boxes().front().find("did not end whole"), std::string::npos) << boxes().front();
    EXPECT_EQ(boxes().front().find("dl-key"), std::string::npos) << boxes().front();

    struct ErrorText {
        const char* error;
        const char* shown;
    };
    const ErrorText texts[] = {
        {"Failed to connect to 127.0.0.1 port 9: Connection refused",
         "no reply from RunSignUp (Failed to connect to 127.0.0.1 port 9: Connection refused)"},
        {"Could not read https://timer:pw@runsignup.example/Rest/race/7/participants/?tmp_key=K9&tmp_secret=S9 "
         "(timed out)",
         "no reply from RunSignUp (Could not read https://runsignup.example (timed out))"},
        {"URL \"http://api.example/v1/events/token/T9/x#k\" rejected",
         "no reply from RunSignUp (URL \"http://api.example\" rejected)"},
    };
    for (const ErrorText& t : texts) {
        platform::HttpReply reply;
        reply.error = t.error;
        EXPECT_EQ(requestFailureText(OnlineService::RunSignUp, OnlineStatus::NetworkFailed, reply), t.shown);
    }
}

TEST_F(ParticipantDownloadTest, AFailedWriteStopsAndReportsWhatWasWritten) {
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(3)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    // The data file goes read-only under the open race: every write fails.
    const int handle = dbState().dataFileHandle;
    const int saved = dup(handle);
    const int readOnly = ::open(race_.path("DTA").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    ASSERT_GE(dup2(readOnly, handle), 0);
    const DownloadOutcome outcome = download(*client, run(5), answers);
    dup2(saved, handle);
    close(saved);
    close(readOnly);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"Problem writing the downloaded registrations.\nRegistrations downloaded: 0"});
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(ParticipantDownloadTest, CancelInTheMappingQuestionOrTheWaitStopsTheRun) {
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(3)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    answers.rest = ImportFieldChoice::Kind::Cancel;
    EXPECT_EQ(download(*client, run(5), answers).end, DownloadOutcome::End::Cancelled);
    EXPECT_EQ(records().size(), 2u);
    std::atomic<bool> cancelled{true};
    MappingAnswers later;
    EXPECT_EQ(downloadParticipants(*client, run(5), raceDatabase().mainForm(), std::ref(later), cancelled).end,
              DownloadOutcome::End::Cancelled);
}

// The records of a page go to the race together at its end: a page cancelled in its mapping
// question leaves none of its records, and the mapping file is written once, when the run
// ends, with the decisions of the pages that finished.
TEST_F(ParticipantDownloadTest, APageCancelledHalfwayLeavesTheRaceAsItWas) {
    Json::Value shirt;
    shirt["changes"]["5"]["shirt_size"] = "L";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({loginAnswer(), pagesAnswer(9, shirt)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    answers.cancelOn = "shirt_size";
    answers.mappingFile = (race_ / "RunSignUp_fields_mapping.ini").string();
    const DownloadOutcome outcome = download(*client, run(3), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Cancelled);
    EXPECT_EQ(outcome.written, 3);
    // Page 1 (participants 1 to 3) stored; page 2 stopped at participant 5: 4 is not stored.
    const auto stored = records();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[4].registrationId, "3");
    ASSERT_FALSE(answers.asked.empty());
    EXPECT_EQ(answers.asked.back(), "shirt_size");
    // No mapping file while the run went on (page 1 asked its questions and finished).
    EXPECT_EQ(std::count(answers.mappingFileThere.begin(), answers.mappingFileThere.end(), true), 0);
    const std::string mapping = race_.file("RunSignUp_fields_mapping.ini");
    EXPECT_NE(mapping.find("bib_num=Bib"), std::string::npos) << mapping;
    EXPECT_EQ(mapping.find("shirt_size"), std::string::npos) << mapping;
}

// Within one page a participant that comes twice, and a new one whose bib a stored record
// holds, land where writing them one by one puts them.
TEST_F(ParticipantDownloadTest, ParticipantsOfOnePageSeeTheRecordsItWroteBefore) {
    Json::Value page(Json::arrayValue);
    Json::Value& block = page[0];
    block["event"]["event_id"] = 11;
    auto participant = [](int id, int bib, const char* first, const char* last) {
        Json::Value p;
        p["registration_id"] = id;
        p["bib_num"] = bib;
        p["last_modified"] = kBase + id;
        if (first) p["user"]["first_name"] = first;
        p["user"]["last_name"] = last;
        return p;
    };
    block["participants"].append(participant(1, 1, "Ann", "First"));
    block["participants"].append(participant(2, 900, "Bob", "Takes900"));
    block["participants"].append(participant(1, 1, nullptr, "Again"));
    block["participants"].append(participant(4, 4, "Dee", "Fourth"));
    block["participants"].append(participant(4, 5, "Dee", "Moved"));
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers(
        {loginAnswer(), qvtest::standInAnswer("GET", "/rest/race/7/participants/", page)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    MappingAnswers answers;
    const DownloadOutcome outcome = download(*client, run(10), answers);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
    // Each registration counts once, however often it came.
    EXPECT_EQ(outcome.written, 3);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 4u);
    // Record 1 (bib 900) was taken by the new participant of that bib.
    EXPECT_EQ(stored[1].bib, "900");
    EXPECT_EQ(stored[1].registrationId, "2");
    EXPECT_EQ(stored[1].lastName, "Takes900");
    // Participant 1's second coming kept the first name of the first.
    EXPECT_EQ(stored[2].registrationId, "1");
    EXPECT_EQ(stored[2].firstName, "Ann");
    EXPECT_EQ(stored[2].lastName, "Again");
    EXPECT_EQ(stored[3].registrationId, "4");
    EXPECT_EQ(stored[3].bib, "5");
    EXPECT_EQ(stored[3].lastName, "Moved");
    for (const auto& e : stored) EXPECT_TRUE(e.live || e.registrationId.empty());
}

TEST(ParticipantPage, ReadsBlocksAndCountsParticipants) {
    const ParticipantPage page =
        readParticipantPage(R"([{"event":{"event_id":11},"participants":[{"a":1},{"b":2}]},{"event":{"event_id":12}},)"
                            R"({"event":{"event_id":13},"participants":[{}]}])");
    ASSERT_EQ(page.kind, ParticipantPage::Kind::Blocks);
    // A block without participants ends the page's blocks.
    ASSERT_EQ(page.blocks.size(), 2u);
    EXPECT_EQ(page.blocks[0].eventId, "11");
    EXPECT_EQ(page.participants, 2);
    EXPECT_EQ(readParticipantPage("[]").kind, ParticipantPage::Kind::Empty);
    EXPECT_EQ(readParticipantPage(R"({"error":{"error_code":"6"}})").errorCode, 0);
    EXPECT_EQ(readParticipantPage(R"({"error":{"error_code":6}})").errorCode, 6);
}

// Where the page after a full one starts: the least of the event blocks' last ids; a full page
// out of registration order, or without ids, cannot be paged on.
TEST(ParticipantPage, TheNextPageStartsAfterTheLeastLastIdOfTheBlocks) {
    struct Case {
        const char* name;
        const char* reply;
        long long after;
        std::optional<long long> next;
    };
    const Case cases[] = {
        {"one block", R"({"event":{"event_id":11},"participants":[{"registration_id":4},{"registration_id":9}]})", 3, 9},
        {"several blocks",
         R"([{"event":{"event_id":11},"participants":[{"registration_id":4},{"registration_id":20}]},)"
         R"({"event":{"event_id":12},"participants":[{"registration_id":7},{"registration_id":8}]}])",
         0, 8},
        {"out of order", R"({"event":{"event_id":11},"participants":[{"registration_id":9},{"registration_id":4}]})", 0,
         std::nullopt},
        {"before the start", R"({"event":{"event_id":11},"participants":[{"registration_id":2},{"registration_id":4}]})",
         3, std::nullopt},
        {"no ids", R"({"event":{"event_id":11},"participants":[{"a":1},{"b":2}]})", 0, std::nullopt},
        {"short page: the last", R"({"event":{"event_id":11},"participants":[{"registration_id":1}]})", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextRegistrationId(readParticipantPage(c.reply), c.after, 2), c.next);
    }
}

}  // namespace

namespace {

// The bandit record 0 never takes an entrant: not when it is deleted, not in an empty file.
TEST(ParticipantDownloadSlots, RecordZeroStaysTheBandits) {
    struct Case {
        const char* name;
        std::string data;
        size_t records;  // after two entrants
        size_t firstEntrant;
        bool banditLive;  // as the opened race left it
    };
    std::string deletedBandit = qvtest::downloadRecord("", "", "", "");
    deletedBandit[0] = '\\';
    const Case cases[] = {
        {"deleted bandit record", deletedBandit + qvtest::downloadRecord("900", "123", "Old", "Timer"), 4, 2, false},
        {"empty data file", "", 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No registration ids of an earlier race.
        clearRaceProfile();
        ui::HeadlessUi::instance().reset();
        qvtest::SessionRace race(qvtest::downloadRaceOptions().withData(c.data));
        ASSERT_TRUE(race.open());
        race.write("RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
        race.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
        Json::Value login;
        login["tmp_key"] = "k";
        login["tmp_secret"] = "s";
        login["user"]["user"]["first_name"] = "T";
        Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
        pages["participant_pages"]["count"] = 2;
        pages["participant_pages"]["first_id"] = 0;
        qvtest::ServiceStandIn standIn(
            qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", login), pages}));
        ASSERT_TRUE(standIn.started());
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl();
        settings.caFile = standIn.caFile();
        ServiceClient client(OnlineService::RunSignUp, settings);
        ASSERT_EQ(client.signIn("timer", "pw", true), OnlineStatus::Ok);
        ParticipantDownload run;
        run.raceId = "7";
        run.eventIds = {"11"};
        std::atomic<bool> cancelled{false};
        const DownloadOutcome outcome = downloadParticipants(
            client, run, raceDatabase().mainForm(),
            [](const std::string&) {
                return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
            },
            cancelled);
        EXPECT_EQ(outcome.written, 2);
        const auto stored = qvtest::readDownloadedRecords(race.path("DTA"));
        ASSERT_EQ(stored.size(), c.records);
        EXPECT_EQ(stored[0].live, c.banditLive);
        EXPECT_EQ(stored[0].registrationId, "");
        EXPECT_EQ(stored[c.firstEntrant].registrationId, "1");
        EXPECT_EQ(stored[c.firstEntrant + 1].registrationId, "2");
    }
}

}  // namespace
