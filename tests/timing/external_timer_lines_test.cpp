// The External Timers lines and the push-button row over a pseudo-terminal: the push-button
// row replaces the row on its port and is not taken for a dialog line.

#include "timing/device_table.h"
#include "core/settings.h"
#include "support/serial_peer_helpers.h"
#include "timing/device_rows.h"
#include "timing/external_timer_lines.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

namespace {

using qvtest::SerialPeer;
using qvtest::TimingRace;

TEST(ExternalTimerLines, PushButtonRowReplacesTheRowOnItsPortAndStaysOffTheLines) {
    TimingRace race{20};
    race.addEvent("Start");
    race.addEvent("Finish");
    SerialPeer pushButton, timer;
    pushButton.useAsPort(3);
    timer.useAsPort(4);
    const auto saved = Settings.deviceRows;
    const int savedPort = Settings.pushButtonPort;

    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_ULTRAK, "*", error)) << error;
    std::string problem;
    ASSERT_TRUE(startPushButtonRow(3, problem)) << problem;
    ASSERT_EQ(deviceRows().size(), 1) << "the row on port 3 gave way";
    EXPECT_EQ(deviceRows().at(0)->device, kPushButtonDevice);
    EXPECT_EQ(Settings.pushButtonPort, 3);

    // Line 1 on port 4, then stopped in the dialog: the push-button row keeps running.
    ExternalTimerLines lines = savedTimerLines();
    lines[0] = {"", "4", "*", " 9600", "Start", false, false};
    for (const DeviceTableEntry& d : DeviceTable)
        if (d.code == DEV_ULTRAK) lines[0].device = d.displayName;
    for (int i = 1; i < kDeviceRowCount; ++i) lines[static_cast<size_t>(i)].port = "";
    std::vector<std::string> problems;
    EXPECT_TRUE(applyTimerLines(lines, problems));
    EXPECT_EQ(deviceRows().size(), 2);
    lines[0].startStop = "STOP";
    EXPECT_TRUE(applyTimerLines(lines, problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(deviceRows().size(), 1);
    EXPECT_EQ(deviceRows().at(0)->device, kPushButtonDevice);

    // A port that cannot be opened leaves no row; the dialog is told why.
    EXPECT_FALSE(startPushButtonRow(77, problem));
    EXPECT_EQ(problem, "Problem initializing port");

    struct Case {
        const char* chosen;
        const char* stored;
    };
    const Case cases[] = {{"*", "*"}, {"Event", "E"}, {"east gate", "E"}, {"Finish", "2"}, {"Nowhere", "0"}};
    for (const Case& c : cases) EXPECT_EQ(pushButtonEventText(c.chosen), c.stored) << c.chosen;

    stopDeviceRows();
    Settings.deviceRows = saved;
    Settings.pushButtonPort = savedPort;
}

}  // namespace
