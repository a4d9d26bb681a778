// Desks that store device reads on the server, one of them hostile: a read's id belongs to the
// desk (its log-on) and the event it came from, so ids another desk sends first neither claim
// nor answer a desk's reads, and the journal that holds the ids goes to the administrator only;
// the ids a journal left are known again when the race opens; and a read the race can never
// hold (a runner it does not have, a negative time) is declined with its reason, from any desk
// and from the server's own devices; a desk is its log-on in any case, or one desk without a
// name on a server without a logons table.

#include "core/event_log.h"
#include "core/protocol/results_replies.h"
#include "core/protocol/role_record.h"
#include "core/protocol/wire_ints.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/log_records.h"
#include "support/loopback_socket.h"
#include "support/scoped_install.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_race_parts.h"
#include "timing/journal_block.h"
#include "timing/sent_reads.h"
#include "timing/stored_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::RoleRecord;
using protocol::StoredReadReply;
using qvtest::RawClient;

constexpr int kIterations = 1000;
// A runner of the race's records that a test deletes.
constexpr int kDeletedRunner = 3;

// Ids of this run's own: the server's ids of other tests in this process never meet them.
std::string freshIdPrefix() {
    std::random_device source;
    return "t" + std::to_string(source() % 1000000000u);
}

// The entries of a finish order or times, place 1 on.
std::vector<int> entriesOf(const std::string& event, bool times) {
    EventResults* e = raceEvents().byName(event);
    if (!e) return {};
    const int n = times ? e->getN_times() : e->getN_bibs();
    if (n <= 0) return {};
    return (times ? e->getTimesInNewlyAllocatedArray(0, n) : e->getFinsInNewlyAllocatedArray(0, n))
        .value_or(std::vector<int>{});
}

// The server's answer to a read; none when it came as anything but the answer's 16 bytes.
std::optional<StoredReadReply> storedReadOf(RawClient& c, const std::string& event, int kind, int record, int time,
                                            const std::string& id) {
    c.send("Results|" + event + "|storeRead|" + std::to_string(kind) + "|" + std::to_string(record) + "|" +
           std::to_string(time) + "|" + id);
    return protocol::parseStoredReadReply(c.exact(protocol::kStoredReadReplySize));
}

class DeskReads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        RoleRecord timer = RoleRecord::withoutRights("Timer");
        timer.init_timers = 1;
        timer.results.access = 1;
        RoleRecord admin = RoleRecord::withoutRights("Admin");
        admin.administer = 1;
        RoleRecord results = RoleRecord::withoutRights("Results");
        results.results.access = 1;
        results.results.edit = 1;
        race.write("QVClients.xml", clientsFileText({{"desk1", hashPassword("one", kIterations), "Timer"},
                                                     {"rogue", hashPassword("two", kIterations), "Timer"},
                                                     {"admin", hashPassword("boss", kIterations), "Admin"},
                                                     {"editor", hashPassword("three", kIterations), "Results"}}));
        race.write("QVRoles.xml", rolesFileText({timer, admin, results}));
        for (const char* event : {"5K", "Start"}) {
            EventResults* e = raceEvents().byName(event);
            ASSERT_NE(e, nullptr);
            ASSERT_TRUE(e->setN_bibs(0, true) && e->setN_times(0, true));
        }
        port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    }
    void TearDown() override { stopRaceServer(); }

    RawClient& desk(const std::string& logon) {
        static const std::map<std::string, std::string> passwords = {
            {"desk1", "one"}, {"rogue", "two"}, {"admin", "boss"}, {"editor", "three"}};
        std::unique_ptr<RawClient>& c = clients[logon];
        if (!c) {
            c = std::make_unique<RawClient>(port);
            EXPECT_EQ(qvtest::logOn(*c, logon, passwords.at(logon)), "RUN5K") << logon;
        }
        return *c;
    }
    static std::optional<StoredReadReply> store(RawClient& c, const std::string& event, int kind, int record, int time,
                                                const std::string& id) {
        return storedReadOf(c, event, kind, record, time, id);
    }

    qvtest::SessionRace race;
    std::map<std::string, std::unique_ptr<RawClient>> clients;
    int port = 0;
};

