// The results editor's commands to its bound device row reach the device: a ChampionChip
// command typed in the editor and the Winning Time resend and clock commands go out on the
// row's serial line.
#include "timing/device_table.h"
#include "core/ui_host.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "support/serial_peer_helpers.h"
#include "timing/device_rows.h"
#include "timing/results_editor_device_link.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ResultsEditorDevice, ChampionChipCommandGoesToTheBoundRow) {
    qvtest::TimingRace race;
    race.addEvent("Start");
    race.addEvent("Finish");
    EventResults* finish = race.event("Finish");
    ASSERT_NE(finish, nullptr);

    // Without a row the editor says a port must be opened.
    EXPECT_EQ(resultsEditorDevice(*finish), nullptr);
    ResultsEditorModel editor(*finish, 0);
    ASSERT_TRUE(editor.setup());
    editor.command(EditorCommand::ChampionChipCommand);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text,
              "A serial port must be opened for communication with the Chip system");

    qvtest::SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_CHAMPIONCHIP, "2", error)) << error;
    std::unique_ptr<ResultsEditorDevice> device = resultsEditorDevice(*finish);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->kind(), ResultsEditorDevice::Kind::ChampionChip);
    editor.bindDevice(device.get());
    ui::HeadlessUi::instance().scriptInput(std::string("R"));
    editor.command(EditorCommand::ChampionChipCommand);
    EXPECT_EQ(peer.receiveUntil("\r", 3s), "R\r");
    EXPECT_EQ(ResultsEditorModel::chipCommandText(), "R");

    // A row that stops is no longer used.
    deviceRows().clear();
    ui::HeadlessUi::instance().scriptInput(std::string("R"));
    editor.command(EditorCommand::ChampionChipCommand);
    editor.closing();
}

// A Winning Time frame: STX, text, ETX, then the exclusive-or of the text and the ETX.
std::string wtFrameBytes(const std::string& text) {
    unsigned char check = 0x03;
    for (char c : text) check ^= static_cast<unsigned char>(c);
    return "\x02" + text + "\x03" + static_cast<char>(check);
}

// The resend request goes to every box found, in order.
std::vector<std::string> resendBytes(std::time_t) { return {wtFrameBytes("A101!") + wtFrameBytes("A201!")}; }

// The clock goes to the first box only, with the local date and time at t.
std::vector<std::string> setClockBytes(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::snprintf(text, sizeof text, "A114T%c%02d%02d%02d%02d%02d%02d", local.tm_wday == 0 ? '7' : '0' + local.tm_wday,
                  local.tm_mday, local.tm_mon + 1, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    return {wtFrameBytes(text)};
}

struct WinningTimeCommandCase {
    const char* name;
    EditorCommand command;
    std::vector<std::string> (*bytesAt)(std::time_t);
};

const WinningTimeCommandCase kWinningTimeCommands[] = {
    {"resend data", EditorCommand::WtResend, resendBytes},
    {"set WT clock", EditorCommand::WtSetClock, setClockBytes},
};

TEST(ResultsEditorDevice, WinningTimeCommandsSendTheirFramesTable) {
    qvtest::TimingRace race;
    race.addEvent("Start");
    race.addEvent("Finish");
    EventResults* finish = race.event("Finish");
    ASSERT_NE(finish, nullptr);

    // Boxes A1 and A2 both answer the start-up poll with EOT.
    qvtest::SerialPeer peer;
    peer.useAsPort(3);
    std::thread boxes([&] {
        for (const char* poll : {"\x01"
                                 "A1\x05",
                                 "\x01"
                                 "A2\x05"}) {
            if (peer.receiveUntil(poll, 5s).find(poll) == std::string::npos) return;
            peer.send("\x04");
        }
    });
    std::string error;
    const bool started = init_ext_timer(0, false, 3, 9600, false, false, DEV_WINNING_TIME, "2", error);
    boxes.join();
    ASSERT_TRUE(started) << error;
    const std::string startResend = resendBytes(0)[0];
    ASSERT_EQ(peer.receiveUntil(startResend, 3s), startResend) << "the start-up resend went to both boxes";

    std::unique_ptr<ResultsEditorDevice> device = resultsEditorDevice(*finish);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->kind(), ResultsEditorDevice::Kind::WinningTime);
    ResultsEditorModel editor(*finish, 0);
    ASSERT_TRUE(editor.setup());
    editor.bindDevice(device.get());

    for (const WinningTimeCommandCase& c : kWinningTimeCommands) {
        SCOPED_TRACE(c.name);
        const std::time_t before = std::time(nullptr);
        editor.command(c.command, 0);
        const std::time_t after = std::time(nullptr);
        std::vector<std::string> wanted;
        for (std::time_t t = before; t <= after; ++t)
            for (const std::string& bytes : c.bytesAt(t)) wanted.push_back(bytes);
        auto matches = [&](const std::string& got) {
            return std::find(wanted.begin(), wanted.end(), got) != wanted.end();
        };
        std::string got;
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (!matches(got) && std::chrono::steady_clock::now() < end) got += peer.receiveFor(50ms);
        EXPECT_TRUE(matches(got)) << "the peer read " << ::testing::PrintToString(got) << ", wanted "
                                  << ::testing::PrintToString(wanted.front());
        EXPECT_EQ(peer.receiveFor(200ms), "") << "nothing more follows";
    }

    // A stopped row is no longer used.
    deviceRows().clear();
    editor.command(EditorCommand::WtResend, 0);
    editor.closing();
}

}  // namespace
