// Initialize/External Timers from the main window: lines set in the dialog and confirmed
// with Enter start their rows at once (a loopback reader is greeted by them); a line set to
// Stop stops only its own row; the same serial port twice keeps the dialog open.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "support/loopback_socket.h"

#include "timing/device_table.h"
#include "core/race_state.h"
#include "platform/tcp_socket.h"
#include "timing/device_rows.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/timing/external_timers_dialog.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using qvtest::ModalAnswers;

std::string jChipName() {
    for (const DeviceTableEntry& d : DeviceTable)
        if (d.code == DEV_JCHIP) return d.displayName;
    return {};
}

// Greets the row as a J-Chip reader at the 10K event over the connection and returns the row's
// answer ("" when none came within 5 s). The rows are polled meanwhile, as the main loop does.
std::string greetingOn(platform::TcpSocket& reader) {
    if (reader.sendAll("N001010K\r", 2000) != platform::TcpSocket::Status::Ok) return {};
    std::string answer;
    for (int i = 0; i < 50 && answer.find('\r') == std::string::npos; ++i) {
        char buffer[64];
        size_t n = 0;
        pollDeviceRows(i + 1);
        if (reader.receiveSome(buffer, sizeof buffer, n, 100) == platform::TcpSocket::Status::Closed) break;
        answer.append(buffer, n);
    }
    return answer;
}

// The same over a new connection ("" too when nothing listens).
std::string greetingAnswer(int port) {
    platform::TcpSocket reader;
    if (reader.connect("127.0.0.1", static_cast<uint16_t>(port), 2000) != platform::TcpSocket::Status::Ok) return {};
    return greetingOn(reader);
}

// True when a row listens on the port (its listening thread gets 3 s to start).
bool accepts(int port) {
    for (int i = 0; i < 30; ++i) {
        platform::TcpSocket probe;
        if (probe.connect("127.0.0.1", static_cast<uint16_t>(port), 500) == platform::TcpSocket::Status::Ok)
            return true;
        ::usleep(100000);
    }
    return false;
}

// Sets lines (1-based) of the dialog, then presses Enter for OK.
ModalAnswers::Answer setLines(std::vector<std::tuple<int, std::string, std::string, bool>> lines) {
    return [lines](wxDialog& d) {
        auto& timers = dynamic_cast<ExternalTimersDialog&>(d);
        for (const auto& [line, port, startStop, tcp] : lines) {
            timers.device(line - 1)->SetValue(jChipName());
            timers.port(line - 1)->SetValue(port);
            timers.startStop(line - 1)->SetValue(startStop);
            timers.tcp(line - 1)->SetValue(tcp);
        }
        d.FindWindow(wxID_OK)->SetFocus();
        qvtest::pressKeys("Return");
    };
}

class ExternalTimersWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        saved_ = Settings.deviceRows;
    }
    void TearDown() override {
        stopDeviceRows();
        Settings.deviceRows = saved_;
        MainWindowTest::TearDown();
    }
    std::array<DeviceRowSettings, kDeviceRowCount> saved_;
};

TEST_F(ExternalTimersWithRealKeysTest, OkStartsTcpRowsAndStopStopsOnlyItsLine) {
    const int first = qvtest::freeTcpPort(), second = qvtest::freeTcpPort();
    {
        ModalAnswers answers(
            {setLines({{1, std::to_string(first), "Start", true}, {2, std::to_string(second), "Start", true}})});
        command(CM_INIT_EXTERNAL_TIMER);
        ASSERT_EQ(answers.answered(), 1);
        ASSERT_FALSE(answers.timedOut());
    }
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    EXPECT_EQ(deviceRows().size(), 2);
    EXPECT_TRUE(accepts(first));
    EXPECT_TRUE(accepts(second));
    EXPECT_EQ(Settings.deviceRows[0].port, first);
    EXPECT_EQ(Settings.deviceRows[0].device, DEV_JCHIP);

    // "stop" in any case stops the line; the other row keeps running.
    {
        ModalAnswers answers({setLines({{1, std::to_string(first), "stop", true}})});
        command(CM_INIT_EXTERNAL_TIMER);
        ASSERT_EQ(answers.answered(), 1);
    }
    EXPECT_EQ(deviceRows().size(), 1);
    EXPECT_FALSE(Settings.deviceRows[0].started);
    EXPECT_FALSE(accepts(first));
    EXPECT_EQ(greetingAnswer(second), "S0010\r") << "the other row still speaks with its reader";
}

