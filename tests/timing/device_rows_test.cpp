#include "core/app_globals.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "support/device_peer_helpers.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"
#include "support/loopback_socket.h"
#include "support/serial_peer_helpers.h"
#include "timing/chip_read_routing.h"
#include "timing/device_numbers.h"
#include "timing/device_thread.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/file_senders.h"
#include "timing/listen_thread.h"
#include "timing/protocols/macsha_address.h"
#include "timing/push_button_thread.h"
#include "timing/race_events.h"
#include "timing/serial_io.h"
#include "timing/serial_port.h"
#include "timing/summit_library.h"
#include "timing/tcp_thread.h"
#include "timing/wcomm.h"
#include "timing/winning_time.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using qvtest::SerialPeer;
using qvtest::TimingRace;

std::vector<int> fins(TimingRace& race, const char* event) { return TimingRace::finishers(*race.event(event)); }
std::vector<int> times(TimingRace& race, const char* event) { return TimingRace::times(*race.event(event)); }

TEST(DeviceNumbers, PartsDigitsAndFrames) {
    EXPECT_EQ(timePartsToHundredths(1, 2, 3, 456, DEV_FINISHLYNX), 372346);
    EXPECT_EQ(timePartsToHundredths(1, 2, 3, 45, DEV_TIME_MACHINE), 372345);
    EXPECT_EQ(digitsToHundredths("12345678"), 4529678);
    EXPECT_EQ(substringToInt("ab 12x", 3, 3), 12);
    EXPECT_EQ(hexFieldValue("xx1Fzz", 3, 2), 31);
    EXPECT_EQ(bcdToInt(0x59), 59);
    EXPECT_EQ(toBcd(47), 0x47);
    EXPECT_EQ(hexWordText(6), "0006");

    EXPECT_EQ(wtSetClockText("A1", 0, 5, 5, 2024, 14, 3, 9), "A114T7050524140309");
    EXPECT_EQ(wtResendText("A1"), "A101!");
    std::string frame = wtFrame("A101!");
    EXPECT_EQ(frame.front(), '\x02');
    EXPECT_EQ(static_cast<unsigned char>(frame.back()), 'A' ^ '1' ^ '0' ^ '1' ^ '!' ^ 0x03);
    EXPECT_EQ(SerialIO::wt_boxIndex("A2"), 1);
    EXPECT_EQ(SerialIO::wt_boxIndex("A3"), 0);
    EXPECT_STREQ(wtBoxIdText(31), "D2");
    const unsigned char record[16] = {1, 2, 3, 4, 'B', '7', 0x0A, 0xFF, 0, 1, 2, 3, 4, 5, 6, 0xEF};
    char text[48];
    formatWtChipRecord(record, text);
    EXPECT_STREQ(text, "\"B7????01:02:03.40AFF 00010203040506EF\"");

    EXPECT_EQ(macshaAddress("0"), "192.168.1.10");
    EXPECT_EQ(macshaAddress("15"), "192.168.1.25");
    EXPECT_EQ(macshaAddress("16"), "127.0.0.1");
    EXPECT_EQ(macshaAddress("17"), "ERR");
    EXPECT_TRUE(ui::HeadlessUi::instance().notices().empty());
    EXPECT_EQ(macshaAddress("x"), "ERR");
    // The user learns it from a notice; starting the row waits for nobody.
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    ASSERT_EQ(ui::HeadlessUi::instance().notices().size(), 1u);
    EXPECT_NE(ui::HeadlessUi::instance().notices()[0].text.find("Unable to read id"), std::string::npos);

    EXPECT_EQ(pauseSeconds("<PAUSE 3>"), 3);
    EXPECT_EQ(pauseSeconds("<PAUSE 0>"), 0);
    EXPECT_EQ(pauseSeconds("<pause 3>"), 0);
}

TEST(DeviceTableRules, TransportsChipModesAndBytes) {
    EXPECT_TRUE(isListeningDevice(DEV_CHRONOTRACK));
    EXPECT_FALSE(isListeningDevice(DEV_MACSHA));
    EXPECT_EQ(initialChipMode(DEV_JCHIP, true), kChipModeTcp);
    EXPECT_EQ(initialChipMode(DEV_JCHIP, false), kChipModeBlocksOfNine);
    EXPECT_EQ(initialChipMode(DEV_MYLAPS_BIBTAG, false), 0);
    EXPECT_EQ(initialChipMode(DEV_PSION, true), -1);
    EXPECT_TRUE(isEightBitDevice(DEV_TIMETECH));
    EXPECT_FALSE(isEightBitDevice(DEV_PSION));
    EXPECT_TRUE(isSupportedBaud(115200));
    EXPECT_FALSE(isSupportedBaud(9601));
    EXPECT_STREQ(deviceNameOfCode(DEV_RACE_RESULT), "race|result");
}

