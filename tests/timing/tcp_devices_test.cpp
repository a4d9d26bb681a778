#include "core/event_log.h"
#include "core/settings.h"
#include "racedb/event_definitions.h"
#include "racedb/result_files.h"
#include "support/log_records.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "racedb/results_store.h"
#include "support/device_peer_helpers.h"
#include "timing/chip_formats.h"
#include "timing/chronotrack_connections.h"
#include "timing/device_rows.h"
#include "timing/external_timer_lines.h"
#include "timing/device_table.h"
#include "timing/listen_thread.h"
#include "timing/poll_thread_calls.h"
#include "timing/read_arrival.h"
#include "timing/serial_io.h"
#include "timing/waiting_reads.h"
#include "timing_race_helpers.h"
#include "racedb/database_state.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "support/race_stand_ins.h"
#include "support/scoped_install.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::BackgroundPoll;
using qvtest::DevicePeer;
using qvtest::TimingRace;
using qvtest::waitFor;

std::vector<int> fins(TimingRace& race, const char* event) { return TimingRace::finishers(*race.event(event)); }
std::vector<int> times(TimingRace& race, const char* event) { return TimingRace::times(*race.event(event)); }

bool startTcpRow(int line, int device, int port, const char* eventText = "*") {
    std::string error;
    bool started = init_ext_timer(line, false, port, 9600, true, false, device, eventText, error);
    EXPECT_TRUE(started) << error;
    return started;
}

// A ChampionChip-form read of a chip at a time of day.
std::string chipRead(const std::string& chip, const std::string& time) {
    std::string c = chip;
    c.resize(7, ' ');
    return c + time + "010200000000";
}

// A ChampionChip-form read of runner n's first chip, at 10:00:00 plus n hundredths, as a line.
std::string runnerRead(int n) {
    const int t = 3600000 + n;
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", t / 360000, t / 6000 % 60, t / 100 % 60, t % 100 * 10);
    return chipRead("C" + std::to_string(n), time) + "\r\n";
}

// The lines waiting in a listening row's connections.
long queuedLines(ListenThread* listener) {
    std::lock_guard lock(listener->connectionsLock);
    long lines = 0;
    for (auto& connection : listener->connections) lines += connection->slot().lines();
    return lines;
}

// Every runner 1..count stored exactly once, and the reads of each connection in the order
// sent (runners in ascending order on each connection; senderOf gives runner n's).
void expectEachReadOnceInSendOrder(const std::vector<int>& stored, int count, int senders,
                                   const std::function<int(int)>& senderOf) {
    std::vector<int> seen(static_cast<size_t>(count) + 1, 0), last(static_cast<size_t>(senders), 0);
    int outOfOrder = 0, unknown = 0;
    for (int fin : stored) {
        if (fin < 1 || fin > count) {
            ++unknown;
            continue;
        }
        ++seen[static_cast<size_t>(fin)];
        int& previous = last[static_cast<size_t>(senderOf(fin))];
        if (fin < previous) ++outOfOrder;
        previous = fin;
    }
    int missing = 0, twice = 0;
    for (int n = 1; n <= count; ++n) {
        missing += seen[static_cast<size_t>(n)] == 0;
        twice += seen[static_cast<size_t>(n)] > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(outOfOrder, 0);
}

class TcpDevices : public ::testing::Test {
protected:
    void SetUp() override {
        race.addEvent("Start");
        race.addEvent("Finish");
        port = qvtest::freeTcpPort();
    }
    TimingRace race{20};
    int port = 0;
};

TEST_F(TcpDevices, JChipGreetingResendAndSplitLines) {
    ASSERT_TRUE(startTcpRow(0, DEV_JCHIP, port));
    BackgroundPoll poll;
    DevicePeer reader;
    ASSERT_TRUE(reader.connectTo(port));
    reader.send("N0010Finish\r");
    EXPECT_EQ(reader.receiveUntil("\r"), "S0010\r");
    // Two reads in one send, then one split over two sends.
    reader.send("C1     010:00:00.000000001\r\nC2     010:00:01.000000001\r\nC3     010:0");
    std::this_thread::sleep_for(100ms);
    reader.send("0:02.000000001\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 3; }));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(times(race, "Finish"), (std::vector<int>{3600000, 3600100, 3600200}));

    // The reader reconnects and sends its reads again: nothing is stored twice.
    reader.close();
    ASSERT_TRUE(reader.connectTo(port));
    reader.send("N0001Finish\r");
    EXPECT_EQ(reader.receiveUntil("\r"), "S0001\r");
    reader.send(
        "C1     010:00:00.000000001\r\nC2     010:00:01.000000001\r\nC3     010:00:02.000000001\r\n"
        "C4     010:00:03.000000001\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 4; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{1, 2, 3, 4}));

    // The event's result files hold the reads.
    poll.stop();
    ASSERT_TRUE(writeres(*race.event("Finish"), race.folder(), true));
    EXPECT_EQ(qvtest::readFile(race.path("Finish.FN2")), std::string("\1\0\2\0\3\0\4\0", 8));
    const int stored[] = {3600000, 3600100, 3600200, 3600300};
    EXPECT_EQ(qvtest::readFile(race.path("Finish.TM4")), std::string(reinterpret_cast<const char*>(stored), 16));
}

TEST_F(TcpDevices, JChipAtAnUnknownLocationIsRefused) {
    ASSERT_TRUE(startTcpRow(0, DEV_JCHIP, port));
    BackgroundPoll poll;
    DevicePeer reader;
    ASSERT_TRUE(reader.connectTo(port));
    reader.send("N0001Nowhere\r");
    EXPECT_TRUE(reader.waitForClose());
}

// A reader that fails its opening dialogue is told in a notice: no box holds the row's thread.
TEST_F(TcpDevices, AJChipReaderThatFailsItsGreetingIsANoticeNotABox) {
    ASSERT_TRUE(startTcpRow(0, DEV_JCHIP, port));
    BackgroundPoll poll;
    struct Case {
        const char* name;
        const char* greeting;
        const char* notice;
    };
    const Case cases[] = {
        {"no greeting", "", "No message received from J-chip"},
        {"another greeting", "X0001Finish\r", "Initial command from J-chip should be \"N\""},
    };
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless.reset();
        DevicePeer reader;
        ASSERT_TRUE(reader.connectTo(port));
        if (*c.greeting) reader.send(c.greeting);
        reader.close();
        EXPECT_TRUE(waitFor([&] {
            for (const auto& notice : headless.notices())
                if (notice.text.find(c.notice) != std::string::npos) return true;
            return false;
        })) << "no notice";
        EXPECT_TRUE(headless.boxes().empty());
    }
}

TEST_F(TcpDevices, AJChipReaderAtANewLocationIsAnsweredOnceItsEventIsKnownWhileAllReadOn) {
    qvtest::LocationQuestionsToUi questions;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), questions);
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    ASSERT_TRUE(startTcpRow(0, DEV_JCHIP, port));
    BackgroundPoll poll;
    DevicePeer waiting, other;
    ASSERT_TRUE(waiting.connectTo(port));
    waiting.send("N0010MAT9\r");
    ASSERT_TRUE(waitFor([&] { return headless.openQuestions().size() == 1; }));
    // Another reader of the row is greeted, and its reads stored, while the question is open.
    ASSERT_TRUE(other.connectTo(port));
    other.send("N0001Finish\r");
    EXPECT_EQ(other.receiveUntil("\r"), "S0001\r");
    other.send("C1     010:00:00.000000001\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 1; }));
    EXPECT_EQ(waiting.receiveFor(0ms), "") << "the reader was answered before its event was known";
    // A read the waiting reader sends meanwhile is taken by its connection and waits in the
    // row's queue for the answer.
    waiting.send("C3     010:00:02.000000001\r\n");
    ASSERT_TRUE(waitFor([&] {
        size_t held = 0;
        EXPECT_TRUE(runOnPollThread([&] { held = deviceRows().findByLine(0)->chipDecoder.held.size(); }, nullptr));
        return held == 1;
    })) << "the connection did not go on reading";

    // Put off (Esc), the chooser is listed among the reads without an event with its waiting
    // read; chosen there, it comes up again.
    ASSERT_TRUE(headless.putOffOpenQuestion());
    std::vector<ReadsOfLocation> listed;
    ASSERT_TRUE(runOnPollThread([&] { listed = readsWithoutEvent(); }, nullptr));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].location, "MAT9");
    EXPECT_EQ(listed[0].waiting, 1);
    EXPECT_EQ(listed[0].ignored, 0);
    bool askedAgain = false;
    ASSERT_TRUE(runOnPollThread([&] { askedAgain = askAgainAboutLocation("MAT9"); }, nullptr));
    EXPECT_TRUE(askedAgain);
    ASSERT_EQ(headless.openQuestions().size(), 2u);
    EXPECT_TRUE(headless.openQuestions().back().question.takesFocus) << "asked for, it takes the keys";
    EXPECT_EQ(waiting.receiveFor(0ms), "");

    // Start, line 0 of the chooser: the reader is answered and its reads go to the Start.
    ASSERT_TRUE(headless.answerOpenQuestion({ui::BoxAnswer::Ok, 0}));
    EXPECT_EQ(waiting.receiveUntil("\r"), "S0010\r");
    waiting.send("C2     010:00:01.000000001\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Start").size() == 2; }));
    EXPECT_EQ(fins(race, "Start"), (std::vector<int>{3, 2}));
    EXPECT_EQ(headless.questions().size(), 2u);
}