// A role that may store reads sends 8 reads under the ids the first desk will use next, and
// one of them again in the other event: the first desk's reads are each stored and answered as
// its own, the rogue's own repeats answer as before and store nothing, and the read journal,
// which holds the ids, is served to the administrator alone.
TEST_F(DeskReads, AnotherDesksIdsNeitherClaimNorAnswerADesksReads) {
    const std::string prefix = freshIdPrefix();
    auto id = [&](int n) { return prefix + "-" + std::to_string(n); };
    // Laps: every read is stored, whoever ran before. The race's runners are 1, 2, 3 and 5
    // (record 4 is deleted).
    constexpr int kLap = 1;
    auto runner = [](int n) { return std::array{1, 2, 3, 5}[static_cast<size_t>(n % 4)]; };
    RawClient& rogue = desk("rogue");
    for (int n = 1; n <= 8; ++n) {
        const std::optional<StoredReadReply> r = store(rogue, "5K", kLap, runner(n), 3700000 + n, id(n));
        ASSERT_TRUE(r) << n;
        EXPECT_EQ(*r, (StoredReadReply{0, kLap, runner(n), 3700000 + n})) << n;
    }
    RawClient& desk1 = desk("desk1");
    for (int n = 1; n <= 2; ++n) {
        const std::optional<StoredReadReply> r = store(desk1, "5K", kLap, n, 3600000 + n, id(n));
        ASSERT_TRUE(r) << n;
        EXPECT_EQ(*r, (StoredReadReply{0, kLap, n, 3600000 + n})) << "the first desk's read " << n << " is its own";
    }
    // A desk's own id still makes a read sent again after a lost answer count once.
    EXPECT_EQ(store(rogue, "5K", kLap, runner(1), 3700001, id(1)), (StoredReadReply{0, kLap, runner(1), 3700001}));
    // The same desk's id in another event is another read.
    EXPECT_EQ(store(desk1, "Start", kLap, 1, 3500001, id(1)), (StoredReadReply{0, kLap, 1, 3500001}));
    // Used again by the same desk for another read, an id answers with the read it stands for.
    EXPECT_EQ(store(desk1, "5K", kLap, 5, 3600009, id(2)), (StoredReadReply{0, kLap, 2, 3600002}));

    std::vector<int> runners, times;
    for (int n = 1; n <= 8; ++n) {
        runners.push_back(runner(n));
        times.push_back(3700000 + n);
    }
    for (int n = 1; n <= 2; ++n) {
        runners.push_back(n);
        times.push_back(3600000 + n);
    }
    EXPECT_EQ(entriesOf("5K", false), runners);
    EXPECT_EQ(entriesOf("5K", true), times);
    EXPECT_EQ(entriesOf("Start", false), std::vector<int>{1});

    // The journal holds the ids: a timer's desk may not read it, the administrator may.
    const std::string journal = "RUN5K.journal";
    ASSERT_TRUE(fs::exists(race / journal));
    for (const char* logon : {"desk1", "rogue"}) {
        SCOPED_TRACE(logon);
        EXPECT_EQ(desk(logon).request("GetFile|" + journal), "NAK");
    }
    RawClient& admin = desk("admin");
    admin.send("GetFile|" + journal);
    const std::string head = admin.exact(4);
    ASSERT_EQ(head.size(), 4u);
    EXPECT_NE(head, "NAK\x00") << "the administrator is served the journal";
    EXPECT_GT(protocol::readInt(head.data()), 0);
}

