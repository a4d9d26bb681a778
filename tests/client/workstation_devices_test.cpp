// Timing devices on a workstation: a device row of the workstation and one of the server
// reading into the same event of the real server (in a process of its own), the result files
// afterwards holding exactly the reads the test expects, each runner once; a read the server
// did not take waits in the read queue and is stored once the server takes it.

#include "client/core/client_race.h"
#include "client/core/client_race_parts.h"
#include "client/core/device_read_queue.h"
#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/results_replies.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/line_list.h"
#include "core/race_paths.h"
#include "racedb/event_definitions.h"
#include "racedb/race_auto_save.h"
#include "racedb/race_events.h"
#include "racedb/race_parts.h"
#include "support/scoped_install.h"
#include "racedb/race_windows.h"
#include "timing/device_race_parts.h"
#include "timing/device_race_windows.h"
#include "racedb/record_store.h"
#include "racedb/results_store.h"
#include "support/scripted_server_helpers.h"
#include "client/core/client_settings.h"
#include "core/ui_host.h"
#include "support/device_peer_helpers.h"
#include "support/serial_peer_helpers.h"
#include "core/event_log.h"
#include "support/log_records.h"
#include "support/loopback_socket.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/read_arrival.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>

namespace workstation_devices {

using namespace std::chrono_literals;
using qvtest::DevicePeer;
namespace fs = std::filesystem;

// A bib read of the open interface at 10:00:00 plus the hundredths.
std::string bibRead(int bib, int hundredths) {
    const int t = 3600000 + hundredths;
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d\r\n", bib, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100);
    return line;
}

// Entries of a result file: 2-byte (FN2) or 4-byte (TM4) little-endian numbers.
std::vector<int> fileEntries(const fs::path& path, int size) {
    const std::string bytes = qvtest::readFile(path);
    std::vector<int> entries;
    for (size_t i = 0; i + static_cast<size_t>(size) <= bytes.size(); i += static_cast<size_t>(size)) {
        uint32_t v = 0;
        for (int b = size - 1; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes[i + static_cast<size_t>(b)]);
        entries.push_back(size == 2 ? static_cast<int>(v) : static_cast<int>(v));
    }
    return entries;
}

// The polls of the workstation's rows, on a thread as the main window's timer and wake run them.
class WorkstationPoll {
public:
    WorkstationPoll() {
        thread_ = std::thread([this] {
            for (long tick = 1; running_; ++tick) {
                (void)pollDeviceRows(tick);
                (void)waitForQueuedReads(std::chrono::steady_clock::now() + 20ms);
            }
        });
    }
    ~WorkstationPoll() {
        running_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class WorkstationDevices : public ::testing::Test {
protected:
    void SetUp() override {
        serverDevicePort = qvtest::freeTcpPort();
        server.withDeviceRow(DEV_OPEN_INTERFACE, serverDevicePort, "2");
        ASSERT_TRUE(server.start());
        link = std::make_unique<TCPClient>("127.0.0.1", server.port(), qvtest::plainLink());
        ASSERT_EQ(link->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
        finish = raceEvents().byName("5K");
        ASSERT_NE(finish, nullptr);
        // The fixture's finishers go: the test's reads are all the event holds.
        ASSERT_TRUE(finish->setN_bibs(0, true));
        ASSERT_TRUE(finish->setN_times(0, true));
        workstationDevicePort = qvtest::freeTcpPort();
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, workstationDevicePort, 9600, true, false, DEV_OPEN_INTERFACE, "2", error))
            << error;
    }
    void TearDown() override {
        stopDeviceRows();
        race.close();
        stopDeviceReadQueue();
    }
    // Saved by the server, the event's files as (record, time) pairs in finish order.
    std::vector<std::pair<int, int>> savedReads() {
        EXPECT_TRUE(finish->save() == false) << "the server did not save";
        const std::vector<int> fins = fileEntries(server / "5K.FN2", 2);
        const std::vector<int> times = fileEntries(server / "5K.TM4", 4);
        std::vector<std::pair<int, int>> reads;
        EXPECT_EQ(fins.size(), times.size());
        for (size_t i = 0; i < std::min(fins.size(), times.size()); ++i) reads.emplace_back(fins[i], times[i]);
        return reads;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    std::unique_ptr<TCPClient> link;
    ClientRace race;
    EventResults* finish = nullptr;
    int serverDevicePort = 0;
    int workstationDevicePort = 0;
};

TEST_F(WorkstationDevices, TheServersRowAndTheWorkstationsRowFeedOneEvent) {
    WorkstationPoll poll;
    DevicePeer atServer, atWorkstation;
    ASSERT_TRUE(atServer.connectTo(serverDevicePort));
    ASSERT_TRUE(atWorkstation.connectTo(workstationDevicePort));
    // Records 1..5 are bibs 101..105; 104 is deleted. Reads alternate between the two rows,
    // each waiting for the one before, so the finish order is known beforehand; a second read
    // of 101 from the workstation, later, is no second finish.
    struct Read {
        DevicePeer* peer;
        int bib;
        int hundredths;
    };
    const std::vector<Read> reads = {
        {&atServer, 101, 100},      {&atWorkstation, 102, 250}, {&atServer, 103, 300},
        {&atWorkstation, 105, 420}, {&atWorkstation, 101, 900},
    };
    const std::vector<std::pair<int, int>> expected = {{1, 3600100}, {2, 3600250}, {3, 3600300}, {5, 3600420}};
    int stored = 0;
    for (const Read& r : reads) {
        ASSERT_TRUE(r.peer->send(bibRead(r.bib, r.hundredths)));
        if (r.bib == 101 && stored > 0) break;
        ++stored;
        ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == stored; }, 10s))
            << "read of " << r.bib << " not stored";
    }
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    // The duplicate went to the server too, and was not stored.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(savedReads(), expected);
}

