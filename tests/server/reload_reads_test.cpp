// A reload of an event's result files while reads arrive: chip reads of a device on loopback
// TCP and reads a timing desk sends with its ids, some saved by a save of the event alone and
// some not, then a reload by each road (the results editor's F9 and its two siblings on
// QVServer, "load", "loadBibs" and "loadTimes" from a results desk), a save and a restart:
// every read is held exactly once, each read since the save is told as kept, and the desk's
// ids answer as stored without a second store. Files fuller than the event's room keep the
// reads since them after them.

#include "core/protocol/results_replies.h"
#include "core/protocol/role_record.h"
#include "core/protocol/wire_ints.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/device_peer_helpers.h"
#include "support/scoped_install.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_race_parts.h"
#include "timing/device_rows.h"
#include "timing/stored_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using protocol::RoleRecord;
using protocol::StoredReadReply;
using qvtest::RawClient;

constexpr int kIterations = 1000;
constexpr int kFinish = 0;  // ResultsStore::ReadKind::Finish

// The entries of 5K's finish order or times, place 1 on.
std::vector<int> fiveKEntries(bool times) {
    EventResults* e = raceEvents().byName("5K");
    if (!e) return {};
    const int n = times ? e->getN_times() : e->getN_bibs();
    if (n <= 0) return {};
    return (times ? e->getTimesInNewlyAllocatedArray(0, n) : e->getFinsInNewlyAllocatedArray(0, n))
        .value_or(std::vector<int>{});
}

// Where the reload comes from.
enum class ReloadRoad { EditorF9, EditorNumbers, EditorTimes, EditorAllEvents, Load, LoadBibs, LoadTimes };

class ReloadReads : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = qvtest::listenOnFirstDeviceRow();
        RoleRecord timer = RoleRecord::withoutRights("Timer");
        timer.init_timers = 1;
        timer.results.access = 1;
        RoleRecord results = RoleRecord::withoutRights("Results");
        results.results.access = 1;
        results.results.edit = 1;
        race_.write("QVClients.xml", clientsFileText({{"timer", hashPassword("one", kIterations), "Timer"},
                                                      {"results", hashPassword("two", kIterations), "Results"}}));
        race_.write("QVRoles.xml", rolesFileText({timer, results}));
        ASSERT_TRUE(open());
        // Runners 6 to 15, bibs 201 to 210.
        std::vector<std::string> runners;
        for (int bib = 201; bib <= 210; ++bib) {
            std::string image = race_.record(1);
            image.replace(0, 5, std::string(2, ' ') + std::to_string(bib));
            runners.push_back(image);
        }
        ASSERT_TRUE(race_.appendRecords(runners));
        ASSERT_EQ(race_.recordCount(), 16);
    }
    void TearDown() override {
        clients_.clear();
        stopRaceServer();
        stopDeviceRows();
    }

    bool open() {
        if (!race_.open()) return false;
        serverPort_ = qvtest::freeTcpPort();
        startRaceServer(race_.master(), serverPort_);
        return qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s);
    }
    // The program ends and starts again: the race closes (its results written) and opens.
    bool restart() {
        clients_.clear();
        device_.close();
        stopRaceServer();
        stopDeviceRows();
        race_.close();
        return open();
    }
    RawClient& desk(const std::string& logon) {
        std::unique_ptr<RawClient>& c = clients_[logon];
        if (!c) {
            c = std::make_unique<RawClient>(serverPort_);
            EXPECT_EQ(qvtest::logOn(*c, logon, logon == "timer" ? "one" : "two"), "RUN5K") << logon;
        }
        return *c;
    }
    // The timing desk's read of a runner, with its id.
    std::optional<StoredReadReply> send(int record, int time, const std::string& id) {
        RawClient& c = desk("timer");
        c.send("Results|5K|storeRead|" + std::to_string(kFinish) + "|" + std::to_string(record) + "|" +
               std::to_string(time) + "|" + id);
        return protocol::parseStoredReadReply(c.exact(protocol::kStoredReadReplySize));
    }
    // The server's 5K emptied and saved with the whole race; null when it could not be.
    static EventResults* emptySaved5K() {
        EventResults* fiveK = localRaceEvents().byName("5K");
        if (!fiveK || !fiveK->setN_bibs(0, true) || !fiveK->setN_times(0, true) || !saveAllResults(eventList))
            return nullptr;
        return fiveK;
    }
    // The results desk's request and its reply of `size` bytes.
    std::string ask(const std::string& operation, size_t size) {
        RawClient& c = desk("results");
        c.send("Results|5K|" + operation);
        return c.exact(size);
    }
    // A device read of the bib (runner bib - 195), stored by the device row of the race.
    bool chipRead(int bib, int hundredths) {
        if (!device_.connected() && !device_.connectTo(port_)) return false;
        const size_t before = fiveKEntries(false).size();
        device_.send(qvtest::openBibRead(bib, hundredths));
        return pollUntil([&] { return fiveKEntries(false).size() == before + 1; });
    }
    // The main loop's poll of the device rows, until done or the deadline.
    bool pollUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollDeviceRows(++tick_);
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // The reload by the road: what the desk was told.
    std::string reload(ReloadRoad road) {
        if (road == ReloadRoad::Load || road == ReloadRoad::LoadBibs || road == ReloadRoad::LoadTimes) {
            const char* operation = road == ReloadRoad::Load       ? "load"
                                    : road == ReloadRoad::LoadBibs ? "loadBibs"
                                                                   : "loadTimes";
            const std::string reply = ask(operation, protocol::kLoadReplyNumbers * 4);
            const auto numbers = protocol::parseResultsNumbers(reply, protocol::kLoadReplyNumbers);
            if (!numbers) return "reply " + reply;
            if ((*numbers)[2] > 0) return "refused at " + std::to_string((*numbers)[2]);
            return "kept " + std::to_string((*numbers)[0]) + ", lost " + std::to_string((*numbers)[1]);
        }
        EventResults* fiveK = localRaceEvents().byName("5K");
        ResultsEditorModel editor(*fiveK, 0);
        ui::HeadlessUi::instance().reset();
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
        if (road == ReloadRoad::EditorF9) {
            (void)editor.key({EditorKey::F9});
        } else if (road == ReloadRoad::EditorAllEvents) {
            // Yes to each event whose results changed since they were read.
            ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
            (void)editor.command(EditorCommand::LoadAllEvents);
        } else {
            (void)editor.command(road == ReloadRoad::EditorNumbers ? EditorCommand::LoadNumbers
                                                                   : EditorCommand::LoadTimes);
        }
        return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status);
    }

    qvtest::SavedDeviceRows savedRows_;
    DeviceRaceParts devices_;
    qvtest::ScopedInstall<RaceParts> installed_{racePartsSlot(), devices_};
    qvtest::SessionRace race_;
    std::map<std::string, std::unique_ptr<RawClient>> clients_;
    qvtest::DevicePeer device_;
    int port_ = 0, serverPort_ = 0;
    long tick_ = 0;
};