// A reader whose new location is set aside ("Ignore these reads") is refused once the answer
// comes: its connection ends, and the read it sent meanwhile is logged as ignored, not lost.
TEST_F(TcpDevices, AJChipReaderWhoseLocationIsSetAsideIsRefusedAndItsReadLogged) {
    qvtest::LocationQuestionsToUi questions;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), questions);
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    ASSERT_TRUE(startTcpRow(0, DEV_JCHIP, port));
    BackgroundPoll poll;
    DevicePeer reader;
    ASSERT_TRUE(reader.connectTo(port));
    reader.send("N0010MAT8\r");
    ASSERT_TRUE(waitFor([&] { return headless.openQuestions().size() == 1; }));
    reader.send("C4     010:00:03.000000001\r\n");
    ASSERT_TRUE(waitFor([&] {
        size_t held = 0;
        EXPECT_TRUE(runOnPollThread([&] { held = deviceRows().findByLine(0)->chipDecoder.held.size(); }, nullptr));
        return held == 1;
    })) << "the connection did not go on reading";
    ASSERT_TRUE(headless.answerOpenQuestion({ui::BoxAnswer::No, -1}));
    EXPECT_TRUE(reader.waitForClose());
    EXPECT_TRUE(waitFor([&] {
        for (const std::string& line : race.ignoredReads())
            if (line.find("reason: Location ignored") != std::string::npos && line.find("C4") != std::string::npos)
                return true;
        return false;
    })) << "the waiting read was not logged";
    EXPECT_TRUE(fins(race, "Start").empty());
    EXPECT_TRUE(fins(race, "Finish").empty());
}

// Holds the poll thread in a call of its queue until released.
class HeldPollThread {
public:
    HeldPollThread() {
        holder_ = std::thread([this] {
            runOnPollThread(
                [this] {
                    held_ = true;
                    while (!released_) std::this_thread::sleep_for(5ms);
                },
                nullptr);
        });
        EXPECT_TRUE(waitFor([&] { return held_.load(); })) << "the poll thread never took the call";
    }
    ~HeldPollThread() {
        released_ = true;
        holder_.join();
    }

private:
    std::atomic<bool> held_{false}, released_{false};
    std::thread holder_;
};

// A reader's location is resolved on its connection's thread from the published map, so its
// greeting never waits for the poll thread; a location mapped by the chooser joins the map.
TEST_F(TcpDevices, AReaderAtAMappedLocationIsGreetedWhileThePollThreadIsHeld) {
    qvtest::writeFile(race.path("events_mapping.ini"), "MAT7=Finish\r\n");
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    headless.scriptLaterAnswer({ui::BoxAnswer::Yes, -1});  // keep the mapping file
    ASSERT_NE(eventsMapping(), nullptr);
    qvtest::LocationQuestionsToUi questions;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), questions);
    ASSERT_TRUE(startTcpRow(0, DEV_JCHIP, port));
    BackgroundPoll poll;
    {
        HeldPollThread held;
        DevicePeer reader;
        ASSERT_TRUE(reader.connectTo(port));
        reader.send("N0010mat7\r");
        EXPECT_EQ(reader.receiveUntil("\r", 3s), "S0010\r") << "the mapping file's location waited for the poll";
    }

    // MAT9 is new: the chooser maps it to the Finish (line 1) and the map has it from then on.
    DevicePeer first;
    ASSERT_TRUE(first.connectTo(port));
    first.send("N0011MAT9\r");
    ASSERT_TRUE(waitFor([&] { return headless.openQuestions().size() == 1; }));
    ASSERT_TRUE(headless.answerOpenQuestion({ui::BoxAnswer::Ok, 1}));
    EXPECT_EQ(first.receiveUntil("\r"), "S0011\r");
    {
        HeldPollThread held;
        DevicePeer second;
        ASSERT_TRUE(second.connectTo(port));
        second.send("N0012MAT9\r");
        EXPECT_EQ(second.receiveUntil("\r", 3s), "S0012\r") << "the chosen location waited for the poll";
    }
}