TEST_F(WorkstationDevices, BothRowsReadingTheSameRunnersAtOnceStoreEachOnce) {
    // Runners 1001.. added through the workstation: records 6.. on the server.
    constexpr int kRunners = 200;
    RecordStore& records = recordStore();
    for (int i = 1; i <= kRunners; ++i) {
        std::string image(static_cast<size_t>(records.recordLength()), ' ');
        const std::string bib = std::to_string(1000 + i);
        image.replace(5 - bib.size(), bib.size(), bib);
        image.replace(image.size() - 2, 2, "\r\n");
        int record = 0;
        ASSERT_EQ(records.add(image, record), RecordStatus::Ok);
        ASSERT_EQ(record, 5 + i);
    }
    WorkstationPoll poll;
    DevicePeer atServer, atWorkstation;
    ASSERT_TRUE(atServer.connectTo(serverDevicePort));
    ASSERT_TRUE(atWorkstation.connectTo(workstationDevicePort));
    // Each runner passes both mats at the same time and is read by both rows at once.
    std::vector<std::pair<int, int>> expected;
    for (int i = 1; i <= kRunners; ++i) {
        const std::string read = bibRead(1000 + i, i);
        ASSERT_TRUE(atServer.send(read));
        ASSERT_TRUE(atWorkstation.send(read));
        expected.emplace_back(5 + i, 3600000 + i);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() >= kRunners; }, 20s));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    std::vector<std::pair<int, int>> saved = savedReads();
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, expected);
}

// The pre-event rules: an event whose pre-event holds no time for the runner discards the
// read on QVServer; a workstation makes no such test (it would ask the server for every
// finisher of the pre-event) and stores the read.
TEST_F(WorkstationDevices, AWorkstationStoresAReadThePreEventRulesWouldDiscard) {
    EventResults* start = raceEvents().first();
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start, finish);
    ASSERT_TRUE(start->setN_bibs(0, true));
    finish->pre_event = start;
    finish->pre_event_none = 1;
    struct Case {
        const char* name;
        RaceParts* parts;
        int bib;
        bool stored;
    };
    DeviceRaceParts server;
    ClientRaceParts workstation;
    const Case cases[] = {
        {"QVServer's parts", &server, 102, false},
        {"the workstation's parts", &workstation, 103, true},
    };
    WorkstationPoll poll;
    DevicePeer atWorkstation;
    ASSERT_TRUE(atWorkstation.connectTo(workstationDevicePort));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), *c.parts);
        const int before = finish->getN_bibs();
        ASSERT_TRUE(atWorkstation.send(bibRead(c.bib, 100)));
        if (c.stored) {
            EXPECT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == before + 1; }, 10s));
        } else {
            EXPECT_TRUE(qvtest::waitUntil(
                [&] {
                    return qvtest::readFile(raceFolder + "IgnoredRawChipReads.txt").find("no pre-event time") !=
                           std::string::npos;
                },
                10s))
                << qvtest::readFile(raceFolder + "IgnoredRawChipReads.txt");
            EXPECT_EQ(finish->getN_bibs(), before);
        }
    }
    finish->pre_event = nullptr;
    finish->pre_event_none = 0;
}