// A read of a runner the race does not hold (past its records), or of a negative time, is
// declined for good with its reason (in the log and the trace, and as the answer's negative
// number), whichever desk sends it; a well-formed read goes on being stored. A read of a runner
// deleted since the desk looked him up is stored as the unknown runner's (0), and answered so.
TEST_F(DeskReads, AReadTheRaceCannotHoldIsDeclinedWithItsReason) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    struct TraceOn {
        TraceOn() { Settings.debug = 1; }
        ~TraceOn() { Settings.debug = 0; }
    } trace;
    const int records = race.recordCount();
    ASSERT_TRUE(race.setLive(kDeletedRunner, false));
    const std::string prefix = freshIdPrefix();
    struct Case {
        const char* what;
        int kind, record, time;
        int answer;
        const char* logged;
    };
    const Case cases[] = {
        {"a runner past the race's records", 0, records, 3600000, protocol::kReadRefusedRecord,
         "the race holds no record"},
        {"a runner far past them", 1, 2000000000, 3600000, protocol::kReadRefusedRecord, "the race holds no record"},
        {"a runner alone past them", 3, 1000000, 0, protocol::kReadRefusedRecord, "the race holds no record"},
        {"a negative time", 0, 1, -5, protocol::kReadRefusedTime, "a negative time"},
        {"a negative time alone", 2, 0, -1, protocol::kReadRefusedTime, "a negative time"},
        {"no kind", 7, 1, 3600000, protocol::kReadRefusedKind, "no read of kind 7"},
        {"no runner", 0, -1, 3600000, protocol::kReadRefusedRecord, "is none"},
    };
    int n = 0;
    for (const Case& c : cases)
        for (const char* logon : {"desk1", "rogue"}) {
            SCOPED_TRACE(std::string(c.what) + " from " + logon);
            const std::optional<StoredReadReply> r =
                store(desk(logon), "5K", c.kind, c.record, c.time, prefix + "-" + std::to_string(++n));
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, (StoredReadReply{c.answer, c.kind, c.record, c.time}));
        }
    EXPECT_TRUE(entriesOf("5K", false).empty());
    EXPECT_TRUE(entriesOf("5K", true).empty());
    // The last record and the bandit record are the race's; a deleted runner's read, and his
    // bib line, are the unknown runner's.
    EXPECT_EQ(store(desk("desk1"), "5K", 0, records - 1, 3600000, prefix + "-last"),
              (StoredReadReply{0, 0, records - 1, 3600000}));
    EXPECT_EQ(store(desk("desk1"), "5K", 1, 0, 3600100, prefix + "-bandit"), (StoredReadReply{0, 1, 0, 3600100}));
    EXPECT_EQ(store(desk("rogue"), "5K", 0, kDeletedRunner, 3600200, prefix + "-deleted"),
              (StoredReadReply{0, 0, 0, 3600200}));
    EXPECT_EQ(store(desk("rogue"), "5K", 3, kDeletedRunner, 0, prefix + "-deleted-alone"),
              (StoredReadReply{0, 3, 0, 0}));
    EXPECT_EQ(entriesOf("5K", false), (std::vector<int>{records - 1, 0, 0, 0}));
    EXPECT_EQ(entriesOf("5K", true), (std::vector<int>{3600000, 3600100, 3600200}));
    stopRaceServer();
    Log::DestroyInstance();
    const std::string traced = qvtest::readFile(logs.path() / "Debug.txt");
    for (const Case& c : cases) EXPECT_NE(traced.find(c.logged), std::string::npos) << c.what << ": not in the trace";

    std::map<std::string, int> logged;
    const std::string file = (logs.path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
    for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file))))
        for (const Case& c : cases)
            if (line.find("storeRead") != std::string::npos && line.find(c.logged) != std::string::npos)
                ++logged[c.what];
    for (const Case& c : cases) EXPECT_GE(logged[c.what], 2) << c.what << ": the reason is logged for each desk";
}