TEST_F(TcpDevices, RaceResultPassingsByTimingPoint) {
    ASSERT_TRUE(startTcpRow(0, DEV_RACE_RESULT, port));
    BackgroundPoll poll;
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    EXPECT_EQ(decoder.receiveUntil("\r\n"), "SETPROTOCOL;2.0\r\n");
    decoder.send("SETPROTOCOL;ONLY 2.0\r\n");
    EXPECT_EQ(decoder.receiveUntil("\r\n"), "STARTOPERATION\r\n");
    decoder.send("STARTOPERATION;OK\r\n");
    EXPECT_EQ(decoder.receiveUntil("\r\n"), "SETPUSHPASSINGS;1;0\r\n");
    decoder.send("SETPUSHPASSINGS;OK\r\n");
    std::this_thread::sleep_for(200ms);
    decoder.send("#READY\r\n");
    std::this_thread::sleep_for(200ms);
    std::string fields = ";0;0;0;0;0;0;0;0;0;0;0;0";
    decoder.send("#P;1;C5;x;10:00:00.123" + fields + ";Finish\r\n#P;2;C6;x;10:00:01.000" + fields + ";Finish\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6}));
    EXPECT_EQ(times(race, "Finish"), (std::vector<int>{3600013, 3600100}));
}

TEST_F(TcpDevices, ChronoTrackStreamWithLocationsPingsAndLongSplitLines) {
    connection_ids().clear();
    ASSERT_TRUE(startTcpRow(0, DEV_CHRONOTRACK, port));
    BackgroundPoll poll;
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    decoder.send("ChronoTrack Simulator 1.0\r\n");
    std::string init = decoder.receiveUntil("getlocations\r\n");
    EXPECT_EQ(init, "Quoravel~Version " + getVersionString() +
                        "~5\r\nlocation=multi\r\nstream-mode=push\r\ntagevent-format=CT01_33\r\nnewlocations=true\r\n"
                        "getconnectionid\r\ngetlocations\r\n");
    EXPECT_EQ(decoder.receiveUntil("start\r\n"), "start\r\n");
    decoder.send("Finish~newlocation\r\nack~getconnectionid~CONN42\r\n");
    EXPECT_EQ(decoder.receiveUntil("start~Finish\r\n"), "start~Finish\r\n");
    EXPECT_EQ(decoder.receiveUntil("start~Finish\r\n"), "start~Finish\r\n");
    decoder.send("ping\r\n");
    EXPECT_EQ(decoder.receiveUntil("ack~ping\r\n"), "ack~ping\r\n");
    // Two reads in one send; a read longer than 63 characters split early.
    decoder.send("CT01_33~1~Finish~5~10:00:00.00~1\r\nCT01_33~2~Finish~6~10:00:01.00~1\r\nCT01_");
    std::this_thread::sleep_for(100ms);
    decoder.send("33~3~Finish~7~10:00:02.00~1~" + std::string(60, 'z') + "\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 3; }));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(times(race, "Finish"), (std::vector<int>{3600000, 3600100, 3600200}));
    auto entries = connection_ids().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "CONN42");
    EXPECT_EQ(entries[0].location, "Finish");
    EXPECT_EQ(entries[0].status, 3);

    // Times before 1970 are told once for the connection, in a notice that waits for nobody; the
    // results files cannot hold such a time, and the reads are refused.
    decoder.send("CT01_33~4~Finish~8~-00:00:01.00~1\r\nCT01_33~5~Finish~9~-00:00:02.00~1\r\n");
    auto told = [] {
        size_t n = 0;
        for (const auto& notice : ui::HeadlessUi::instance().notices())
            n += notice.text.starts_with("Received an invalid time.");
        return n;
    };
    // The notice follows the reads' storing on the poll thread.
    EXPECT_TRUE(waitFor([&] { return told() > 0; }));
    EXPECT_EQ(told(), 1u);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6, 7}));
}

TEST_F(TcpDevices, ChronoTrackReconnectionResumesFromTheStoredNumber) {
    connection_ids().clear();
    ASSERT_TRUE(startTcpRow(0, DEV_CHRONOTRACK, port));
    BackgroundPoll poll;
    auto handshake = [&](DevicePeer& decoder, const char* startReply) {
        decoder.send("SimpleClient~0\r\n");
        decoder.receiveUntil("start\r\n");
        decoder.send("ack~getconnectionid~CONN7\r\n");
        EXPECT_EQ(decoder.receiveUntil("\r\n"), startReply);
    };
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    handshake(decoder, "start~\r\n");
    decoder.send("CT01_33~1~Finish~5~10:00:00.00~1\r\nCT01_33~2~Finish~6~10:00:01.00~1\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
    decoder.close();
    ASSERT_TRUE(decoder.connectTo(port));
    handshake(decoder, "start~~0\r\n");
    decoder.send("CT01_33~2~Finish~6~10:00:01.00~1\r\nCT01_33~3~Finish~7~10:00:02.00~1\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 3; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6, 7}));
}

TEST_F(TcpDevices, MyLapsStoresMarkersPingsAndSplitMessages) {
    ASSERT_TRUE(startTcpRow(0, DEV_CHAMPIONCHIP, port));
    BackgroundPoll poll;
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    decoder.send("Finish@Store@" + chipRead("C5", "10:00:00.000") + "@" + chipRead("C6", "10:00:01.000") + "@12@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("$\r"), "Quoravel@AckStore@12@$\r");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
    // A store message over two sends, a line without its end, then a marker message.
    std::string store = "Finish@Store@" + chipRead("C7", "10:00:02.000") + "@13@$\r\n";
    decoder.send("Finish@Store@junk\r\n" + store.substr(0, 20));
    std::this_thread::sleep_for(100ms);
    decoder.send(store.substr(20) + "Finish@Marker@a|b|c@d|e|f@7@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("13@$\r"), "Quoravel@AckStore@13@$\r");
    EXPECT_EQ(decoder.receiveUntil("$\r"), "Finish@AckMarker@7@$\r");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 3; }));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(qvtest::readFile(race.path("guntime.ini")), "Finish\ta\tb\tc\nFinish\td\te\tf\n");
    decoder.send("Finish@Pong@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("Quoravel@Ping@$"), "Quoravel@AckPong@$Quoravel@Ping@$");
}

// While the workstation can keep its reads neither on its disk nor at its server, a MyLaps
// store is neither taken nor acknowledged: the decoder keeps it and sends it again, and that
// store is taken once the reads can be kept here again.
TEST_F(TcpDevices, AMyLapsStoreIsLeftWithTheDecoderWhileItsReadsCannotBeKept) {
    ASSERT_TRUE(startTcpRow(0, DEV_CHAMPIONCHIP, port));
    BackgroundPoll poll;
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    struct Reset {
        ~Reset() { letDevicesKeepReads(false); }
    } reset;
    letDevicesKeepReads(true);
    const std::string store = "Finish@Store@" + chipRead("C5", "10:00:00.000") + "@12@$\r\n";
    decoder.send(store + "Finish@Marker@a|b|c@7@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("$\r"), "Finish@AckMarker@7@$\r") << "the store was acknowledged";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(fins(race, "Finish").empty()) << "the store was taken";
    letDevicesKeepReads(false);
    decoder.send(store);
    EXPECT_EQ(decoder.receiveUntil("$\r"), "Quoravel@AckStore@12@$\r");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 1; }));
}