TEST(RaceEvents, NumbersCountOnlyEventsThatAreNoSelectEvents) {
    TimingRace race(1);
    EventResults* sel = race.addEvent("Sel0", [](EventResults& e) { e.select = 1; });
    EventResults* a = race.addEvent("A");
    race.addEvent("B");
    EventResults* bSel = race.addEvent("BSel", [](EventResults& e) { e.select = 1; });
    EventResults* c = race.addEvent("C");
    EXPECT_EQ(eventByNumber(0, false), sel);
    EXPECT_EQ(eventByNumber(1, false), a);
    EXPECT_EQ(eventByNumber(7, false), c);
    EXPECT_EQ(eventByNumber(2, true), bSel);
    EXPECT_EQ(eventByNumber(3, true), nullptr);
    EXPECT_EQ(nonSelectEventName(9), "Sel0");
}

// A large race's first reads find their runners without waiting: a row that starts builds the
// look-up indexes of the bib and chip areas, which the first read needing each would build.
TEST(DeviceRows, ARowThatStartsMakesTheBibAndChipLookUpsReady) {
    TimingRace race(30);
    race.addEvent("Finish");
    auto built = [] {
        std::vector<bool> areas;
        SearchArea* area = dbState().searchAreas;
        for (int i = 0; area && i < Settings.chipFields; ++i, area = area->next) areas.push_back(area->index.built());
        return areas;
    };
    ASSERT_EQ(built(), std::vector<bool>(3, false));
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, qvtest::freeTcpPort(), 9600, true, false, DEV_OPEN_INTERFACE, "1", error))
        << error;
    EXPECT_EQ(built(), std::vector<bool>(3, true));
    EXPECT_EQ(chipFieldsRecord("X17"), 17);
}

TEST(DeviceRows, UnchangedLinesKeepTheirRowAndChangedOnesRestart) {
    TimingRace race(3);
    race.addEvent("Finish");
    SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_PSION, "1", error));
    SerialIO* first = deviceRows().findByLine(0);
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_PSION, "1", error));
    EXPECT_EQ(deviceRows().findByLine(0), first);
    EXPECT_EQ(deviceRows().size(), 1);
    ASSERT_TRUE(init_ext_timer(0, false, 3, 19200, false, false, DEV_PSION, "1", error));
    EXPECT_EQ(deviceRows().size(), 1);
    EXPECT_EQ(deviceRows().findByLine(0)->baud, 19200);

    struct StartCase {
        int device;
        int baud;
        int runsAs;
        int runsAtBaud;
        char psionMode;
        unsigned char stripParity;
    } cases[] = {
        {DEV_LIGHTBOX, 9600, DEV_TIME_MACHINE, 9600, 0, 0},
        {99, 9600, DEV_TIME_MACHINE, 9600, 0, 0},
        {DEV_BAR_CODE, 9600, DEV_PSION, 9600, 'B', 1},
        {DEV_NK2000XC, 9600, DEV_NK2000XC, 4800, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(init_ext_timer(0, false, 3, c.baud, false, false, c.device, "*", error)) << c.device;
        SerialIO* row = deviceRows().findByLine(0);
        EXPECT_EQ(row->device, c.runsAs);
        EXPECT_EQ(row->baud, c.runsAtBaud);
        EXPECT_EQ(row->psionMode, c.psionMode);
        EXPECT_EQ(row->stripParity, c.stripParity);
        EXPECT_EQ(deviceRows().size(), 1);
    }
    // A port that cannot be opened.
    EXPECT_FALSE(init_ext_timer(1, false, 7, 9600, false, false, DEV_PSION, "*", error));
    EXPECT_EQ(error, "Problem initializing port 7");
}

TEST(DeviceRows, SavedLinesStartWhenTheRaceOpens) {
    TimingRace race(3);
    race.addEvent("Finish");
    SerialPeer peer;
    peer.useAsPort(4);
    Settings.autoEnableTimer = true;
    Settings.deviceRows[2].port = 4;
    Settings.deviceRows[2].device = DEV_PSION;
    Settings.deviceRows[2].lanes = "1";
    Settings.deviceRows[5].port = 5;
    Settings.deviceRows[5].started = false;
    startSavedDeviceRows();
    ASSERT_EQ(deviceRows().size(), 1);
    EXPECT_EQ(deviceRows().at(0)->row, 2);
    EXPECT_EQ(deviceRows().at(0)->event, 1);
    peer.send("B\r\n3\r\n");
    race.pollUntil([&] { return fins(race, "Finish").size() == 1; }, 3s);
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{3}));
}