TEST_F(WorkstationDevices, AnUnknownBibIsAddedOnTheServerAndItsReadFiledUnderTheNewRecord) {
    const bool saved = Settings.notFoundAdded;
    Settings.notFoundAdded = true;
    WorkstationPoll poll;
    DevicePeer atWorkstation;
    ASSERT_TRUE(atWorkstation.connectTo(workstationDevicePort));
    ASSERT_TRUE(atWorkstation.send(bibRead(777, 50)));
    EXPECT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == 1; }, 10s));
    Settings.notFoundAdded = saved;
    EXPECT_EQ(finish->getFin(1), 6) << "filed under another record than the server's new one";
    std::string image;
    ASSERT_EQ(recordStore().read(6, image), RecordStatus::Ok);
    EXPECT_EQ(image.substr(0, 5), "  777");
}

TEST_F(WorkstationDevices, AReadWhoseRunnersLookUpFailedIsStoredWithItsRunnerOnceTheLinkIsBack) {
    // The link drops while the runner of a workstation's read is searched on the server; the
    // race and its devices close as on a lost link and open again over a new link. The read
    // waited meanwhile and is stored once, with its runner: not as an unknown runner's, and
    // with "Not found added" no runner is added for it.
    const bool savedAdded = Settings.notFoundAdded;
    int records = 0, live = 0;
    ASSERT_EQ(recordStore().count(records, live), RecordStatus::Ok);
    qvtest::Relay relay(server.port());
    for (bool added : {false, true}) {
        SCOPED_TRACE(added ? "with Not found added" : "without Not found added");
        Settings.notFoundAdded = added;
        stopDeviceRows();
        race.close();
        TCPClient relayed("127.0.0.1", relay.port(), qvtest::plainLink());
        ASSERT_EQ(relayed.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        ASSERT_EQ(race.open(relayed), ClientRace::OpenStatus::Ok);
        finish = raceEvents().byName("5K");
        ASSERT_NE(finish, nullptr);
        ASSERT_TRUE(finish->setN_bibs(0, true));
        ASSERT_TRUE(finish->setN_times(0, true));
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, workstationDevicePort, 9600, true, false, DEV_OPEN_INTERFACE, "2", error))
            << error;
        relay.dropReplyTo("Srch");
        {
            WorkstationPoll poll;
            DevicePeer atWorkstation;
            ASSERT_TRUE(atWorkstation.connectTo(workstationDevicePort));
            ASSERT_TRUE(atWorkstation.send(bibRead(102, 250)));
            ASSERT_TRUE(qvtest::waitUntil([&] { return !relayed.connected(); }, 10s)) << "the link was not cut";
        }
        // As the workstation does on a lost link: devices and race close, then open again
        // over a new link to the same server.
        stopDeviceRows();
        race.close();
        TCPClient again("127.0.0.1", relay.port(), qvtest::plainLink());
        ASSERT_EQ(again.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        ASSERT_EQ(race.open(again), ClientRace::OpenStatus::Ok);
        finish = raceEvents().byName("5K");
        ASSERT_NE(finish, nullptr);
        {
            WorkstationPoll poll;
            ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == 1; }, 10s)) << "the read was lost";
            ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
        }
        const std::vector<std::pair<int, int>> expected = {{2, 3600250}};
        EXPECT_EQ(savedReads(), expected) << "not stored with its runner";
        int after = 0;
        ASSERT_EQ(recordStore().count(after, live), RecordStatus::Ok);
        EXPECT_EQ(after, records) << "a runner was added";
        stopDeviceRows();
        race.close();
    }
    Settings.notFoundAdded = savedAdded;
    ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
}