// A store from a new location is acknowledged at once and its reads wait in the row's queue
// for the answer; the decoder's other stores and its markers go on meanwhile.
TEST_F(TcpDevices, AMyLapsStoreAtANewLocationIsAcknowledgedWhileItsEventIsAskedFor) {
    qvtest::LocationQuestionsToUi questions;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), questions);
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    ASSERT_TRUE(startTcpRow(0, DEV_CHAMPIONCHIP, port));
    BackgroundPoll poll;
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    decoder.send("MAT5@Store@" + chipRead("C1", "10:00:00.000") + "@1@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("$\r", 10s), "Quoravel@AckStore@1@$\r") << "the store waited for the answer";
    ASSERT_TRUE(waitFor([&] { return headless.openQuestions().size() == 1; }));
    decoder.send("Finish@Store@" + chipRead("C2", "10:00:01.000") + "@2@$\r\nFinish@Marker@a|b|c@3@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("$\r", 10s), "Quoravel@AckStore@2@$\r");
    EXPECT_EQ(decoder.receiveUntil("$\r", 10s), "Finish@AckMarker@3@$\r");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return qvtest::readFile(race.path("guntime.ini")) == "Finish\ta\tb\tc\n"; }));
    EXPECT_TRUE(fins(race, "Start").empty());

    // Start, line 0 of the chooser: the waiting read goes there; the next store of MAT5 too.
    ASSERT_TRUE(headless.answerOpenQuestion({ui::BoxAnswer::Ok, 0}));
    EXPECT_TRUE(waitFor([&] { return fins(race, "Start").size() == 1; }));
    decoder.send("MAT5@Store@" + chipRead("C3", "10:00:02.000") + "@4@$\r\n");
    EXPECT_EQ(decoder.receiveUntil("$\r", 10s), "Quoravel@AckStore@4@$\r");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Start").size() == 2; }));
    EXPECT_EQ(fins(race, "Start"), (std::vector<int>{1, 3}));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{2}));
    EXPECT_EQ(headless.questions().size(), 1u);
}

// While the poll thread is busy, a MyLaps decoder's markers and stores are still acknowledged:
// the poll writes the markers and stores the reads once it is free again.
TEST_F(TcpDevices, MyLapsMarkersAndStoresAreAcknowledgedWhileThePollThreadIsHeld) {
    ASSERT_TRUE(startTcpRow(0, DEV_CHAMPIONCHIP, port));
    BackgroundPoll poll;
    DevicePeer decoder;
    ASSERT_TRUE(decoder.connectTo(port));
    {
        HeldPollThread held;
        decoder.send("Finish@Marker@a|b|c@7@$\r\nFinish@Store@" + chipRead("C4", "10:00:00.000") + "@8@$\r\n");
        EXPECT_EQ(decoder.receiveUntil("$\r", 10s), "Finish@AckMarker@7@$\r") << "the marker waited for the poll";
        EXPECT_EQ(decoder.receiveUntil("$\r", 10s), "Quoravel@AckStore@8@$\r");
        EXPECT_TRUE(fins(race, "Finish").empty());
    }
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return qvtest::readFile(race.path("guntime.ini")) == "Finish\ta\tb\tc\n"; }));
}

TEST(TcpReconnects, StoresLargerThanOneTakeFromTwoConnectionsAreEachReadWhole) {
    // Each store holds more reads than one take of the poll: a take ends at a read's '@',
    // never inside a read that the other connection's take would follow.
    constexpr int kReadsEach = 400;
    constexpr int kConnections = 2;
    TimingRace race(kReadsEach * kConnections);
    race.addEvent("Start");
    race.addEvent("Finish");
    const int port = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(0, DEV_CHAMPIONCHIP, port));
    race.pollFor(50ms);  // publishes the events' locations: the stores are acknowledged without the poll
    DevicePeer devices[kConnections];
    for (int k = 0; k < kConnections; ++k) {
        ASSERT_TRUE(devices[k].connectTo(port));
        std::string store = "Finish@Store@";
        for (int i = 1; i <= kReadsEach; ++i) {
            const int n = k * kReadsEach + i;
            std::string line = runnerRead(n);
            store += line.substr(0, line.size() - 2) + "@";
        }
        ASSERT_GT(store.size(), static_cast<size_t>(kReadBufferSize));
        devices[k].send(store + std::to_string(k + 1) + "@$\r\n");
        EXPECT_EQ(devices[k].receiveUntil("$\r"), "Quoravel@AckStore@" + std::to_string(k + 1) + "@$\r");
    }
    ListenThread* listener = deviceRows().findByLine(0)->listener();
    ASSERT_TRUE(waitFor([&] { return queuedLines(listener) == kReadsEach * kConnections; }))
        << "both stores wait for the poll";
    EventResults* finish = race.event("Finish");
    race.pollUntil([&] { return TimingRace::finishers(*finish).size() >= kReadsEach * kConnections; });
    race.pollFor(200ms);
    expectEachReadOnceInSendOrder(TimingRace::finishers(*finish), kReadsEach * kConnections, kConnections,
                                  [](int n) { return (n - 1) / kReadsEach; });
    deviceRows().clear();
}

TEST(TcpReconnects, ALineLongerThanAReceiveIsDroppedByItsConnectionAlone) {
    TimingRace race(4);
    race.addEvent("Start");
    race.addEvent("Finish");
    const int port = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "2"));
    auto read = [](int n) { return "QVBI," + std::to_string(n) + ",10:00:0" + std::to_string(n) + ".000,Finish\r\n"; };
    DevicePeer noisy, other;
    ASSERT_TRUE(noisy.connectTo(port));
    ASSERT_TRUE(other.connectTo(port));
    noisy.send(std::string(5000, 'Z'));
    std::this_thread::sleep_for(100ms);
    race.pollFor(100ms);
    other.send(read(2));
    std::this_thread::sleep_for(100ms);
    noisy.send("ZZZ\r\n" + read(1));
    EventResults* finish = race.event("Finish");
    race.pollUntil([&] { return TimingRace::finishers(*finish).size() >= 2; });
    race.pollFor(200ms);
    std::vector<int> stored = TimingRace::finishers(*finish);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int>{1, 2})) << "the other connection's read is not glued to the noise";
    deviceRows().clear();
}

TEST(TcpReconnects, AReadAfterNoiseWithoutALineEndIsStillTaken) {
    // 129 characters of noise, then a read without a line end between: the byte past 128
    // drops what was held and the read starts a new line.
    TimingRace race(4);
    race.addEvent("Start");
    race.addEvent("Finish");
    const int port = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "2"));
    DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    device.send(std::string(129, 'Z') + "QVBI,3,10:00:03.000,Finish\r\n");
    EventResults* finish = race.event("Finish");
    race.pollUntil([&] { return !TimingRace::finishers(*finish).empty(); });
    EXPECT_EQ(TimingRace::finishers(*finish), (std::vector<int>{3}));
    deviceRows().clear();
}

TEST(TcpActiveTiming, GreetingAndReadsTable) {
    struct Case {
        const char* name;
        std::vector<std::string> sends;  // the greeting's answer is awaited after the first
    };
    const std::string reads = "Finish|0005|C5|240505100000000||1\r\nStart|0006|C6|240505090000000||1\r\n";
    const Case cases[] = {
        {"reads after the answer", {"INI_CON|Box 1\r\n", reads}},
        {"reads in the greeting's send", {"INI_CON|Box 1\r\n" + reads}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimingRace race;
        race.addEvent("Start");
        race.addEvent("Finish");
        const int port = qvtest::freeTcpPort();
        if (!startTcpRow(0, DEV_ACTIVE_TIMING, port)) continue;
        BackgroundPoll poll;
        DevicePeer decoder;
        ASSERT_TRUE(decoder.connectTo(port));
        decoder.send(c.sends[0]);
        EXPECT_EQ(decoder.receiveUntil("\r\n"), "ACK_CON|Quoravel|" + getVersionString() + "|Box 1\r\n");
        for (size_t i = 1; i < c.sends.size(); ++i) decoder.send(c.sends[i]);
        EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 1 && fins(race, "Start").size() == 1; }));
        EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5}));
        EXPECT_EQ(times(race, "Start"), (std::vector<int>{3240000}));
    }
}

