// Pellmark's team download against the stand-in HTTPS service: 600 teams in pages of 250 with
// the Bearer token, the members grouped with the leader first, the field map sized over every
// member, one record per team appended to the open race's own data file with its search key,
// and the failures that end a run with their message and nothing written.

#include "core/race_state.h"
#include "core/ui_host.h"
#include "online/frontend/pellmark_team_fetch.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/clients/service_keys.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "racedb/record_store.h"
#include "pellmark_team_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// A client, normally signed in to a scripted HTTPS service first, is handed to a TeamFetchManager,
// and the run's return code, message boxes, questions and data file are compared with what the
// scripted teams should give. The fixture holds the open race, the answers to the mapping
// questions and the logs of what was asked and confirmed; fetch() wires these into the run's
// hooks. Sign-in has to come before fetch(), which takes the session key when it builds the
// manager. Race files and logs last for a whole test, so a second fetch() adds to what the first
// one left.
class PellmarkTeamDownload : public ::testing::Test {
protected:
    // The race has to be open before the loop, because the loop walks that race's form. The date
    // flag goes on the data field of DOB only, and the f->name test keeps a null name out of
    // std::string.
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
        for (FieldDef* f = raceDatabase().mainForm(); f; f = f->next)
            if (isDataField(f) && f->name && std::string(f->name) == "DOB") f->isDate = 1;
    }
    // The service keys and the recorded boxes live outside the fixture, so without this they would
    // carry over into the next test.
    void TearDown() override {
        qvtest::clearServiceKeys();
        ui::HeadlessUi::instance().reset();
    }
    std::shared_ptr<ServiceClient> signedIn(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/api/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(OnlineService::Pellmark, settings);
        // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and
        // cannot be used in a function that returns a client. A failed sign-in is reported and the
        // test carries on.
        EXPECT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        // Drops whatever the sign-in showed, so that boxes() holds only what the run itself
        // raised.
        ui::HeadlessUi::instance().reset();
        return client;
    }
    // Runs a fetch; the mapping question answers from `fields` (name to field label, "" to
    // ignore; a missing name cancels when cancelAt matches it, else is ignored).
    int fetch(const std::shared_ptr<ServiceClient>& client, bool confirm = true, const std::string& cancelAt = "") {
        PellmarkRunHooks hooks;
        hooks.confirm = [this, confirm](const std::string& text) {
            confirmed_.push_back(text);
            return confirm;
        };
        hooks.line = [this](PellmarkRunHooks::Line, const std::string& text) { lines_.push_back(text); };
        hooks.ask = [this, cancelAt](const std::string& name) {
            asked_.push_back(name);
            // Compared before the table is searched, so a name that has an answer in fields_ can
            // still be made to cancel.
            if (name == cancelAt) return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
            const auto it = fields_.find(name);
            if (it == fields_.end()) return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr};
            // The lookup finds the label; the field that receives the data is the one after it.
            // The result is used unchecked, so a label added to fields_ needs a matching one in
            // teamFormText().
            return ImportFieldChoice{ImportFieldChoice::Kind::Field,
                                     findFieldInList(raceDatabase().mainForm(), it->second)->next};
        };
        hooks.form = raceDatabase().mainForm();
        hooks.dateFormat = 4;
        // The run gets the address of the flag, which is a fixture member and so outlives the
        // manager. A test sets it before calling fetch().
        hooks.cancelled = &cancelled_;
        TeamFetchManager manager("41", "Lake Relay", "2.5", client->session().key,
                                 std::make_unique<PellmarkDownloader>(client, std::move(hooks)));
        return manager.RunMain();
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) out.push_back(b.text);
        return out;
    }

    qvtest::SessionRace race_{qvtest::teamRaceOptions()};
    // Participant numbers are positions after the leader has been moved to the front, not the
    // order in which the service lists the members. With member 2 leading, participant-1 is Runner
    // 1-2 and participant-2 is Runner 1-1.
    std::map<std::string, std::string> fields_ = {
        {"teamName", "TeamName"},        {"teamId", "TeamId"},   {"teamLeader", "Leader"},
        {"teamCategoryTypeName", "Category"}, {"participant-1.name", "Member1"},
        {"participant-2.name", "Member2"}, {"participant-3.name", "Member3"},
        {"participant-3.swag-1.swagId", "Swag3"}, {"participant-1.dob", "DOB"}};
    std::vector<std::string> asked_, confirmed_, lines_;
    std::atomic<bool> cancelled_{false};
};