// Ids of this run's own: the server's ids of other tests in this process never meet them.
std::string freshIds() {
    std::random_device source;
    return "r" + std::to_string(source() % 1000000000u);
}

TEST_F(ReloadReads, EveryReadSinceTheFilesWereWrittenIsKeptOnceByEveryRoadThroughASaveAndARestart) {
    // The save of 5K alone before the reloads: the results desk's "save", F10 in QVServer's
    // editor (without "Save all results") or its "Save both".
    enum class Save { Desk, F10, Both };
    struct Case {
        const char* name;
        ReloadRoad road;
        Save save;
        const char* told;  // what the desk is told: the status line, or the reply's numbers
    };
    const std::string kept = "kept 4 reads stored since the files were written";
    const Case cases[] = {
        {"F9 in QVServer's editor", ReloadRoad::EditorF9, Save::F10, "Reloaded the results of 5K: "},
        {"Load numbers in QVServer's editor", ReloadRoad::EditorNumbers, Save::Both,
         "Reloaded the bib numbers of 5K: "},
        {"Load times in QVServer's editor", ReloadRoad::EditorTimes, Save::F10, "Reloaded the times of 5K: "},
        {"Load all events in QVServer's editor", ReloadRoad::EditorAllEvents, Save::Both,
         "Reloaded the results of every event: "},
        {"load from a results desk", ReloadRoad::Load, Save::Desk, ""},
        {"loadBibs from a results desk", ReloadRoad::LoadBibs, Save::Desk, ""},
        {"loadTimes from a results desk", ReloadRoad::LoadTimes, Save::Desk, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ids = freshIds();
        ASSERT_NE(emptySaved5K(), nullptr);

        // Two chip reads and two of a desk (one of a runner the race lacks: the bandit record,
        // which every read gives a place), then a save of 5K alone.
        ASSERT_TRUE(chipRead(201, 1));
        ASSERT_TRUE(chipRead(202, 2));
        ASSERT_EQ(send(8, 3600003, ids + "-1"), (StoredReadReply{0, kFinish, 8, 3600003}));
        ASSERT_EQ(send(0, 3600003, ids + "-0"), (StoredReadReply{0, kFinish, 0, 3600003}));
        if (c.save == Save::Desk) {
            ASSERT_EQ(ask("save", 3), "ACK");
        } else {
            const bool saveAll = Settings.saveAllResults;
            Settings.saveAllResults = false;
            ResultsEditorModel editor(*localRaceEvents().byName("5K"), 0);
            if (c.save == Save::F10) (void)editor.key({EditorKey::F10});
            else (void)editor.command(EditorCommand::SaveBoth);
            Settings.saveAllResults = saveAll;
        }
        // Two more of each after it.
        ASSERT_TRUE(chipRead(204, 4));
        ASSERT_EQ(send(10, 3600005, ids + "-2"), (StoredReadReply{0, kFinish, 10, 3600005}));
        ASSERT_TRUE(chipRead(206, 6));
        ASSERT_EQ(send(12, 3600007, ids + "-3"), (StoredReadReply{0, kFinish, 12, 3600007}));
        const std::vector<int> runners = {6, 7, 8, 0, 9, 10, 11, 12};
        const std::vector<int> times = {3600001, 3600002, 3600003, 3600003, 3600004, 3600005, 3600006, 3600007};
        ASSERT_EQ(fiveKEntries(false), runners);
        ASSERT_EQ(fiveKEntries(true), times);

        // Reloaded twice: the reads of the save come from the files, the four after it from
        // the journal, each once.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("reload " + std::to_string(round));
            const std::string told = reload(c.road);
            EXPECT_EQ(told, *c.told ? c.told + kept : std::string("kept 4, lost 0"));
            EXPECT_EQ(fiveKEntries(false), runners);
            EXPECT_EQ(fiveKEntries(true), times);
        }

        // A save and a restart: each read is held once, and the desk's reads sent again are
        // answered as stored and not stored again.
        ASSERT_EQ(ask("save", 3), "ACK");
        ASSERT_TRUE(restart());
        EXPECT_EQ(fiveKEntries(false), runners);
        EXPECT_EQ(fiveKEntries(true), times);
        EXPECT_EQ(send(8, 3600003, ids + "-1"), (StoredReadReply{0, kFinish, 8, 3600003}));
        EXPECT_EQ(send(10, 3600005, ids + "-2"), (StoredReadReply{0, kFinish, 10, 3600005}));
        EXPECT_EQ(send(12, 3600007, ids + "-3"), (StoredReadReply{0, kFinish, 12, 3600007}));
        EXPECT_EQ(fiveKEntries(false), runners);
        EXPECT_EQ(fiveKEntries(true), times);
    }
}