TEST_F(TcpDevices, RfidSetsNoTimeSendsRAndStopsWithS) {
    Settings.useAmbBib = true;
    DevicePeer controller;
    ASSERT_TRUE(controller.listenOn(port));
    ui::HeadlessUi::instance().scriptInput("127.0.0.1");
    ui::HeadlessUi::instance().scriptLaterAnswer({ui::BoxAnswer::No, -1});
    ASSERT_TRUE(startTcpRow(0, DEV_RFID, port, "2"));
    ASSERT_TRUE(controller.acceptOne());
    EXPECT_EQ(controller.receiveUntil("R"), "R");
    {
        BackgroundPoll poll;
        controller.send("Connected");
        controller.send("1000,5,36000,0,12345678\n1000,6,36001,500,12345678\n");
        EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
    }
    EXPECT_EQ(times(race, "Finish"), (std::vector<int>{3600000, 3600150}));
    deviceRows().clear();
    EXPECT_EQ(controller.receiveUntil("S"), "S");
    Settings.useAmbBib = false;
}

// Setting the controller's time: the question is asked for later and what was sent and
// answered are notices, so no box holds the row's thread.
TEST_F(TcpDevices, RfidSetsTheTimeAndToldTheAnswerInANotice) {
    DevicePeer controller;
    ASSERT_TRUE(controller.listenOn(port));
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    headless.scriptInput("127.0.0.1");
    headless.scriptLaterAnswer({ui::BoxAnswer::Yes, -1});
    ASSERT_TRUE(startTcpRow(0, DEV_RFID, port, "2"));
    ASSERT_TRUE(controller.acceptOne());
    EXPECT_EQ(controller.receiveUntil("\r\n").rfind("'t ", 0), 0u);
    controller.send("OK");
    EXPECT_EQ(controller.receiveUntil("R"), "R");
    EXPECT_TRUE(waitFor([&] {
        for (const auto& notice : headless.notices())
            if (notice.text.find("Received from RFID: OK") != std::string::npos) return true;
        return false;
    })) << "no notice of the answer";
    EXPECT_TRUE(headless.boxes().empty()) << "no box on the row's thread";
    EXPECT_EQ(headless.questions().size(), 1u);
    deviceRows().clear();
}

// While the time question of an RFID row is open, only that connection waits: the controller
// gets nothing, another row's reads are stored, and stopping the rows takes the question down.
TEST_F(TcpDevices, AnOpenRfidQuestionHoldsOnlyItsOwnConnection) {
    DevicePeer controller;
    ASSERT_TRUE(controller.listenOn(port));
    ui::HeadlessUi& headless = ui::HeadlessUi::instance();
    headless.scriptInput("127.0.0.1");
    ASSERT_TRUE(startTcpRow(0, DEV_RFID, port, "2"));
    ASSERT_TRUE(controller.acceptOne());
    ASSERT_TRUE(waitFor([&] { return headless.openQuestions().size() == 1; })) << "the time question is not open";
    EXPECT_TRUE(headless.boxes().empty());

    const int jchipPort = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(1, DEV_JCHIP, jchipPort));
    {
        BackgroundPoll poll;
        DevicePeer reader;
        ASSERT_TRUE(reader.connectTo(jchipPort));
        reader.send("N0010Finish\r");
        EXPECT_EQ(reader.receiveUntil("\r"), "S0010\r");
        reader.send("C1     010:00:00.000000001\r\nC2     010:00:01.000000001\r\n");
        EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; })) << "reads waited for the question";
    }
    EXPECT_EQ(controller.receiveFor(200ms), "") << "the controller was started before the answer";
    ASSERT_EQ(headless.openQuestions().size(), 1u);

    deviceRows().clear();
    EXPECT_TRUE(headless.openQuestions().empty()) << "the question stays up for a stopped row";
}

TEST_F(TcpDevices, MacshaStartAndReadsByBib) {
    DevicePeer reader;
    ASSERT_TRUE(reader.listenOn(port));
    ui::HeadlessUi::instance().scriptInput("16");  // the reader on this computer
    std::thread device([&] {
        ASSERT_TRUE(reader.acceptOne());
        reader.receiveUntil("PUSHTAGS; true\r\n");
        reader.send("PUSHTAGS;true\r\n");
        std::this_thread::sleep_for(50ms);
        reader.send("HELLO_ONE4ALL\r\n");
        reader.receiveUntil("START\r\n");
        reader.send("START;OK\r\n");
        std::this_thread::sleep_for(50ms);
        reader.send("STATUS;1\r\n");
        std::this_thread::sleep_for(100ms);
        reader.send("xxxx;yyyy;5;zzzz;10:00:00,5\r\nxxxx;yyyy;6;zzzz;10:00:01.000\r\n");
    });
    ASSERT_TRUE(startTcpRow(0, DEV_MACSHA, port, "2"));
    BackgroundPoll poll;
    device.join();
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6}));
    EXPECT_EQ(times(race, "Finish"), (std::vector<int>{3600001, 3600100}));
}

TEST_F(TcpDevices, MacshaStoppedInTheDialogIsToldToStop) {
    DevicePeer reader;
    ASSERT_TRUE(reader.listenOn(port));
    ui::HeadlessUi::instance().scriptInput("16");  // the reader on this computer
    std::thread device([&] {
        ASSERT_TRUE(reader.acceptOne());
        reader.receiveUntil("PUSHTAGS; true\r\n");
        reader.send("PUSHTAGS;true\r\nHELLO_ONE4ALL\r\n");
        reader.receiveUntil("START\r\n");
        reader.send("START;OK\r\n");
    });
    ASSERT_TRUE(startTcpRow(0, DEV_MACSHA, port, "2"));
    device.join();
    ASSERT_TRUE(deviceRows().findByLine(0));

    const auto saved = Settings.deviceRows;
    ExternalTimerLines lines = savedTimerLines();
    lines[0].port = std::to_string(port);
    lines[0].startStop = "Stop";
    std::vector<std::string> problems;
    EXPECT_TRUE(applyTimerLines(lines, problems));
    Settings.deviceRows = saved;
    EXPECT_FALSE(deviceRows().findByLine(0));
    EXPECT_EQ(reader.receiveUntil("STOP\r\n"), "STOP\r\n");
}

TEST_F(TcpDevices, BlueBoxFramesAndGenericLinesOutbound) {
    DevicePeer box;
    ASSERT_TRUE(box.listenOn(port));
    ui::HeadlessUi::instance().scriptInput("127.0.0.1");
    ASSERT_TRUE(startTcpRow(0, DEV_BLUEBOX, port, "2"));
    ASSERT_TRUE(box.acceptOne());
    {
        BackgroundPoll poll;
        box.send("BlueBox ready");
        std::this_thread::sleep_for(100ms);
        box.send("\x02" + chipRead("C5", "10:00:00.000") + "\x03\x02" + chipRead("C6", "10:00"));
        std::this_thread::sleep_for(100ms);
        box.send(":01.000010200000000\x03");
        EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
        EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6}));
    }
    deviceRows().clear();

    int other = qvtest::freeTcpPort();
    DevicePeer decoder;
    ASSERT_TRUE(decoder.listenOn(other));
    ui::HeadlessUi::instance().scriptInput("127.0.0.1");
    ASSERT_TRUE(startTcpRow(1, DEV_CHIPTIMING, other, "1"));
    ASSERT_TRUE(decoder.acceptOne());
    BackgroundPoll poll;
    decoder.send(chipRead("C7", "09:00:00.000") + "\r\n" + chipRead("C8", "09:00:"));
    std::this_thread::sleep_for(100ms);
    decoder.send("01.000010200000000\r\nshort\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Start").size() == 2; }));
    EXPECT_EQ(fins(race, "Start"), (std::vector<int>{7, 8}));
}