TEST(DeviceRows, ChipCommandsGoOutWithCheckDigits) {
    TimingRace race(3);
    SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_CHAMPIONCHIP, "*", error));
    SerialIO* row = deviceRows().findByLine(0);
    row->send_chip_command("AB12Z  ");
    unsigned sum = ('A' + 'B' + '1' + '2' + 'Z') % 256;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    EXPECT_EQ(peer.receiveUntil("\r"), std::string("AB12Z") + digits + "\r");
    row->send_chip_command("9");
    EXPECT_EQ(peer.receiveUntil("\r"), "9\r");
}

TEST(DeviceRows, ListeningRowTakesItsConnectionsRoundRobin) {
    TimingRace race(3);
    int port = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "*", error));
    SerialIO* row = deviceRows().findByLine(0);
    int count = 0;
    row->read(count);
    EXPECT_EQ(count, 0);
    qvtest::DevicePeer peers[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(peers[i].connectTo(port));
        ASSERT_TRUE(qvtest::waitFor([&] {
            std::lock_guard lock(row->listener()->connectionsLock);
            return row->listener()->connections.size() == static_cast<size_t>(i + 1);
        }));
        peers[i].send("line " + std::to_string(i + 1) + "\r\n");
    }
    ASSERT_TRUE(qvtest::waitFor([&] {
        std::lock_guard lock(row->listener()->connectionsLock);
        for (auto& c : row->listener()->connections)
            if (!c->slot().full()) return false;
        return true;
    }));
    std::vector<std::string> taken;
    for (int i = 0; i < 3; ++i) taken.emplace_back(row->read(count));
    EXPECT_EQ(taken, (std::vector<std::string>{"line 2\r", "line 3\r", "line 1\r"}));
}

// Modem lines played by the test.
class ScriptedLines : public ModemLines {
public:
    bool read(unsigned& lines) override {
        std::lock_guard lock(mutex_);
        lines = lines_;
        ++reads_;
        readDone_.notify_all();
        return open_;
    }
    // Sets the lines and waits until the button thread has read them twice (5 s at most).
    void set(unsigned lines) {
        std::unique_lock lock(mutex_);
        lines_ = lines;
        const long until = reads_ + 2;
        if (!readDone_.wait_for(lock, std::chrono::seconds(5), [&] { return reads_ >= until; }))
            ADD_FAILURE() << "the push-button thread did not read its lines within 5 s";
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable readDone_;
    unsigned lines_ = 0;
    long reads_ = 0;
    bool open_ = true;
};

TEST(DeviceRows, PushButtonPressesBecomeTimedReads) {
    TimingRace race(3);
    race.addEvent("Start");
    race.addEvent("Finish");
    race.addEvent("Split");
    internalTimer = tickCountMs() - (12 * 3600 + 34 * 60 + 56) * 1000LL;

    auto pressOn = [](ScriptedLines& lines, unsigned line) {
        lines.set(line);
        std::this_thread::sleep_for(30ms);
        lines.set(0);
        std::this_thread::sleep_for(30ms);
    };
    auto run = [&](int k, bool newSwitch, const std::function<void(ScriptedLines&)>& presses) {
        auto lines = std::make_shared<ScriptedLines>();
        auto row = std::make_unique<SerialIO>();
        row->device = DEV_PUSH_BUTTON;
        row->row = -1;
        auto records = std::make_shared<PushRecords>();
        auto thread = std::make_unique<PBThread>(lines, records, k, newSwitch);
        thread->Start();
        row->transport = std::make_unique<PushButtons>(std::move(thread), records);
        deviceRows().add(std::move(row));
        lines->set(0);  // the thread is polling
        presses(*lines);
        race.pollFor(300ms);
        lines->close();
        deviceRows().clear();
    };
    // Each line its own event: DSR is line 2.
    run(0, true, [&](ScriptedLines& l) { pressOn(l, kModemDsr); });
    ASSERT_EQ(times(race, "Finish").size(), 1u);
    EXPECT_NEAR(times(race, "Finish")[0], 4529600, 100);
    // One event for all lines; a second press within 0.15 s is a bounce.
    run(3, true, [&](ScriptedLines& l) {
        pressOn(l, kModemCts);
        pressOn(l, kModemCts);
        std::this_thread::sleep_for(200ms);
        pressOn(l, kModemRlsd);
    });
    EXPECT_EQ(times(race, "Split").size(), 2u);
    // Without "New switch" a change either way counts and RING is ignored.
    run(1, false, [&](ScriptedLines& l) {
        l.set(kModemRing);
        std::this_thread::sleep_for(200ms);
        l.set(0);
        std::this_thread::sleep_for(200ms);
        l.set(kModemDsr);
        std::this_thread::sleep_for(200ms);
        l.set(0);
    });
    EXPECT_EQ(times(race, "Start").size(), 2u);

    unsigned char record[5];
    PBThread::makeRecord(record, 0, 2, 4529678);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 5), std::string("\xA2\x12\x34\x56\x78", 5));
    internalTimer = 0;
}

