// Lines typed in the workstation's results editor with real keys while the server's device
// stores chip reads (the real server in a process of its own): a bib typed about every second
// on the end row while 20 reads a second arrive, a box up while reads arrive and then answered,
// and a time typed on the end row for the place that waits for one. Every chip finisher keeps
// his own read's time; each line goes where the timer meant it when Enter was pressed.

#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "core/settings.h"
#include "core/version.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/device_peer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "timing/device_table.h"
#include "ui/base/child.h"
#include "ui/base/edit_box.h"
#include "ui/base/wx_ui_host.h"
#include "ui/main_frame.h"
#include "ui/racedb/results_editor_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace client_typed_lines {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// The runners ServedRace adds: bib kFirstAddedBib + n is record kFirstAddedRecord + n.
constexpr int kFirstAddedRecord = 5;
// Chip reads go to the first runners, typed bibs to runners from kFirstTypedBib on.
constexpr int kRunners = 1600;
constexpr int kFirstTypedBib = qvtest::ServedRace::kFirstAddedBib + 1501;

int recordOfBib(int bib) { return kFirstAddedRecord + bib - qvtest::ServedRace::kFirstAddedBib; }

// A chip read of the bib at the time, in the open interface's bib form.
std::string chipRead(int bib, int time) {
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d\r\n", bib, time / 360000, time / 6000 % 60,
                  time / 100 % 60, time % 100);
    return line;
}

// The xdotool keys that type the text.
std::string keysOf(const std::string& text) {
    std::string keys;
    for (char c : text) {
        keys += keys.empty() ? "" : " ";
        if (c == ':') keys += "colon";
        else keys += c;
    }
    return keys;
}

class ClientTypedLinesWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        saved_ = Settings;
        ui::HeadlessUi::instance().reset();
        Settings.autoRefresh = false;
        Settings.notFoundAdded = false;
        devicePort = qvtest::freeTcpPort();
        server.withDeviceRow(DEV_OPEN_INTERFACE, devicePort, "2");
        server.addRunners(kRunners);
    }
    void TearDown() override {
        ui::installUiHost(&ui::HeadlessUi::instance());
        if (frame) frame->Destroy();
        pump();
        Settings = saved_;
    }

    void serve() {
        ASSERT_NO_FATAL_FAILURE(qvtest::serveWorkstation(server, std::nullopt, frame, answers));
        ASSERT_TRUE(device.connectTo(devicePort));
        LinkOptions options;
        options.replyTimeout = 10s;
        desk = std::make_unique<TCPClient>("127.0.0.1", server.port(), options);
        ASSERT_EQ(desk->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        served = std::make_unique<RemoteEvent>(*desk, "5K");
    }

    ResultsEditorWindow* openByKeys() { return qvtest::openFiveKEditorByKeys(*frame); }

    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        qvtest::pressKeys(keys);
        EXPECT_TRUE(waitUntil(done, 15s)) << "after " << keys << ", still waiting for " << what;
    }

    // Waits, without the window's loop, until the server holds that many finishers.
    bool serverHolds(int finishers, std::chrono::milliseconds deadline = 15s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (served->getN_bibs() != finishers) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // Each runner's place and time on the server.
    std::map<int, std::pair<int, int>> serverPlaces() {
        std::map<int, std::pair<int, int>> places;
        const int f = served->getN_bibs(), t = served->getN_times();
        const std::vector<int> fins = served->getFinsInNewlyAllocatedArray(0, f).value_or(std::vector<int>{});
        const std::vector<int> times = t > 0 ? served->getTimesInNewlyAllocatedArray(0, t).value_or(std::vector<int>{})
                                             : std::vector<int>{};
        for (size_t i = 0; i < fins.size(); ++i)
            places[fins[i]] = {static_cast<int>(i) + 1, i < times.size() ? times[i] : -1};
        return places;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    int devicePort = 0;
    qvtest::DevicePeer device;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> answers;
    std::unique_ptr<TCPClient> desk;
    std::unique_ptr<RemoteEvent> served;
    ProgramSettings saved_;
};

// The run, shortened: the bib of a runner without a chip typed on the end row and
// Enter about every second, no other key, while the server's device stores 20 chip reads a
// second. A read landing between the editor's requests once turned each later line into an
// insert in front of the reads: 20 s of this showed it in every run tried (5 of 5), 12 s in 3 of 5.
TEST_F(ClientTypedLinesWithRealKeys, ABibTypedEverySecondWhileTwentyReadsASecondArriveLeavesEveryChipFinisherHisTime) {
    constexpr int kSeconds = 20;
    ASSERT_NO_FATAL_FAILURE(serve());
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    press("F3 ctrl+End", "the end row", [&] { return e->model().followsEnd(); });
    const int before = served->getN_bibs();

    std::atomic<bool> feeding{true};
    std::atomic<int> sent{0};
    std::thread feeder([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; feeding && i < 20 * kSeconds + 40; ++i) {
            std::this_thread::sleep_until(start + i * 50ms);
            if (!device.send(chipRead(qvtest::ServedRace::kFirstAddedBib + 1 + i, 4000000 + i * 5))) break;
            sent = i + 1;
        }
    });
    std::vector<int> typed;
    std::vector<std::string> notes;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(kSeconds); ++k) {
        const auto next = std::chrono::steady_clock::now() + 1s;
        qvtest::pressKeys(keysOf(std::to_string(kFirstTypedBib + k)) + " Return");
        typed.push_back(recordOfBib(kFirstTypedBib + k));
        waitUntil([&] { return std::chrono::steady_clock::now() >= next; }, 2s);
        if (!e->model().insertionNote().empty()) notes.push_back(e->model().insertionNote());
    }
    feeding = false;
    feeder.join();
    ASSERT_TRUE(waitUntil([&] { return !e->model().inPlaceEdit().open && e->commandLine()->IsEmpty(); }, 10s));
    EXPECT_TRUE(serverHolds(before + sent + static_cast<int>(typed.size()), 20s))
        << served->getN_bibs() << " finishers; " << sent << " reads and " << typed.size() << " lines";

    EXPECT_EQ(notes, std::vector<std::string>{}) << "a line typed on the end row was inserted inside the list";
    const std::map<int, std::pair<int, int>> places = serverPlaces();
    int wrong = 0;
    for (int i = 0; i < sent; ++i) {
        const auto at = places.find(recordOfBib(qvtest::ServedRace::kFirstAddedBib + 1 + i));
        if (at == places.end() || at->second.second != 4000000 + i * 5) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << sent.load() << " chip finishers, with " << typed.size() << " bibs typed";
    for (int record : typed) EXPECT_EQ(places.count(record), 1u) << "typed runner " << record;
    EXPECT_TRUE(e->model().followsEnd()) << "the cursor left the end row";
}