TEST_F(TcpDevices, OutboundRowThatCannotConnectOrIsCancelledFails) {
    std::string error;
    ui::HeadlessUi::instance().scriptInput("127.0.0.1");
    EXPECT_FALSE(init_ext_timer(0, false, port, 9600, true, false, DEV_CHIPTIMING, "*", error));
    EXPECT_EQ(error, "Problem initializing port " + std::to_string(port));
    auto notices = ui::HeadlessUi::instance().notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "Could not make connection.\nAddress: 127.0.0.1, port: " + std::to_string(port));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << "a start-up waits for nobody";
    ui::HeadlessUi::instance().scriptInput(std::nullopt);
    EXPECT_FALSE(init_ext_timer(0, false, port, 9600, true, false, DEV_CHIPTIMING, "*", error));
    EXPECT_EQ(deviceRows().size(), 0);
}

TEST_F(TcpDevices, WinningTimeBoxConnectsInPerPacket) {
    constexpr int kCommandPort = 20001;
    DevicePeer box;
    ASSERT_TRUE(box.listenOn(kCommandPort));
    ui::HeadlessUi::instance().scriptInput("127.0.0.1");
    ui::HeadlessUi::instance().scriptInput("127.0.0.1");
    std::thread accept([&] { box.acceptOne(); });
    ASSERT_TRUE(startTcpRow(0, DEV_WINNING_TIME, port, "2"));
    accept.join();
    EXPECT_EQ(box.receiveUntil("socketON\r\n"), "socket 127.0.0.1 " + std::to_string(port) + "\r\nsocketON\r\n");
    {
        BackgroundPoll poll;
        DevicePeer packet;
        ASSERT_TRUE(packet.connectTo(port));
        packet.close();  // a connection without a packet
        for (const char* chip : {"C5", "C6"}) {
            ASSERT_TRUE(packet.connectTo(port));
            packet.send(chipRead(chip, "10:00:00.000"));
            packet.waitForClose();
        }
        EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
        EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{5, 6}));
    }
    deviceRows().clear();
    EXPECT_EQ(box.receiveUntil("socketOFF\r\n"), "socketOFF\r\n");
}

// A device that reconnects every 25 reads: the reads are stored in the order they were sent,
// although every connection has handed over its first block before the poll takes any.
TEST(TcpReconnects, ReadsOfOneRowKeepTheirOrderAcrossConnectionsTable) {
    struct Case {
        const char* name;
        int device;
        const char* greeting;  // sent first on every connection, answered before the reads
        std::string (*read)(int runner);
    };
    const Case cases[] = {
        {"open interface", DEV_OPEN_INTERFACE, nullptr,
         [](int n) {
             char line[64];
             std::snprintf(line, sizeof line, "QVBI,%d,10:%02d:%02d.000,Finish\r\n", n, n / 60, n % 60);
             return std::string(line);
         }},
        {"Active Timing", DEV_ACTIVE_TIMING, "INI_CON|Box 1\r\n",
         [](int n) {
             char line[64];
             std::snprintf(line, sizeof line, "Finish|%04d|C%d|24050510%02d%02d000||1\r\n", n, n, n / 60, n % 60);
             return std::string(line);
         }},
    };
    constexpr int kConnections = 3;
    constexpr int kReadsPerConnection = 25;
    constexpr int kReads = kConnections * kReadsPerConnection;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimingRace race(kReads);
        race.addEvent("Start");
        race.addEvent("Finish");
        const int port = qvtest::freeTcpPort();
        if (!startTcpRow(0, c.device, port, "2")) continue;
        // Nothing is polled while the device sends: every connection's reads wait for the poll.
        DevicePeer device;
        for (int k = 0; k < kConnections; ++k) {
            ASSERT_TRUE(device.connectTo(port));
            if (c.greeting) {
                device.send(c.greeting);
                EXPECT_NE(device.receiveUntil("\r\n").find("ACK_CON"), std::string::npos);
            }
            for (int i = 1; i <= kReadsPerConnection; ++i) device.send(c.read(k * kReadsPerConnection + i));
            if (k + 1 < kConnections) device.close();  // the last connection stays open
        }
        ListenThread* listener = deviceRows().findByLine(0)->listener();
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(listener->connectionsLock);
            if (listener->connections.size() != kConnections) return false;
            for (auto& connection : listener->connections)
                if (!connection->slot().full()) return false;
            return true;
        })) << "every connection hands over a block";

        EventResults* finish = race.event("Finish");
        race.pollUntil([&] { return TimingRace::finishers(*finish).size() >= kReads; });
        std::vector<int> expectedFins, expectedTimes;
        for (int n = 1; n <= kReads; ++n) {
            expectedFins.push_back(n);
            expectedTimes.push_back(3600000 + (n / 60) * 6000 + (n % 60) * 100);
        }
        EXPECT_EQ(TimingRace::finishers(*finish), expectedFins);
        EXPECT_EQ(TimingRace::times(*finish), expectedTimes);
        deviceRows().clear();
    }
}

// Lines queued by several connections: a tick whose budget lasts takes every one of them; a
// tick with a budget of 1 ms takes only part, and the next ticks take the rest, each read
// once and every connection's reads in their order.
TEST(TcpQueues, ATickTakesQueuedLinesUntilItsBudgetIsSpentTable) {
    struct Case {
        const char* name;
        int budgetMs;
        bool allInOneTick;
    };
    const Case cases[] = {{"a budget that lasts", 120000, true}, {"a budget of 1 ms", 1, false}};
    constexpr int kConnections = 3;
    constexpr int kReads = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimingRace race(kReads);
        race.addEvent("Start");
        EventResults* finish = race.addEvent("Finish");
        Settings.devicePollBudgetMs = c.budgetMs;
        const int port = qvtest::freeTcpPort();
        if (!startTcpRow(0, DEV_OPEN_INTERFACE, port, "2")) continue;
        std::vector<std::unique_ptr<DevicePeer>> devices;
        for (int k = 0; k < kConnections; ++k) {
            devices.push_back(std::make_unique<DevicePeer>());
            ASSERT_TRUE(devices.back()->connectTo(port));
            std::string burst;
            for (int n = k + 1; n <= kReads; n += kConnections) burst += runnerRead(n);
            devices.back()->send(burst);
        }
        ListenThread* listener = deviceRows().findByLine(0)->listener();
        ASSERT_TRUE(waitFor([&] { return queuedLines(listener) == kReads; }, 20s))
            << "queued " << queuedLines(listener);
        pollDeviceRows(1);
        const size_t first = TimingRace::finishers(*finish).size();
        if (c.allInOneTick) EXPECT_EQ(first, static_cast<size_t>(kReads));
        else EXPECT_TRUE(first > 0 && first < static_cast<size_t>(kReads)) << first;
        ASSERT_TRUE(race.pollUntil([&] { return finish->getN_bibs() >= kReads; }, 60s));
        race.pollFor(300ms);
        expectEachReadOnceInSendOrder(TimingRace::finishers(*finish), kReads, kConnections,
                                      [](int n) { return (n - 1) % kConnections; });
        deviceRows().clear();
    }
    Settings.devicePollBudgetMs = ProgramSettings{}.devicePollBudgetMs;
}