TEST_F(WorkstationDevices, PlacesWhoseRunnersLookUpFailedAreStoredInOrderWithTheirRunnersOnceTheLinkIsBack) {
    // A FinishLynx place and the bib line of a bib+time device: the link drops while the
    // runner of the first place is searched on the server, and the second place comes while
    // the first waits. Once the race is open again over a new link both are stored, in the
    // order they came, each with its runner: none as the unknown runner's, no runner added.
    struct Case {
        const char* name;
        int device;
        std::string lines;
        std::vector<std::pair<int, int>> expected;  // (record, time) in finish order
    };
    const Case cases[] = {
        {"FinishLynx places", DEV_FINISHLYNX, "2 10210:00:01.00 \r2 10110:00:02.00 \r", {{2, 3600100}, {1, 3600200}}},
        {"the bib lines of a bib+time device", DEV_ALGE_TIMY, "102 C2M 10:00:02.500\r101 C2M 10:00:03.000\r",
         {{2, 3600250}, {1, 3600300}}},
    };
    int records = 0, live = 0;
    ASSERT_EQ(recordStore().count(records, live), RecordStatus::Ok);
    qvtest::Relay relay(server.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopDeviceRows();
        race.close();
        TCPClient relayed("127.0.0.1", relay.port(), qvtest::plainLink());
        ASSERT_EQ(relayed.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        ASSERT_EQ(race.open(relayed), ClientRace::OpenStatus::Ok);
        finish = raceEvents().byName("5K");
        ASSERT_NE(finish, nullptr);
        ASSERT_TRUE(finish->setN_bibs(0, true));
        ASSERT_TRUE(finish->setN_times(0, true));
        qvtest::SerialPeer peer;
        peer.useAsPort(4);
        std::string error;
        ASSERT_TRUE(init_ext_timer(1, false, 4, 9600, false, false, c.device, "*", error)) << error;
        relay.dropReplyTo("Srch");
        {
            WorkstationPoll poll;
            peer.send(c.lines);
            ASSERT_TRUE(qvtest::waitUntil([&] { return !relayed.connected(); }, 10s)) << "the link was not cut";
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_EQ(finish->getN_bibs(), 0) << "a place was stored without its runner";
        // As the workstation does on a lost link: devices and race close, then open again over
        // a new link to the same server.
        stopDeviceRows();
        race.close();
        TCPClient again("127.0.0.1", relay.port(), qvtest::plainLink());
        ASSERT_EQ(again.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        ASSERT_EQ(race.open(again), ClientRace::OpenStatus::Ok);
        finish = raceEvents().byName("5K");
        ASSERT_NE(finish, nullptr);
        {
            WorkstationPoll poll;
            ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == 2 && finish->getN_times() == 2; }, 10s))
                << "places " << finish->getN_bibs() << ", times " << finish->getN_times();
            ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
        }
        EXPECT_EQ(savedReads(), c.expected) << "not stored in order with their runners";
        int after = 0;
        ASSERT_EQ(recordStore().count(after, live), RecordStatus::Ok);
        EXPECT_EQ(after, records) << "a runner was added";
        stopDeviceRows();
        race.close();
    }
    ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
}

TEST_F(WorkstationDevices, AChipFileOnTheWorkstationIsReadInTheServersTimeUnit) {
    // A bare number in a chip file's time field is hundredths on both programs. The race's
    // chips have no search field: the reads are the bandit record's, as on the server.
    DeviceRaceParts parts;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    const int savedFields = Settings.chipFields;
    Settings.chipFields = 2;
    qvtest::TempDir dir;
    const fs::path file = dir / "reads.txt";
    qvtest::writeFile(file, "CHIP0102\t2024-06-01\t45\t0\t0\t2\t*u\nCHIP0103\t2024-06-01\t1:02.5\t0\t0\t2\t*u\n");
    finish->chipFiles = std::make_shared<LineList>(file.string());
    (void)loadChipFiles(*finish);
    finish->chipFiles.reset();
    Settings.chipFields = savedFields;
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(savedReads(), (std::vector<std::pair<int, int>>{{0, 45}, {0, 6250}}));
}

TEST_F(WorkstationDevices, EventsByNameAndAutoLoadedChipFilesAreTheServers) {
    // The workstation has no events of its own: a name finds the server's event.
    EXPECT_EQ(findResdefByName("5k"), finish);
    EXPECT_EQ(findResdefByName("NOEVENT"), nullptr);
    DeviceRaceParts parts;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    const int savedFields = Settings.chipFields;
    Settings.chipFields = 2;
    qvtest::TempDir dir;
    const fs::path file = dir / "reads.txt";
    qvtest::writeFile(file, "CHIP0102\t2024-06-01\t45\t0\t0\t2\t*u\n");
    finish->chipFiles = std::make_shared<LineList>(file.string());
    finish->chipAutoLoad = 1;
    loadAutoChipFiles();
    finish->chipFiles.reset();
    finish->chipAutoLoad = 0;
    Settings.chipFields = savedFields;
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(savedReads(), (std::vector<std::pair<int, int>>{{0, 45}}));
}