// Save numbers or Save times writes one list: the reads since the other was written are in
// one file only. A reload by any road takes each list from its file and that list's halves of
// the reads since its own save: nothing parts, 5K stays as it was, and the desk is told what
// was kept.
TEST_F(ReloadReads, AReloadAfterASaveOfOneListWithReadsBetweenKeepsEveryPlaceByEveryRoad) {
    struct Case {
        const char* name;
        ReloadRoad road;
        bool times;  // Save times, else Save numbers
        const char* told;
    };
    const Case cases[] = {
        {"F9 after Save times", ReloadRoad::EditorF9, true, "Reloaded the results of 5K: kept 3 reads"},
        {"Load numbers after Save times", ReloadRoad::EditorNumbers, true, "Reloaded the bib numbers of 5K: kept 3 reads"},
        {"Load times after Save numbers", ReloadRoad::EditorTimes, false, "Reloaded the times of 5K: kept 3 reads"},
        {"load after Save numbers", ReloadRoad::Load, false, "kept 3, lost 0"},
        {"loadBibs after Save times", ReloadRoad::LoadBibs, true, "kept 3, lost 0"},
        {"loadTimes after Save times", ReloadRoad::LoadTimes, true, "kept 1, lost 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ids = freshIds();
        EventResults* fiveK = emptySaved5K();
        ASSERT_NE(fiveK, nullptr);
        ASSERT_TRUE(chipRead(201, 1));
        ASSERT_EQ(send(8, 3600003, ids + "-1"), (StoredReadReply{0, kFinish, 8, 3600003}));
        {
            ResultsEditorModel editor(*fiveK, 0);
            (void)editor.command(c.times ? EditorCommand::SaveTimes : EditorCommand::SaveNumbers);
        }
        ASSERT_TRUE(chipRead(202, 2));
        const std::vector<int> runners = fiveKEntries(false), times = fiveKEntries(true);
        EXPECT_EQ(reload(c.road).rfind(c.told, 0), 0u) << reload(c.road);
        EXPECT_EQ(fiveKEntries(false), runners);
        EXPECT_EQ(fiveKEntries(true), times);

        ASSERT_EQ(ask("save", 3), "ACK");
        const std::string after = reload(c.road);
        EXPECT_TRUE(after.starts_with("Reloaded") || after == "kept 0, lost 0") << after;
        EXPECT_EQ(fiveKEntries(false), runners);
        EXPECT_EQ(fiveKEntries(true), times);
    }
}

// Reads land while a results desk reloads and saves 5K: chip reads of the device, two to a
// block, polled by the main loop's thread, and a timing desk's reads with their ids. Each load
// tells no read as lost; at the end every read is held once, a last load changes nothing, and
// a save and a restart keep it so, the desk's reads sent again answering as stored.
TEST_F(ReloadReads, LoadsAndSavesWhileReadsLandLoseNoReadAndHoldEachOnce) {
    const std::string ids = freshIds();
    ASSERT_NE(emptySaved5K(), nullptr);
    ASSERT_TRUE(device_.connectTo(port_));
    (void)desk("timer");
    (void)desk("results");
    constexpr int kBlocks = 5;
    std::vector<std::pair<int, int>> sent;  // runner and time of every read sent
    std::vector<std::optional<StoredReadReply>> replies;
    std::atomic<bool> fed{false}, stop{false};
    std::thread poller([&] {
        long tick = 0;
        while (!stop) {
            pollDeviceRows(++tick);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::thread feeder([&] {
        for (int i = 0; i < kBlocks; ++i) {
            const int bib = 201 + 2 * i, at = 10 * i;
            (void)device_.send(qvtest::openBibRead(bib, at) + qvtest::openBibRead(bib + 1, at + 1));
            for (int k = 0; k < 2; ++k) {
                const int time = 3700000 + 2 * i + k;
                replies.push_back(send(0, time, ids + "-" + std::to_string(2 * i + k)));
                sent.push_back({0, time});
            }
            sent.push_back({bib - 195, 3600000 + at});
            sent.push_back({bib - 194, 3600000 + at + 1});
            std::this_thread::sleep_for(5ms);
        }
        fed = true;
    });
    const size_t all = 4 * kBlocks;
    std::vector<std::string> told;
    const auto end = std::chrono::steady_clock::now() + 30s;
    for (int loads = 1; !(fed && fiveKEntries(true).size() == all) && std::chrono::steady_clock::now() < end; ++loads) {
        const std::string reply = reload(ReloadRoad::Load);
        if (reply.rfind("kept ", 0) != 0 || !reply.ends_with(", lost 0")) told.push_back(reply);
        if (loads % 3 == 0 && ask("save", 3) != "ACK") told.push_back("a save was refused");
    }
    feeder.join();
    stop = true;
    poller.join();
    EXPECT_EQ(told, std::vector<std::string>{});
    for (const std::optional<StoredReadReply>& reply : replies) {
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->answer, 0);
    }

    // Every read once, as runner and time of one place.
    auto held = [] {
        std::vector<std::pair<int, int>> places;
        const std::vector<int> runners = fiveKEntries(false), times = fiveKEntries(true);
        for (size_t i = 0; i < runners.size() && i < times.size(); ++i) places.push_back({runners[i], times[i]});
        return places;
    };
    const std::vector<std::pair<int, int>> live = held();
    std::vector<std::pair<int, int>> sorted = live, expected = sent;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(sorted, expected);
    EXPECT_EQ(fiveKEntries(false).size(), all);
    EXPECT_TRUE(reload(ReloadRoad::Load).ends_with(", lost 0"));
    EXPECT_EQ(held(), live);
    ASSERT_EQ(ask("save", 3), "ACK");
    ASSERT_TRUE(restart());
    EXPECT_EQ(held(), live);
    EXPECT_EQ(send(0, 3700000, ids + "-0"), (StoredReadReply{0, kFinish, 0, 3700000}));
    EXPECT_EQ(held(), live);
}

// A desk's read that comes while a device row stores a block (as SerialIO::processTaken does:
// the journalled blocks' lock held, the reads noted after the block) is stored after the
// block's reads, and a reload stores them all again in the order the event took them.
TEST_F(ReloadReads, ADeskReadDuringADeviceBlockKeepsItsPlaceThroughAReload) {
    using ReadStore = ResultsStore::ReadStore;
    const std::string ids = freshIds();
    EventResults* fiveK = emptySaved5K();
    ASSERT_NE(fiveK, nullptr);
    (void)desk("timer");
    std::optional<StoredReadReply> reply;
    std::thread deskRead;
    {
        std::lock_guard block(journalledBlockMutex());
        StoredReadNotes notes;
        EXPECT_EQ(storeDeviceRead(*fiveK, ResultsStore::ReadKind::Finish, 6, 3600001), ReadStore::Ok);
        deskRead = std::thread([&] { reply = send(0, 3600002, ids + "-1"); });
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(storeDeviceRead(*fiveK, ResultsStore::ReadKind::Finish, 7, 3600003), ReadStore::Ok);
    }
    deskRead.join();
    EXPECT_EQ(reply, (StoredReadReply{0, kFinish, 0, 3600002}));
    const std::vector<int> runners = fiveKEntries(false), times = fiveKEntries(true);
    EXPECT_EQ(runners, (std::vector<int>{6, 7, 0}));
    EXPECT_EQ(reload(ReloadRoad::Load), "kept 3, lost 0");
    EXPECT_EQ(fiveKEntries(false), runners);
    EXPECT_EQ(fiveKEntries(true), times);
}

// The files hold more than the event can take (another program wrote them, as full as the
// event's room): a reload keeps the reads since the save after them, the room growing for
// them, and the desk's read sent again is answered as stored, not stored twice.
TEST_F(ReloadReads, FilesFullerThanTheEventsRoomKeepTheReadsSinceThem) {
    const std::string ids = freshIds();
    EventResults* fiveK = emptySaved5K();
    ASSERT_NE(fiveK, nullptr);
    ASSERT_TRUE(chipRead(201, 1));
    ASSERT_EQ(send(7, 3600002, ids + "-1"), (StoredReadReply{0, kFinish, 7, 3600002}));

    const int room = fiveK->getAllocatedMemorySize();
    std::string fins, tm4;
    for (int i = 0; i < room; ++i) {
        fins += std::string{'\x05', '\0'};
        tm4 += protocol::intBytes(3500000 + i);
    }
    race_.write("5K.FN2", fins);
    race_.write("5K.TM4", tm4);
    race_.remove("5K.PLC");
    EXPECT_EQ(reload(ReloadRoad::Load), "kept 2, lost 0");
    EXPECT_EQ(fiveK->getN_bibs(), room + 2);
    EXPECT_EQ(fiveK->getFin(room + 2), 7);
    EXPECT_EQ(send(7, 3600002, ids + "-1"), (StoredReadReply{0, kFinish, 7, 3600002}));
    EXPECT_EQ(fiveK->getN_bibs(), room + 2);
}

// A runner deleted after his read was stored keeps that read's place through a reload and
// through the restart after a crash (the journal's put-back): the event comes back as it stood.
// A read of him sent now is the unknown runner's, and keeps that place too. (The desk's reads
// come without ids: this process, unlike a program started again, still knows the ids it
// answered.)
TEST_F(ReloadReads, ARunnerDeletedSinceHisReadKeepsItsPlaceThroughAReloadAndACrash) {
    ASSERT_NE(emptySaved5K(), nullptr);
    ASSERT_EQ(send(7, 3600002, ""), (StoredReadReply{0, kFinish, 7, 3600002}));
    ASSERT_EQ(send(8, 3600003, ""), (StoredReadReply{0, kFinish, 8, 3600003}));
    ASSERT_TRUE(race_.setLive(7, false));
    // Read after he was deleted: the unknown runner's read.
    EXPECT_EQ(send(7, 3600100, ""), (StoredReadReply{0, kFinish, 0, 3600100}));
    const std::vector<int> runners = {7, 8, 0}, times = {3600002, 3600003, 3600100};
    EXPECT_EQ(reload(ReloadRoad::Load), "kept 3, lost 0");
    EXPECT_EQ(fiveKEntries(false), runners);
    EXPECT_EQ(fiveKEntries(true), times);

    // The program dies: the journal and the result files stay as they stand now.
    std::map<std::string, std::optional<std::string>> onDisk;
    for (const char* name : {"RUN5K.journal", "5K.FN2", "5K.TM4", "5K.PLC"})
        onDisk[name] = std::filesystem::exists(race_ / name) ? std::optional(race_.file(name)) : std::nullopt;
    ASSERT_TRUE(onDisk["RUN5K.journal"]) << "no read journal";
    clients_.clear();
    stopRaceServer();
    race_.close();
    for (const auto& [name, bytes] : onDisk) {
        if (bytes) race_.write(name, *bytes);
        else race_.remove(name);
    }
    ASSERT_TRUE(open());
    EXPECT_EQ(fiveKEntries(false), runners);
    EXPECT_EQ(fiveKEntries(true), times);
}

}  // namespace
