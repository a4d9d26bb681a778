// Times typed as text on the workstation and on the server: a bare whole number is seconds on
// the workstation and hundredths on the server; the workstation keeps the sign of every form.

#include "core/settings.h"
#include "core/time_text.h"

#include <gtest/gtest.h>

namespace {

struct TimeTextCase {
    const char* text;
    bool secondsForm;
    int server;
    int workstation;
};

constexpr TimeTextCase kTimeTextCases[] = {
    {"45", false, 45, 4500},
    {"45", true, 4500, 4500},
    {"-45", false, -45, -4500},
    {"-45", true, 4500, -4500},
    {"1.255", true, 126, 126},
    {"1:02:03.5", false, 372350, 372350},
    {"-1:00", false, -6000, -6000},
    {"-1:00", true, -6000, -6000},
    {"", false, 0, 0},
    {"x", true, 0, 0},
};

class WorkstationTimeText : public ::testing::Test {
protected:
    void TearDown() override { setSettingsProgram(SettingsProgram::Server); }
};

TEST_F(WorkstationTimeText, ABareNumberIsSecondsOnTheWorkstationOnly) {
    for (const TimeTextCase& c : kTimeTextCases) {
        setSettingsProgram(SettingsProgram::Server);
        EXPECT_EQ(parseTimeText(c.text, c.secondsForm), c.server) << "server: \"" << c.text << "\" " << c.secondsForm;
        setSettingsProgram(SettingsProgram::Workstation);
        EXPECT_EQ(parseTimeText(c.text, c.secondsForm), c.workstation)
            << "workstation: \"" << c.text << "\" " << c.secondsForm;
    }
}

}  // namespace