TEST_F(WorkstationDevices, ANewLocationIsAskedOnceAndItsReadsGoToTheServersEvent) {
    DeviceRaceParts parts;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    DeviceRaceWindows windows;
    qvtest::ScopedInstall<RaceWindows> installedWindows(raceWindowsSlot(), windows);
    ui::HeadlessUi::instance().reset();
    WorkstationPoll poll;
    DevicePeer atWorkstation;
    ASSERT_TRUE(atWorkstation.connectTo(workstationDevicePort));
    // A read at a location no event has: the event is asked for on the window side.
    ASSERT_TRUE(atWorkstation.send("QVBI,101,10:00:01.00,Mat9\r\n"));
    ASSERT_TRUE(qvtest::waitUntil([] { return !ui::HeadlessUi::instance().openQuestions().empty(); }, 10s));
    const std::vector<std::string> choices = ui::HeadlessUi::instance().openQuestions()[0].question.choices;
    const auto fiveK =
        std::find_if(choices.begin(), choices.end(), [](const std::string& c) { return c.ends_with(" 5K"); });
    ASSERT_NE(fiveK, choices.end());
    ASSERT_TRUE(ui::HeadlessUi::instance().answerOpenQuestion(
        {ui::BoxAnswer::Ok, static_cast<int>(fiveK - choices.begin())}));
    EXPECT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == 1; }, 10s));
    // The next read there needs no answer. The mapping goes to the server, which takes it from
    // a role that may run devices; the workstation's copy goes.
    ASSERT_TRUE(atWorkstation.send("QVBI,102,10:00:02.00,Mat9\r\n"));
    EXPECT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == 2; }, 10s));
    EXPECT_EQ(ui::HeadlessUi::instance().questions().size(), 1u);
    EXPECT_NE(qvtest::readFile(server / "events_mapping.ini").find("Mat9=5K"), std::string::npos);
    EXPECT_FALSE(fs::exists(clientWorkFolder("127.0.0.1", server.port()) / "events_mapping.ini"));
}

TEST_F(WorkstationDevices, AChatsworthRowReadsItsFieldFileFetchedFromTheServer) {
    // Only the server has the field file; the row's start-up on the workstation fetches it.
    qvtest::writeFile(server / "CHATSWOR.FLD", "Name\r\nBib\r\n");
    const fs::path copy = clientWorkFolder("127.0.0.1", server.port()) / "CHATSWOR.FLD";
    ASSERT_FALSE(fs::exists(copy));
    ui::HeadlessUi::instance().reset();
    qvtest::SerialPeer reader;
    reader.useAsPort(3);
    std::thread answer([&] {
        reader.receiveUntil(
            "\x12"
            "E",
            3s);
        reader.send("K\r");
    });
    std::string error;
    const bool started = init_ext_timer(1, false, 3, 9600, false, false, DEV_CHATSWORTH, "*", error);
    answer.join();
    ASSERT_TRUE(started) << error;
    EXPECT_TRUE(fs::exists(copy));
    for (const auto& notice : ui::HeadlessUi::instance().notices())
        EXPECT_EQ(notice.text.find("CHATSWOR.FLD"), std::string::npos) << notice.text;
}

TEST_F(WorkstationDevices, AnNk2000TransferOnTheWorkstationShowsNoWaitDialogAndLeavesAnothersOpen) {
    // The transfer is stored on the server as QVServer stores it; the workstation opens no wait
    // dialog for it, so its end closes none: another job's dialog stays as it was.
    ClientRaceParts parts;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    ui::HeadlessUi::instance().reset();
    ui::uiHost().openWaitDialog("Another job");
    ui::uiHost().setWaitLine(2, "still working");
    qvtest::SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(1, false, 3, 9600, false, false, DEV_NK2000XC, "*", error)) << error;
    EXPECT_EQ(peer.receiveUntil("UUUUUUUUUU", 2s), "UUUUUUUUUU");
    EXPECT_EQ(ui::HeadlessUi::instance().waitLine(2), "still working");
    const auto bytes = [](std::initializer_list<int> values) {
        std::string out;
        for (int v : values) out += static_cast<char>(v);
        return out;
    };
    std::string transfer = bytes({0xFF, 0, 0, 0, 0, 0x45, 0x1E, 0x0E, 0xFF, 0, 0, 0, 0, 0x00, 0x30, 0x39});
    while (transfer.size() < 4096) transfer += bytes({0x7F, 0, 0, 0});
    WorkstationPoll poll;
    peer.send(transfer);
    peer.send(bytes({0xFF, 0, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_times() == 1; }, 10s)) << "the transfer was not stored";
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(finish->getTime(1), 12345);
    EXPECT_TRUE(ui::HeadlessUi::instance().waitDialogOpen()) << "the transfer's end closed another's dialog";
    EXPECT_EQ(ui::HeadlessUi::instance().waitLine(2), "still working");
    ui::uiHost().closeWaitDialog();
}