TEST_F(PellmarkTeamDownload, SixHundredTeamsBecomeRecordsOfTheOpenRacesDataFile) {
    // Teams say they have 2 members but have 3; only the last member bought swag; member 2
    // leads. Without the maxima over every member, member 3 and its swag would be lost.
    Json::Value teams;
    teams["teams"] = 600;
    teams["members"] = 3;
    teams["member_count"] = 2;
    teams["leader"] = 2;
    qvtest::ServiceStandIn standIn(qvtest::teamAnswers(teams));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    // Race state holds 15 here while the agent is expected to report 8 after the run, so the two
    // numbers are not interchangeable.
    raceState().registrationPlatform = 15;
    ASSERT_EQ(RacePersistentAgent::CreateInstance(kRacePlatformStoreFile), 0);
    // Destroys the agent on every way out of the test, including the early return of a failed
    // ASSERT. It is declared only after CreateInstance() has succeeded.
    struct AgentGone {
        ~AgentGone() { RacePersistentAgent::DestroyInstance(); }
    } agentGone;

    ASSERT_EQ(fetch(client), 0) << (boxes().empty() ? "" : boxes().back());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(confirmed_.empty());
    // Pellmark's number in the platform table (15 there would name ZapEvent).
    EXPECT_EQ(RacePersistentAgent::GetInstance()->GetRegistrationPlatform(), 8);
    EXPECT_TRUE(std::filesystem::exists(race_ / kRacePlatformStoreFile));

    std::vector<std::string> teamPages;
    for (const Json::Value& r : standIn.requests()) {
        const std::string path = r["path"].asString();
        // The sign-in is what yields the token, so it is left out of the Bearer check.
        if (path == "/api/oauth/authorize") continue;
        EXPECT_EQ(qvtest::requestHeader(r, "Authorization"), std::string("Bearer ") + qvtest::kTeamToken) << path;
        EXPECT_EQ(qvtest::requestHeader(r, "Content-Type"), "application/x-www-form-urlencoded");
        // rfind() with position 0 can match only at the start, which makes this a prefix test that
        // leaves the version open.
        EXPECT_EQ(qvtest::requestHeader(r, "User-Agent").rfind("Quoravel/", 0), 0u);
        if (path == "/api/v1/events/41/teams") teamPages.push_back(r["raw_query"].asString());
    }
    // The pages start at 0, 250 and 500. The third holds the last 100 teams, fewer than the limit,
    // and no fourth request follows. Comparing the raw query also fixes the order of the
    // parameters.
    EXPECT_EQ(teamPages, (std::vector<std::string>{"offset=0&limit=250", "offset=250&limit=250",
                                                   "offset=500&limit=250"}));

    // The records went to TEAMS.DTA through the record write: no Entries.DTA, keys searchable.
    EXPECT_FALSE(std::filesystem::exists(race_ / "Entries.DTA"));
    const auto records = qvtest::readTeamRecords(race_.path("DTA"));
    // Fatal, because front(), records[1] and records[599] below need the records to be there.
    ASSERT_EQ(records.size(), 600u);
    const qvtest::TeamRecord& first = records.front();
    EXPECT_EQ(first.name, "Team 1");
    EXPECT_EQ(first.id, "1");
    EXPECT_EQ(first.leader, "Runner 1-2");
    EXPECT_EQ(first.category, "");  // team 1 is of type 2, which has no category
    EXPECT_EQ(first.member1, "Runner 1-2");
    EXPECT_EQ(first.member2, "Runner 1-1");
    EXPECT_EQ(first.member3, "Runner 1-3");
    EXPECT_EQ(first.swag3, "3");
    EXPECT_EQ(first.dob, "");  // member 1 is the leader, who has no date of birth
    EXPECT_EQ(records[1].category, "Open");
    EXPECT_EQ(records[599].name, "Team 600");
    int count = 0, live = 0, found = -1, searchField = 0, keyLength = 0;
    ASSERT_EQ(recordStore().count(count, live), RecordStatus::Ok);
    // 600 teams plus the bandit record, which is record 0. readTeamRecords() skips that one, so
    // records[599] is record 600, the number the search below has to find.
    EXPECT_EQ(count, 601);
    ASSERT_EQ(recordStore().firstSearchField(searchField, keyLength), RecordStatus::Ok);
    ASSERT_EQ(recordStore().search(searchField, "Team 600", 0, false, found), RecordStatus::Ok);
    EXPECT_EQ(found, 600);

    // The answers are kept; a second run of the same shape asks nothing.
    const std::string mapping = race_.file("Pellmark_fields_mapping_teams.ini");
    EXPECT_NE(mapping.find("participant-3.swag-1.swagId=Swag3\r\n"), std::string::npos);
    // An ignored name is kept with nothing after the equals sign. That differs from a name missing
    // from the file, and it is why the second run does not ask about it again.
    EXPECT_NE(mapping.find("participant-3.bundleRegistration=\r\n"), std::string::npos);
    asked_.clear();
    ASSERT_EQ(fetch(client), 0);
    EXPECT_TRUE(asked_.empty());
    // A run appends and does not replace: 600 records from the first run and 600 from the second.
    EXPECT_EQ(qvtest::readTeamRecords(race_.path("DTA")).size(), 1200u);
}