// Reads are stored as they arrive: lines that connections queue wake the poll thread once,
// however many blocks come before it polls; a poll between ticks stores them; a poll that
// spends its budget wakes the thread again at once for the rest, until every read is stored
// once and in the order sent.
TEST(TcpQueues, QueuedLinesWakeThePollThreadAndAreStoredBetweenTicks) {
    constexpr int kConnections = 2;
    constexpr int kReads = 2000;
    TimingRace race(kReads);
    race.addEvent("Start");
    EventResults* finish = race.addEvent("Finish");
    std::atomic<int> wakes{0};
    setReadsQueuedWake([&] { ++wakes; });
    queuedReadsTaken();
    const int port = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "2"));
    ListenThread* listener = deviceRows().findByLine(0)->listener();

    // One read: the poll thread is woken and stores it without a tick.
    DevicePeer first;
    ASSERT_TRUE(first.connectTo(port));
    first.send(runnerRead(1));
    ASSERT_TRUE(waitForQueuedReads(std::chrono::steady_clock::now() + 10s)) << "no wake for a queued read";
    // The device thread calls the wake just after it marks the data queued.
    EXPECT_TRUE(waitFor([&] { return wakes.load() >= 1; }));
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_FALSE(pollQueuedReads());
    EXPECT_EQ(TimingRace::finishers(*finish), std::vector<int>{1});

    // Bursts queued before the next poll: one wake for all of them.
    std::vector<std::unique_ptr<DevicePeer>> devices;
    for (int k = 0; k < kConnections; ++k) {
        devices.push_back(std::make_unique<DevicePeer>());
        ASSERT_TRUE(devices.back()->connectTo(port));
        std::string burst;
        for (int n = k + 2; n <= kReads; n += kConnections) burst += runnerRead(n);
        devices.back()->send(burst);
    }
    ASSERT_TRUE(waitFor([&] { return queuedLines(listener) == kReads - 1; }, 20s))
        << "queued " << queuedLines(listener);
    EXPECT_TRUE(waitFor([&] { return wakes.load() >= 2; }));
    EXPECT_EQ(wakes.load(), 2);

    // A budget of 1 ms leaves reads: the poll says so and the thread is woken again at once.
    Settings.devicePollBudgetMs = 1;
    int polls = 0, leftOver = 0;
    while (finish->getN_bibs() < kReads && polls < 100000) {
        if (!waitForQueuedReads(std::chrono::steady_clock::now() + 10s)) break;
        ++polls;
        if (pollQueuedReads()) {
            ++leftOver;
            EXPECT_TRUE(waitForQueuedReads(std::chrono::steady_clock::now())) << "no wake for the reads left";
        }
    }
    Settings.devicePollBudgetMs = ProgramSettings{}.devicePollBudgetMs;
    setReadsQueuedWake(nullptr);
    EXPECT_GT(leftOver, 0);
    ASSERT_EQ(finish->getN_bibs(), kReads) << "after " << polls << " polls";
    expectEachReadOnceInSendOrder(TimingRace::finishers(*finish), kReads, kConnections + 1,
                                  [](int n) { return n == 1 ? 0 : 1 + (n - 2) % kConnections; });
    deviceRows().clear();
}

// A call that a device thread queues for the poll thread (an event look-up) wakes it too: a
// poll between ticks runs it and the device thread goes on.
TEST(TcpQueues, ACallForThePollThreadWakesIt) {
    TimingRace race;
    queuedReadsTaken();
    std::atomic<bool> ran{false}, returned{false}, giveUp{false};
    std::thread device([&] { returned = runOnPollThread([&] { ran = true; }, [&] { return giveUp.load(); }); });
    const bool woken = waitForQueuedReads(std::chrono::steady_clock::now() + 10s);
    if (woken) {
        EXPECT_FALSE(pollQueuedReads());
    }
    giveUp = true;
    device.join();
    EXPECT_TRUE(woken) << "no wake for a queued call";
    EXPECT_EQ(ran.load(), woken);
    EXPECT_EQ(returned.load(), woken);
}

// A row's connections hold at most the row's limit of lines (and the block that reached it):
// the connection then waits on its socket and the log says so; once polled, every read is
// stored, none dropped.
TEST(TcpQueues, AConnectionAtTheRowsLimitWaitsAndTheLogSaysSo) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    constexpr int kReads = 2000;
    constexpr int kLimit = 300;
    {
        TimingRace race(kReads);
        race.addEvent("Start");
        EventResults* finish = race.addEvent("Finish");
        Settings.deviceQueueLimit = kLimit;
        const int port = qvtest::freeTcpPort();
        ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "2"));
        DevicePeer device;
        ASSERT_TRUE(device.connectTo(port));
        std::string burst;
        for (int n = 1; n <= kReads; ++n) burst += runnerRead(n);
        std::thread sender([&] { device.send(burst); });
        ListenThread* listener = deviceRows().findByLine(0)->listener();
        // One receive of 4096 bytes holds fewer than 200 lines: the queue stops within one
        // block of the limit.
        EXPECT_TRUE(waitFor([&] { return queuedLines(listener) > kLimit - 200; }, 20s));
        std::this_thread::sleep_for(300ms);
        EXPECT_LE(queuedLines(listener), kLimit);
        EXPECT_EQ(finish->getN_bibs(), 0);
        EXPECT_TRUE(race.pollUntil([&] { return finish->getN_bibs() >= kReads; }, 60s));
        sender.join();
        race.pollFor(300ms);
        expectEachReadOnceInSendOrder(TimingRace::finishers(*finish), kReads, 1, [](int) { return 0; });
        Settings.deviceQueueLimit = ProgramSettings{}.deviceQueueLimit;
    }
    Log::DestroyInstance();
    std::string log = qvtest::readFile(logs.path() / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log"));
    int reached = 0;
    for (const auto& line : qvtest::decryptLines(qvtest::splitRecords(log)))
        reached += line.find("its limit of " + std::to_string(kLimit)) != std::string::npos;
    EXPECT_GE(reached, 1);
}