TEST_F(WorkstationDevices, ScrollLockTimesAndReadsWaitForALinkAndAreNotLost) {
    // No link: the reads wait, in order, and are logged as tried again when the server refuses.
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    deviceReadQueue().setRetryDelay(50ms);
    deviceReadQueue().setLink(nullptr);
    using Kind = ResultsStore::ReadKind;
    deviceReadQueue().push(QueuedRead{"5K", Kind::Finish, 2, 3600500, {}});
    deviceReadQueue().push(QueuedRead{"5K", Kind::TimeOnly, 0, 3600700, {}});
    deviceReadQueue().push(QueuedRead{"NOEVENT", Kind::Finish, 3, 3600800, {}});
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(deviceReadQueue().waiting(), 3u);
    EXPECT_EQ(finish->getN_times(), 0);
    deviceReadQueue().setLink(link.get());
    // The two the server takes are stored; the refused one stays first in line, tried again.
    ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_times() == 2; }, 10s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(deviceReadQueue().waiting(), 1u);
    EXPECT_EQ(finish->getN_bibs(), 1);
    EXPECT_EQ(finish->getFin(1), 2);
    EXPECT_EQ(finish->getTime(2), 3600700);
    deviceReadQueue().setLink(nullptr);
    // Program end: the read never taken is logged as not stored.
    stopDeviceReadQueue();
    Log::DestroyInstance();
    const std::string log = qvtest::readFile(logs.path() / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log"));
    int retried = 0, notStored = 0;
    for (const auto& line : qvtest::decryptLines(qvtest::splitRecords(log))) {
        retried += line.find("tried again: record 3 at 3600800 of event \"NOEVENT\"") != std::string::npos;
        notStored += line.find("Not stored on the server: record 3 at 3600800") != std::string::npos;
    }
    EXPECT_GE(retried, 1);
    EXPECT_EQ(notStored, 1);
}