// Every request that writes a runner or a time into results, from a timing desk's role and
// from a results desk (a typed entry among them): a runner the race does not hold (past its
// records, or deleted) and a negative time are refused with the reason logged, and the event is
// unchanged; the same requests with the race's own runner (the bandit record among them) and a
// time are made.
TEST_F(DeskReads, EveryChangeRefusesARunnerOrATimeTheRaceCannotHold) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    ASSERT_TRUE(race.setLive(kDeletedRunner, false));
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    // Runner 1 at 56:00, runner 2 at 58:20.
    for (const auto& [record, time] : {std::pair{1, 336000}, std::pair{2, 350000}})
        ASSERT_TRUE(fiveK->setFin(record) == kResultsOk && fiveK->setTime(time) == kResultsOk);
    const std::vector<int> runners = entriesOf("5K", false), times = entriesOf("5K", true);

    // Each request with a runner (R) or a time (T) in it, and the bytes a change made answers.
    struct Request {
        const char* text;
        bool runner;
        size_t answer;  // 0: "ACK"
    };
    const Request requests[] = {
        {"setFinEnd|V", true, 0},          {"setTimeEnd|V", false, 0},
        {"didFinish|1|V", false, 4},       {"didFinish|V|360000", true, 4},
        {"insertPlace|1|V|360000|0", true, 0}, {"insertPlace|1|2|V|0", false, 0},
        {"setPlace|1|V|360000|0", true, 0}, {"setPlace|1|2|V|0", false, 0},
        {"setFin|1|V", true, 0},           {"insertFin|1|V", true, 0},
        {"setTime|1|V", false, 0},         {"insertTime|1|V", false, 0},
        {"storeEntry|0|0|1|V|0|0|0", true, 24}, {"storeEntry|0|0|2|0|V|0|0", false, 24},
        {"storeEntry|0|0|3|V|360000|0|0", true, 24}, {"storeEntry|0|0|3|2|V|0|0", false, 24},
        // @SET V 1, and @INSTIME 1 1 V, of the times.
        {"changeBlock|5|2|0|1|0|V|0|0|0|0|0|0|0", false, 12}, {"changeBlock|8|2|1|0|1|V|0|0|0|0|0|0|0", false, 12},
        // Ctrl+Z's put-back at place 1: a runner alone, a time alone, a whole place.
        {"editPlaces|4|1|5|V|0|0|0|0|0|0|0", true, 24}, {"editPlaces|4|1|10|0|V|0|0|0|0|0|0", false, 24},
        {"editPlaces|4|1|15|V|360000|0|0|0|0|0|0", true, 24},
    };
    auto text = [](const Request& r, int value) {
        std::string t = r.text;
        t.replace(t.find('V'), 1, std::to_string(value));
        return "Results|5K|" + t;
    };
    const int records = race.recordCount();
    for (const char* logon : {"desk1", "editor"})
        for (const Request& r : requests)
            for (int value : r.runner ? std::vector<int>{records, 1000000, 2000000000, -5, kDeletedRunner}
                                      : std::vector<int>{-5}) {
                SCOPED_TRACE(std::string(logon) + ": " + text(r, value));
                EXPECT_EQ(desk(logon).request(text(r, value)), "NAK");
                EXPECT_EQ(entriesOf("5K", false), runners);
                EXPECT_EQ(entriesOf("5K", true), times);
            }

    // The race's own runners, the bandit record and times it can hold are made.
    for (const Request& r : requests)
        for (int value : r.runner ? std::vector<int>{0, records - 1} : std::vector<int>{0, 360000}) {
            SCOPED_TRACE(text(r, value));
            RawClient& editor = desk("editor");
            if (r.answer == 0) {
                EXPECT_EQ(editor.request(text(r, value)), "ACK");
                continue;
            }
            ASSERT_TRUE(editor.send(text(r, value)));
            const std::string answer = editor.exact(r.answer);
            EXPECT_EQ(answer.size(), r.answer);
            EXPECT_NE(answer.substr(0, 3), "NAK");
        }
    stopRaceServer();
    Log::DestroyInstance();

    // Each refusal is logged with its reason.
    const std::string file = (logs.path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
    const std::vector<std::string> lines = qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file)));
    for (const Request& r : requests) {
        const std::string operation = "Results|" + std::string(r.text).substr(0, std::string(r.text).find('|'));
        for (const char* why : r.runner ? std::vector<const char*>{"the race holds no record 2000000000",
                                                                   "the race holds no record 1000000", "record -5 is none",
                                                                   "record 3 is deleted"}
                                        : std::vector<const char*>{"a negative time (-5)"}) {
            const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find("Refused \"" + operation + "\"") != std::string::npos &&
                       line.find(why) != std::string::npos;
            });
            EXPECT_TRUE(logged) << r.text << ": " << why;
        }
    }
}