TEST(DeviceRows, SummitRowsReadThroughTheLibrary) {
    TimingRace race(20);
    race.addEvent("Start");
    race.addEvent("Finish");
    race.addEvent("FinishSel", [](EventResults& e) { e.select = 1; });
    std::string error;
    homePath = "/nonexistent/";
    EXPECT_FALSE(init_ext_timer(0, false, 5, 9600, false, false, DEV_SUMMIT, "*", error));
    EXPECT_EQ(error, "Can't load Summit DLL");
    ASSERT_FALSE(ui::HeadlessUi::instance().notices().empty());
    EXPECT_EQ(ui::HeadlessUi::instance().notices().back().text, "Need Summit DLL to use this timer.");

    homePath = QV_STAND_INS_DIR;
    EXPECT_FALSE(init_ext_timer(0, false, 99, 9600, false, false, DEV_SUMMIT, "*", error));
    EXPECT_EQ(error, "Summit cannot open serial port");
    qvtest::writeFile(race.path("summit_timer_records.txt"), "2 b 12!x 1:00:00.5\n1 s - 30\n3 b 13 1:00:01\n");
    ASSERT_TRUE(init_ext_timer(0, false, 5, 9600, false, false, DEV_SUMMIT, "*", error)) << error;
    ASSERT_TRUE(init_ext_timer(1, false, 6, 9600, false, false, DEV_SUMMIT, "*", error)) << error;
    race.pollFor(200ms);
    // Event 3 is beyond the last: the last event, whose select event takes the read too.
    EXPECT_EQ(fins(race, "FinishSel"), (std::vector<int>{12, 13}));
    EXPECT_EQ(times(race, "FinishSel"), (std::vector<int>{360050, 360100}));
    EXPECT_EQ(times(race, "Start"), (std::vector<int>{3000}));
    EXPECT_TRUE(fins(race, "Finish").empty());
    deviceRows().clear();
    unloadSummitLibrary();
    homePath.clear();
}

TEST(FileSenders, FilesGoOutLineByLineWithPauses) {
    TimingRace race(1);
    SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_PSION, "*", error));
    qvtest::writeFile(race.path("out.txt"), "first\r\n<PAUSE 1>\r\n<pause 1>\r\nlast\r\n");
    auto started = std::chrono::steady_clock::now();
    deviceRows().findByPort(3)->send_file(race.path("out.txt"));
    EXPECT_EQ(peer.receiveUntil("first\r\n"), "first\r\n");
    EXPECT_EQ(peer.receiveUntil("last\r\n"), "<pause 1>\r\nlast\r\n");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);

    // Cancel during a pause.
    qvtest::writeFile(race.path("long.txt"), "one\r\n<PAUSE 30>\r\ntwo\r\n");
    deviceRows().findByPort(3)->send_file(race.path("long.txt"));
    EXPECT_EQ(peer.receiveUntil("one\r\n"), "one\r\n");
    SerIOBusy::instance().requestCancel();
    EXPECT_EQ(peer.receiveFor(1500ms), "");
    EXPECT_TRUE(qvtest::waitFor([] { return !ui::HeadlessUi::instance().waitDialogOpen(); }, 3s));

    // A listing's TCP destination.
    int port = qvtest::freeTcpPort();
    qvtest::DevicePeer board;
    ASSERT_TRUE(board.listenOn(port));
    auto connection = std::make_unique<WComm>();
    ASSERT_FALSE(connection->connectServer("127.0.0.1", port));
    ASSERT_TRUE(board.acceptOne());
    auto sender = std::make_shared<TCPDestThread>(std::move(connection), race.path("out.txt"));
    sender->Start();
    EXPECT_EQ(board.receiveUntil("last\r\n"), "first\r\n<pause 1>\r\nlast\r\n");
    EXPECT_TRUE(board.waitForClose());
    EXPECT_TRUE(sender->waitForEnd(2000));
}

// A device thread whose reading throws ends with a notice, and the program goes on.
class ThrowingDevice : public DeviceThread {
public:
    ~ThrowingDevice() override { joinThread(); }

protected:
    int Run() override { throw std::runtime_error("a frame read past its end"); }
};

TEST(DeviceThreads, AThreadWhoseReadingThrowsEndsAndSaysSo) {
    ThrowingDevice device;
    device.Start();
    ASSERT_TRUE(device.waitForEnd(30000));
    EXPECT_EQ(device.GetStatus(), DeviceThread::Finished);
    EXPECT_EQ(device.exitCode(), 1);
    bool told = false;
    for (const auto& notice : ui::HeadlessUi::instance().notices())
        told = told || (notice.text.rfind("A device's reading stopped: ", 0) == 0 &&
                        notice.text.find("a frame read past its end") != std::string::npos);
    EXPECT_TRUE(told);
}

}  // namespace