// A box is up while chip reads arrive at the server, then answered: the line goes where it was
// meant when Enter was pressed, the end row, so after the reads; each chip finisher keeps his time.
TEST_F(ClientTypedLinesWithRealKeys, ALineWhoseBoxWasUpWhileReadsArrivedGoesAfterThem) {
    struct Case {
        const char* name;
        const char* mode;
        const char* line;
        const char* answer;
        bool bib;
    };
    // The bib last: Yes opens data entry on the runner added.
    const Case cases[] = {
        {"a time below the last one", "F4", "0:00:01", "Return", false},
        {"a number the database lacks", "F3", "851", "alt+y", true},
    };
    ASSERT_NO_FATAL_FAILURE(serve());
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    ui::installUiHost(&WxUiHost::instance());
    int bib = qvtest::ServedRace::kFirstAddedBib + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(std::string(c.mode) + " ctrl+End", "the end row", [&] { return e->model().followsEnd(); });
        const int finishers = served->getN_bibs(), times = served->getN_times();
        if (!c.bib) {
            ASSERT_EQ(times, finishers) << "a place waits for a time: the typed time would fill it";
        }
        std::string burst;
        std::vector<std::pair<int, int>> chips;  // record, time
        for (int i = 0; i < 3; ++i, ++bib) {
            chips.push_back({recordOfBib(bib), 4100000 + i * 100});
            burst += chipRead(bib, 4100000 + i * 100);
        }
        ModalAnswers boxes({[&](wxDialog& d) {
                               // The reads arrive and are stored while the box is up.
                               ASSERT_TRUE(device.send(burst));
                               ASSERT_TRUE(serverHolds(finishers + 3)) << "the reads were not stored";
                               ModalAnswers::keys(c.answer)(d);
                           }},
                           20s);
        qvtest::pressKeys(keysOf(c.line) + " Return");
        ASSERT_TRUE(waitUntil([&] { return c.bib ? served->getN_bibs() == finishers + 4 : served->getN_times() == times + 4; },
                              20s))
            << "the line was not stored";
        EXPECT_EQ(boxes.answered(), 1);
        for (int i = 0; i < 3; ++i) {
            const int place = served->findFin(chips[static_cast<size_t>(i)].first);
            EXPECT_EQ(place, finishers + 1 + i) << "a chip finisher moved";
            EXPECT_EQ(served->getTime(place), chips[static_cast<size_t>(i)].second) << "a chip finisher has another time";
        }
        if (c.bib) {
            std::string typed;
            EXPECT_TRUE(served->getBib(finishers + 4, typed));
            EXPECT_EQ(typed, "  851") << "the runner added is not after the reads";
        } else {
            EXPECT_EQ(served->getTime(times + 4), 100) << "the time is not after the reads";
        }
    }
}

// F4 and a time typed on the end row go to the place that waits for a time, as the editor's
// line says, moving no chip finisher's time.
TEST_F(ClientTypedLinesWithRealKeys, ATimeTypedOnTheEndRowFillsThePlaceThatWaits) {
    ASSERT_NO_FATAL_FAILURE(serve());
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    press("F3 ctrl+End", "the end row", [&] { return e->model().followsEnd(); });
    const int before = served->getN_bibs();
    ASSERT_EQ(served->getN_times(), before);
    press(keysOf(std::to_string(kFirstTypedBib)) + " Return", "the typed bib on the server",
          [&] { return served->getN_bibs() == before + 1; });
    std::string burst;
    for (int i = 1; i <= 3; ++i) burst += chipRead(qvtest::ServedRace::kFirstAddedBib + i, 4100000 + i * 100);
    ASSERT_TRUE(device.send(burst));
    ASSERT_TRUE(serverHolds(before + 4)) << "the reads were not stored";
    ASSERT_EQ(served->getTime(before + 1), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            e->repaint();
            return e->shownWaits().rfind(
                       "Place " + std::to_string(before + 1) + " (" + std::to_string(kFirstTypedBib) + ") waits for a time",
                       0) == 0;
        },
        10s))
        << "the editor does not say which place waits";

    press("F4 ctrl+End 1 1 colon 5 9 colon 0 0 Return", "the waiting place's time",
          [&] { return served->getTime(before + 1) != 0; });
    EXPECT_EQ(served->getTime(before + 1), 11 * 360000 + 59 * 6000);
    EXPECT_EQ(served->getN_times(), before + 4) << "the typed time went to the end";
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(served->getTime(before + 1 + i), 4100000 + i * 100) << "chip finisher " << i;
}

}  // namespace client_typed_lines