// A desk's put-back of a whole place keeps only the mark a desk may give (together), whatever
// marks it asks for.
TEST_F(DeskReads, APutBackFromADeskKeepsOnlyTheTogetherMark) {
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    ASSERT_TRUE(fiveK->setFin(1) == kResultsOk && fiveK->setTime(336000) == kResultsOk);
    // Runner 2 at 58:20 back after runner 1 at 56:00, with every mark.
    RawClient& editor = desk("editor");
    ASSERT_TRUE(editor.send("Results|5K|editPlaces|4|2|63|2|350000|15|0|1|336000|0|0"));
    const std::string answer = editor.exact(24);
    ASSERT_EQ(answer.size(), 24u);
    EXPECT_EQ(answer.substr(0, 8), protocol::intArrayBytes({0, 2})) << "stored at place 2";
    EXPECT_EQ(fiveK->getFin(2), 2);
    EXPECT_EQ(fiveK->getTime(2), 350000);
    EXPECT_EQ(fiveK->placeFlags(2), static_cast<int>(kPlaceTogether));
}

// The server's own devices (their one road, storeDeviceRead), the journal's put-back and the
// server's own results editor store through the same event: a read or a typed entry the race
// cannot hold is refused there too, and the event is unchanged; a typed entry of a deleted
// runner is refused, while a device's read of one (deleted after his look-up) is the unknown
// runner's, and the timer is told whom it named.
TEST_F(DeskReads, TheEventItselfRefusesAReadItCannotHold) {
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    using Kind = ResultsStore::ReadKind;
    const int records = race.recordCount();
    ASSERT_TRUE(race.setLive(kDeletedRunner, false));
    struct Case {
        Kind kind;
        int record, time;
    };
    for (const Case& c : {Case{Kind::Finish, records, 3600000}, Case{Kind::Lap, 1, -5}, Case{Kind::TimeOnly, 0, -1},
                          Case{Kind::RunnerOnly, 2000000000, 0}, Case{Kind::Placed, -3, 3600000}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.record) + " " +
                     std::to_string(c.time));
        EXPECT_EQ(storeDeviceRead(*fiveK, c.kind, c.record, c.time), ResultsStore::ReadStore::Failed);
    }
    ResultsStore::EditorEntry typed;
    typed.record = kDeletedRunner;
    typed.time = 3600000;
    EXPECT_EQ(fiveK->storeEntry(typed).status, ResultsStore::EntryStatus::Failed);
    EXPECT_TRUE(entriesOf("5K", false).empty());
    EXPECT_TRUE(entriesOf("5K", true).empty());

    ui::HeadlessUi::instance().reset();
    EXPECT_EQ(storeDeviceRead(*fiveK, Kind::Finish, kDeletedRunner, 3600000), ResultsStore::ReadStore::Ok);
    EXPECT_EQ(storeDeviceRead(*fiveK, Kind::RunnerOnly, kDeletedRunner, 0), ResultsStore::ReadStore::Ok);
    EXPECT_EQ(entriesOf("5K", false), (std::vector<int>{0, 0}));
    EXPECT_EQ(entriesOf("5K", true), std::vector<int>{3600000});
    int told = 0;
    for (const auto& notice : ui::HeadlessUi::instance().notices())
        told += notice.text.find("record 3 was deleted") != std::string::npos;
    EXPECT_EQ(told, 2);
    EXPECT_EQ(fiveK->storeRead(Kind::Finish, records - 1, 0), ResultsStore::ReadStore::Ok);
}