TEST_F(PellmarkTeamDownload, AFailedOrDeclinedRunWritesNothing) {
    struct Case {
        const char* name;
        Json::Value teams;
        bool confirm;
        const char* cancelAt;
        bool cancelled;  // nobody waits for the run any more
        int code;
        const char* message;  // "" for no box
    };
    Json::Value refused, empty, teamless, plain;
    refused["teams"] = 3;
    refused["refuse_teams"]["error"] = 401;
    refused["refuse_teams"]["message"] = "Token revoked";
    empty["teams"] = 0;
    teamless["teams"] = 3;
    teamless["teamless"] = 1;
    plain["teams"] = 3;
    const std::string again = "\nPlease try again.\nIf the problem persists, please contact support@quoravel.example";
    // A declined confirmation and a cancelled wait share one code and show no box. Cancelling a
    // mapping question has its own code and does show one.
    const Case cases[] = {
        {"refused", refused, true, "", false, kPellmarkTeamsRefused,
         "Failed to download teams, the http request to download the teams information was rejected"},
        {"no teams", empty, true, "", false, kPellmarkNoTeams, "Failed to download teams, there are no teams to download"},
        {"teamless declined", teamless, false, "", false, kPellmarkDeclined, ""},
        {"wait cancelled", plain, true, "", true, kPellmarkDeclined, ""},
        {"mapping cancelled", plain, true, "participant-1.age", false, kPellmarkFieldMapEmpty,
         "Failed to download teams,Field map is empty."},
    };
    // One known line is put in the file first, so the comparison after each case would reveal a
    // rewrite. The cancelled mapping matters most here, as questions have been answered before
    // participant-1.age is reached.
    race_.write("Pellmark_fields_mapping_teams.ini", "teamName=TeamName\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        confirmed_.clear();
        cancelled_ = c.cancelled;
        // Each case gets its own service and client, but the race is shared, so a record written
        // by one case would also fail the cases after it.
        qvtest::ServiceStandIn standIn(qvtest::teamAnswers(c.teams));
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(standIn);
        EXPECT_EQ(fetch(client, c.confirm, c.cancelAt), c.code);
        // Tests the first character of the message: an empty message means that no box at all is
        // expected.
        EXPECT_EQ(boxes(), *c.message ? std::vector<std::string>{c.message + again} : std::vector<std::string>{});
        EXPECT_TRUE(qvtest::readTeamRecords(race_.path("DTA")).empty());
        EXPECT_EQ(race_.file("Pellmark_fields_mapping_teams.ini"), "teamName=TeamName\r\n");
        if (!c.confirm) {
            EXPECT_EQ(confirmed_, std::vector<std::string>{"Downloaded 1 participants that are not in a team.\n The "
                                                           "participants with no team will be discarded. \n Continue?"});
        }
    }
}

TEST_F(PellmarkTeamDownload, AnEmptyTokenAsksForALogin) {
    auto client = std::make_shared<ServiceClient>(OnlineService::Pellmark, ServiceSettings{});
    EXPECT_EQ(fetch(client), kPellmarkNoToken);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Failed to download teams, please re-login.\nPlease try again.\nIf "
                                                "the problem persists, please contact support@quoravel.example"});
}

}  // namespace

namespace {

TEST_F(PellmarkTeamDownload, AStatedMemberCountBeyondTheEventIsNotAsked) {
    Json::Value teams;
    teams["teams"] = 2;
    teams["members"] = 2;
    // The u suffix selects Json's unsigned constructor. The value fits 32 unsigned bits but
    // exceeds 2147483647, the largest signed 32-bit number.
    teams["member_count"] = 4000000000u;
    qvtest::ServiceStandIn standIn(qvtest::teamAnswers(teams));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    // Two teams of two members make four participants, so the questions must stop at
    // participant-4. Cancelling at participant-5.age ends a run that goes further with a nonzero
    // code, instead of letting it ask for billions of members.
    ASSERT_EQ(fetch(client, true, "participant-5.age"), 0);
    EXPECT_EQ(asked_.back(), "participant-4.promoCode.code");  // four participants in the event
    EXPECT_EQ(qvtest::readTeamRecords(race_.path("DTA")).size(), 2u);
}

}  // namespace