TEST_F(WorkstationDevices, FinishLynxLinesGoOneRequestEachAndKeepPlacesAndTimesPaired) {
    // A FinishLynx row on the workstation and the server's own row read into the 5K at once;
    // each line of the workstation is one store on the server, and a runner already placed
    // keeps the time of the first line.
    qvtest::SerialPeer lynxPeer;
    lynxPeer.useAsPort(4);
    std::string error;
    ASSERT_TRUE(init_ext_timer(1, false, 4, 9600, false, false, DEV_FINISHLYNX, "*", error)) << error;
    qvtest::Relay relay(server.port());
    TCPClient relayed("127.0.0.1", relay.port(), qvtest::plainLink());
    ASSERT_EQ(relayed.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
    deviceReadQueue().setLink(&relayed);
    WorkstationPoll poll;
    DevicePeer atServer;
    ASSERT_TRUE(atServer.connectTo(serverDevicePort));
    // Event 2 (the 5K), the bib in four columns, the time of day.
    const auto lynxLine = [](int bib, const char* time) { return "2 " + std::to_string(bib) + time + " \r"; };
    std::thread server([&] {
        for (int bib : {103, 105}) (void)atServer.send(bibRead(bib, 10000 + bib));
    });
    lynxPeer.send(lynxLine(101, "10:00:01.00") + lynxLine(102, "10:00:02.00") + lynxLine(101, "10:00:03.00"));
    server.join();
    ASSERT_TRUE(qvtest::waitUntil([&] { return finish->getN_bibs() == 4; }, 10s)) << finish->getN_bibs();
    ASSERT_TRUE(qvtest::waitUntil([&] { return relay.sent().find("|storeRead|4|1|3600300") != std::string::npos; }, 10s));
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    deviceReadQueue().setLink(nullptr);
    std::vector<std::pair<int, int>> reads = savedReads();
    ASSERT_EQ(reads.size(), 4u);
    std::sort(reads.begin(), reads.end());
    const std::vector<std::pair<int, int>> expected = {{1, 3600100}, {2, 3600200}, {3, 3610103}, {5, 3610105}};
    EXPECT_EQ(reads, expected) << "places and times paired, 101 once with its first time";
    const std::string sent = relay.sent();
    size_t stores = 0;
    for (size_t at = sent.find("|storeRead|4|"); at != std::string::npos; at = sent.find("|storeRead|4|", at + 1)) ++stores;
    EXPECT_EQ(stores, 3u) << "one request a line";
    EXPECT_EQ(sent.find("setTimeEnd"), std::string::npos);
    EXPECT_EQ(sent.find("didFinish"), std::string::npos);
}

TEST_F(WorkstationDevices, AReadSentAgainAfterItsAnswerWasLostIsStoredOnce) {
    // The server stores the read, the link goes before its answer arrives, and the queue sends
    // the read again on the next link: the event holds it once, whatever its kind.
    using Kind = ResultsStore::ReadKind;
    struct Case {
        const char* name;
        Kind kind;
        int record;
        int times, finishers;  // the event's counts after the read
    };
    const Case cases[] = {
        {"a time alone", Kind::TimeOnly, 0, 1, 0},
        {"a lap", Kind::Lap, 2, 1, 1},
        {"a runner alone", Kind::RunnerOnly, 3, 0, 1},
        {"a finish", Kind::Finish, 5, 1, 1},
    };
    deviceReadQueue().setRetryDelay(50ms);
    qvtest::Relay relay(server.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(finish->setN_bibs(0, true));
        ASSERT_TRUE(finish->setN_times(0, true));
        TCPClient relayed("127.0.0.1", relay.port(), qvtest::plainLink());
        ASSERT_EQ(relayed.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        deviceReadQueue().setLink(&relayed);
        relay.dropReplyTo("storeRead");
        deviceReadQueue().push(QueuedRead{"5K", c.kind, c.record, 3601000, {}});
        ASSERT_TRUE(qvtest::waitUntil([&] { return !relayed.connected(); }, 10s)) << "the link was not cut";
        EXPECT_EQ(deviceReadQueue().waiting(), 1u) << "the read whose answer was lost must be sent again";
        deviceReadQueue().setLink(link.get());
        ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
        deviceReadQueue().setLink(nullptr);
        EXPECT_EQ(finish->getN_times(), c.times);
        EXPECT_EQ(finish->getN_bibs(), c.finishers);
    }
}

TEST_F(WorkstationDevices, ReadsGoOnTheClockConnectionAndItsLossLosesNone) {
    // The main link and its clock connection, which runs through a relay: the reads go on the
    // clock connection; cut in the middle of a store, the read and those behind it go on the
    // main link, each stored once.
    deviceReadQueue().setRetryDelay(50ms);
    qvtest::Relay relay(server.port());
    TCPClient main("127.0.0.1", server.port(), qvtest::plainLink());
    ASSERT_EQ(main.Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
    auto clock = std::make_unique<TCPClient>("127.0.0.1", relay.port(), qvtest::plainLink());
    ASSERT_EQ(clock->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
    TCPClient* reads = clock.get();
    main.attachReadsLink(std::move(clock));
    deviceReadQueue().setLink(&main);
    using Kind = ResultsStore::ReadKind;
    deviceReadQueue().push(QueuedRead{"5K", Kind::Finish, 2, 3600200, {}});
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));
    EXPECT_NE(relay.sent().find("|storeRead|0|2|3600200"), std::string::npos) << "not sent on the clock connection";
    relay.dropReplyTo("storeRead");
    // The race's runners: record 4 is deleted.
    for (int record : {3, 5, 1}) deviceReadQueue().push(QueuedRead{"5K", Kind::Finish, record, 3600000 + 100 * record, {}});
    ASSERT_TRUE(qvtest::waitUntil([&] { return !reads->connected(); }, 10s)) << "the clock connection was not cut";
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s)) << "reads left waiting";
    deviceReadQueue().setLink(nullptr);
    std::vector<std::pair<int, int>> stored = savedReads();
    const std::vector<std::pair<int, int>> expected = {{2, 3600200}, {3, 3600300}, {5, 3600500}, {1, 3600100}};
    EXPECT_EQ(stored, expected) << "each read once, in order";
}

}  // namespace workstation_devices