// The ids a race's journal keeps are known again when the race opens: a desk's read sent again
// after the server's restart (its answer lost) answers as before and is not stored twice,
// while the same id from another desk is that desk's own read.
TEST(DeskReadIds, TheIdsAJournalKeptAreKnownAgainWhenTheRaceOpens) {
    const std::string id = freshIdPrefix() + "-7";
    qvtest::SessionRace race;
    const JournalSentRead read{"5K", static_cast<int>(ResultsStore::ReadKind::Lap), 3, 3600003, id, "desk1"};
    race.write("RUN5K.journal", "Quoravel read journal 1\n" +
                                    journalRecord(encodeSentReadIds({KeptSentRead{read, 0}}), kJournalLasting));
    DeviceRaceParts parts;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    ASSERT_TRUE(race.open());
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    ASSERT_TRUE(fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));

    const std::optional<SentReadAnswer> again = storeSentRead(*fiveK, read, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->answer, 0);
    EXPECT_EQ(again->read, read);
    EXPECT_TRUE(entriesOf("5K", false).empty()) << "stored a second time";

    JournalSentRead other = read;
    other.desk = "desk2";
    other.record = 5;  // a runner of the race (record 4 is deleted)
    other.time = 3600004;
    const std::optional<SentReadAnswer> theirs = storeSentRead(*fiveK, other, true);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->read, other);
    EXPECT_EQ(entriesOf("5K", false), std::vector<int>{5});
}

// A desk is its log-on whatever case the logons table spells it in: once the server is back
// with the name spelt anew, a read the desk sends again (its answer lost) answers as before and
// is stored once. On a server without a logons table every workstation of this machine is one
// desk without a name: its read goes into the journal in a record that the put-back after a
// crash reads, and sent again on a new connection it answers as before and is stored once.
TEST(DeskNames, ADesksReadSentAgainOnceTheServerIsBackIsStoredOnce) {
    struct Case {
        const char* what;
        const char* logonBefore;  // the logons table's spelling; none: no logons table
        const char* logonAfter;
        const char* typed;
        const char* desk;  // the desk the journal names
    };
    const Case cases[] = {
        {"the logons table spells the name anew", "desk1", "DESK1", "Desk1", "desk1"},
        {"a server without a logons table", nullptr, nullptr, nullptr, ""},
    };
    RoleRecord timer = RoleRecord::withoutRights("Timer");
    timer.init_timers = 1;
    timer.results.access = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = freshIdPrefix() + "-1";
        qvtest::SessionRace race;
        ASSERT_TRUE(race.open());
        EventResults* fiveK = raceEvents().byName("5K");
        ASSERT_NE(fiveK, nullptr);
        ASSERT_TRUE(fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
        auto logons = [&](const char* logon) {
            if (!logon) return race.remove("QVClients.xml");
            race.write("QVClients.xml", clientsFileText({{logon, hashPassword("one", kIterations), "Timer"}}));
            race.write("QVRoles.xml", rolesFileText({timer}));
        };
        // The read as the desk sends it, on a connection of its own to a server started anew.
        auto sendRead = [&]() -> std::optional<StoredReadReply> {
            const int port = qvtest::freeTcpPort();
            startRaceServer(race.master(), port);
            EXPECT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
            std::optional<StoredReadReply> answer;
            {
                RawClient desk(port);
                const std::string in =
                    c.typed ? qvtest::logOn(desk, c.typed, "one") : desk.request("Hello|" + getVersionString());
                EXPECT_EQ(in, "RUN5K");
                answer = storedReadOf(desk, "5K", 1, 2, 3600123, id);
            }
            stopRaceServer();
            return answer;
        };
        logons(c.logonBefore);
        EXPECT_EQ(sendRead(), (StoredReadReply{0, 1, 2, 3600123}));
        std::vector<JournalSentRead> journalled;
        for (const JournalEntry& e : parseJournal(race.file("RUN5K.journal")))
            if (e.kind == kJournalBlock)
                if (std::optional<JournalSentRead> read = decodeSentRead(e.payload)) journalled.push_back(*read);
        EXPECT_EQ(journalled, (std::vector<JournalSentRead>{{"5K", 1, 2, 3600123, id, c.desk}}))
            << "the put-back after a crash reads the journal's record";
        logons(c.logonAfter);
        EXPECT_EQ(sendRead(), (StoredReadReply{0, 1, 2, 3600123})) << "answered as before";
        EXPECT_EQ(entriesOf("5K", true), std::vector<int>{3600123}) << "stored once";
    }
}

}  // namespace