// A reader replaying 100,000 buffered reads is killed half-way (its socket closes with lines
// still queued) and reconnects to send the rest: every read is stored once, the reads of each
// connection in the order sent.
// The indexes of the 100,000-runner race (bib and two chip fields) stay within 30 MB.
TEST(TcpQueues, AReaderKilledInTheMiddleOfAReplayReconnectsAndEveryReadIsStoredOnce) {
    constexpr int kReads = 100000;
    TimingRace race(kReads);
    size_t indexBytes = 0;
    int indexedAreas = 0;
    for (SearchArea* area = dbState().searchAreas; area; area = area->next) {
        // The first whole-key look-up indexes the area.
        const std::string key(area->key(1), static_cast<size_t>(area->searchLength));
        EXPECT_EQ(srch(area, key.c_str(), area->searchLength, dbState().n_records, 0, true), 1);
        indexBytes += area->index.memoryBytes();
        indexedAreas += area->index.built();
    }
    EXPECT_EQ(indexedAreas, 3);
    EXPECT_LE(indexBytes, 30u * 1024 * 1024);
    race.addEvent("Start");
    EventResults* finish = race.addEvent("Finish");
    const int port = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "2"));
    std::string first, second;
    for (int n = 1; n <= kReads; ++n) (n <= kReads / 2 ? first : second) += runnerRead(n);
    {
        BackgroundPoll poll;
        DevicePeer reader;
        ASSERT_TRUE(reader.connectTo(port));
        ASSERT_TRUE(reader.send(first));
        // Killed while the poll is still storing the first half.
        ASSERT_TRUE(waitFor([&] { return finish->getN_bibs() > 0; }, 20s));
        EXPECT_LT(finish->getN_bibs(), kReads / 2);
        reader.close();
        DevicePeer again;
        ASSERT_TRUE(again.connectTo(port));
        ASSERT_TRUE(again.send(second));
        EXPECT_TRUE(waitFor([&] { return finish->getN_bibs() >= kReads; }, 150s)) << finish->getN_bibs() << " stored";
        std::this_thread::sleep_for(300ms);
    }
    const std::vector<int> stored = TimingRace::finishers(*finish);
    EXPECT_EQ(stored.size(), static_cast<size_t>(kReads));
    expectEachReadOnceInSendOrder(stored, kReads, 2, [](int n) { return n <= kReads / 2 ? 0 : 1; });
}

TEST_F(TcpDevices, StoppingOneListenerLeavesTheOtherRowsReading) {
    int second = qvtest::freeTcpPort();
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "1"));
    ASSERT_TRUE(startTcpRow(1, DEV_OPEN_INTERFACE, second, "2"));
    DevicePeer a, b;
    {
        BackgroundPoll poll;
        ASSERT_TRUE(a.connectTo(port));
        ASSERT_TRUE(b.connectTo(second));
        a.send("QVBI,1,10:00:00.000000000\r\n");
        b.send("QVBI,2,10:00:00.000000000\r\n");
        EXPECT_TRUE(waitFor([&] { return fins(race, "Start").size() == 1 && fins(race, "Finish").size() == 1; }));
    }
    deviceRows().removeRow(deviceRows().findByLine(0));
    EXPECT_TRUE(a.waitForClose());
    BackgroundPoll poll;
    b.send("QVBI,3,10:00:01.000000000\r\n");
    EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 2; }));
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{2, 3}));
}

TEST_F(TcpDevices, ConnectionCheckUnlistsEndedConnectionsAFifthAtATime) {
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port));
    ListenThread* listener = deviceRows().findByLine(0)->listener();
    std::vector<std::unique_ptr<DevicePeer>> peers;
    for (int i = 0; i < 12; ++i) {
        peers.push_back(std::make_unique<DevicePeer>());
        ASSERT_TRUE(peers.back()->connectTo(port));
    }
    auto count = [&] {
        std::lock_guard lock(listener->connectionsLock);
        return listener->connections.size();
    };
    ASSERT_TRUE(waitFor([&] { return count() == 12; }));
    for (int i = 0; i < 3; ++i) peers[static_cast<size_t>(i)]->close();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(listener->connectionsLock);
        for (int i = 0; i < 3; ++i)
            if (listener->connections[static_cast<size_t>(i)]->isRunning()) return false;
        return true;
    }));
    listener->checkThreads();
    EXPECT_EQ(count(), 9u);
    peers[3]->close();
    peers[4]->close();
    std::this_thread::sleep_for(300ms);
    listener->checkThreads();  // 9 / 5 + 1 = 2 entries looked at
    EXPECT_EQ(count(), 7u);
}

TEST_F(TcpDevices, ListeningPortsOutOfRangeOrInUse) {
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, 80));
    ASSERT_TRUE(waitFor([] { return !ui::HeadlessUi::instance().notices().empty(); }, 5s));
    // The row and its device are named: several rows may listen for one family.
    const std::string device = deviceNameOfCode(DEV_OPEN_INTERFACE);
    EXPECT_EQ(ui::HeadlessUi::instance().notices()[0].text,
              "Row 1 (" + device + ") does not listen: Wrong port number#80, use 1024-65535.");
    EXPECT_EQ(ui::HeadlessUi::instance().notices()[0].caption, "External Timers");
    EXPECT_EQ(deviceRows().findByLine(0)->listener()->notListening(), "wrong port number");
    deviceRows().clear();
    ui::HeadlessUi::instance().reset();

    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port));
    DevicePeer probe;
    ASSERT_TRUE(probe.connectTo(port));
    ASSERT_TRUE(startTcpRow(1, DEV_OPEN_INTERFACE, port));
    ASSERT_TRUE(waitFor([] { return !ui::HeadlessUi::instance().notices().empty(); }, 5s));
    EXPECT_EQ(ui::HeadlessUi::instance().notices()[0].text,
              "Row 2 (" + device + ") does not listen: TCP port " + std::to_string(port) + " is already in use.");
    // The row that took the port listens; the other says it does not.
    EXPECT_EQ(deviceRows().findByLine(0)->listener()->notListening(), "");
    EXPECT_EQ(deviceRows().findByLine(1)->listener()->notListening(), "port in use");
}

TEST_F(TcpDevices, ListenersLogThePeerOfEveryConnection) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port));
    DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    SerialIO* row = deviceRows().findByLine(0);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(row->listener()->connectionsLock);
        return row->listener()->connections.size() == 1;
    }));
    deviceRows().clear();
    Log::DestroyInstance();
    std::string log = qvtest::readFile(logs.path() / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log"));
    bool found = false;
    for (const auto& line : qvtest::decryptLines(qvtest::splitRecords(log)))
        if (line.find("Connection on port " + std::to_string(port) + " from ") != std::string::npos &&
            line.find("(127.0.0.1)") != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
}

TEST_F(TcpDevices, AChipLineTooShortForAReadIsLoggedNotStored) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    ASSERT_TRUE(startTcpRow(0, DEV_OPEN_INTERFACE, port, "2"));
    {
        BackgroundPoll poll;
        DevicePeer device;
        ASSERT_TRUE(device.connectTo(port));
        device.send("C9 10:00\x01\r\n" + runnerRead(1));
        EXPECT_TRUE(waitFor([&] { return fins(race, "Finish").size() == 1; }));
    }
    EXPECT_EQ(fins(race, "Finish"), (std::vector<int>{1}));
    deviceRows().clear();
    Log::DestroyInstance();
    const std::string log = qvtest::readFile(logs.path() / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log"));
    int logged = 0;
    for (const auto& line : qvtest::decryptLines(qvtest::splitRecords(log)))
        logged += line.find("ChipLines::logShortLine") != std::string::npos &&
                  line.find("not stored: \"C9 10:00?\"") != std::string::npos;
    EXPECT_EQ(logged, 1);
}

}  // namespace