TEST_F(ExternalTimersWithRealKeysTest, TheFirstReaderOfAStartedOrRestartedRowIsGreeted) {
    const int port = qvtest::freeTcpPort();
    // OK starts the row; OK again with nothing changed starts it afresh. Each time it listens
    // a second later, and the first reader that gets through then is answered.
    for (const char* round : {"started", "restarted"}) {
        SCOPED_TRACE(round);
        {
            ModalAnswers answers({setLines({{1, std::to_string(port), "Start", true}})});
            command(CM_INIT_EXTERNAL_TIMER);
            ASSERT_EQ(answers.answered(), 1);
        }
        platform::TcpSocket reader;
        bool connected = false;
        for (int i = 0; i < 40 && !connected; ++i) {
            connected =
                reader.connect("127.0.0.1", static_cast<uint16_t>(port), 500) == platform::TcpSocket::Status::Ok;
            if (!connected) ::usleep(100000);
        }
        ASSERT_TRUE(connected) << "the row does not listen";
        EXPECT_EQ(greetingOn(reader), "S0010\r");
    }
}

TEST_F(ExternalTimersWithRealKeysTest, ABadBaudIsRefusedAndTheSamePortTwiceKeepsTheDialogOpen) {
    const int port = qvtest::freeTcpPort();
    bool stayedOpen = false;
    wxTimer check;
    {
        ModalAnswers answers({[&](wxDialog& d) {
            auto& timers = dynamic_cast<ExternalTimersDialog&>(d);
            for (int line : {0, 1}) {
                timers.device(line)->SetValue(jChipName());
                timers.port(line)->SetValue(std::to_string(port));
                timers.startStop(line)->SetValue("Start");
                timers.tcp(line)->SetValue(true);
            }
            timers.tcp(2)->SetValue(false);
            timers.device(2)->SetValue(jChipName());
            timers.port(2)->SetValue("7");
            timers.baud(2)->SetValue("9601");
            timers.startStop(2)->SetValue("Start");
            d.FindWindow(wxID_OK)->SetFocus();
            qvtest::pressKeys("Return");
            // Once OK has had its effect, the dialog should still be up.
            check.Bind(wxEVT_TIMER, [&d, &stayedOpen](wxTimerEvent&) {
                stayedOpen = d.IsModal();
                if (stayedOpen) d.EndModal(wxID_CANCEL);
            });
            check.StartOnce(1500);
        }});
        command(CM_INIT_EXTERNAL_TIMER);
        EXPECT_EQ(answers.answered(), 1);
    }
    EXPECT_TRUE(stayedOpen) << "the dialog closed despite the conflict";
    std::vector<std::string> texts;
    for (const auto& b : headless().boxes()) texts.push_back(b.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Invalid Baud: 9601", "Error. You are using the same port (" +
                                                                  std::to_string(port) + ")\nfor devices 1 and 2."}));
    EXPECT_EQ(deviceRows().size(), 1) << "the later row on the port goes";
}

// Each box of a line is wide enough for its longest choice beside its drop-down button:
// "Start" shows whole.
TEST_F(ExternalTimersWithRealKeysTest, EveryChoiceShowsWhole) {
    ExternalTimersDialog timers(frame_);
    for (int line = 0; line < kDeviceRowCount; ++line) {
        SCOPED_TRACE(line + 1);
        for (wxComboBox* box : {timers.device(line), timers.startStop(line), timers.baud(line)})
            EXPECT_GE(box->GetSize().x, box->GetBestSize().x) << box->GetValue();
    }
}

}  // namespace
