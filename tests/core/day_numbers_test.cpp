// Whole-day numbers from 1601-01-01, and the loading of the Active registration library.

#include "online/clients/active_library.h"
#include "core/app_globals.h"
#include "core/day_numbers.h"
#include "core/ui_host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The weekday counts from Sunday as 0. Day 0 was a Monday, so the weekday is (number + 1) % 7: the
// epoch has 134775 % 7 = 4, a Thursday.
struct DayCase {
    const char* name;
    int year, month, day;
    int64_t number;
    int dayOfWeek;
};

// The years 1601 to 1900 have 300 * 365 days and 72 leap days, since 1700, 1800 and 1900 add none.
// That makes 109572 days, and counting from 0 the last is 109571.
TEST(DayNumbers, CountWholeDaysFrom1601) {
    const DayCase cases[] = {
        {"the first day", 1601, 1, 1, 0, 1},         {"the next day", 1601, 1, 2, 1, 2},
        {"the Unix epoch", 1970, 1, 1, 134774, 4},   {"a leap day", 2024, 2, 29, 154556, 4},
        {"the day after it", 2024, 3, 1, 154557, 5}, {"the last day of 1900, no leap year", 1900, 12, 31, 109571, 1},
    };
    for (const auto& c : cases) {
        SystemTime t;
        t.year = c.year;
        t.month = c.month;
        t.day = c.day;
        // One second before midnight must not push the number to the next day: the time of day is
        // dropped, and the way back gives midnight.
        t.hour = 23;
        t.minute = 59;
        t.second = 59;
        EXPECT_EQ(systemTimeToDayNumber(t), c.number) << c.name;
        SystemTime back = dayNumberToSystemTime(c.number);
        EXPECT_EQ(back.year, c.year) << c.name;
        EXPECT_EQ(back.month, c.month) << c.name;
        EXPECT_EQ(back.day, c.day) << c.name;
        EXPECT_EQ(back.hour + back.minute + back.second + back.milliseconds, 0) << c.name;
        EXPECT_EQ(back.dayOfWeek, c.dayOfWeek) << c.name;
    }
}

// The Gregorian calendar repeats after 400 * 365 + 97 = 146097 days. The step of 7 tries one day
// in each week of that span.
TEST(DayNumbers, EveryDayOfFourCenturiesGoesAndComesBack) {
    for (int64_t n = 0; n < 146097; n += 7) {
        SystemTime t = dayNumberToSystemTime(n);
        ASSERT_EQ(systemTimeToDayNumber(t), n);
    }
}

TEST(DayNumbers, TodayIsTheLocalDate) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SystemTime t = dayNumberToSystemTime(todayDayNumber());
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_EQ(t.day, local.tm_mday);
}

// loadActiveLibrary returns false on success. Unloading first makes the test start without a
// library that another test has loaded.
TEST(ActiveLibrary, LoadsOnceFromTheProgramsFolder) {
    unloadActiveLibraryForTesting();
    homePath = QV_STAND_INS_DIR;
    EXPECT_FALSE(loadActiveLibrary());
    EXPECT_NE(activeLibrary().DownloadRegistrations, nullptr);
    EXPECT_NE(activeLibrary().UploadResults, nullptr);
    const void* first = activeLibrary().DownloadRegistrations;
    // Once loaded, the library is not looked for again, so a folder without it changes neither the
    // result nor the entry point.
    homePath = "/nowhere/";
    EXPECT_FALSE(loadActiveLibrary());
    EXPECT_EQ(activeLibrary().DownloadRegistrations, first);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    unloadActiveLibraryForTesting();
}

// A failed load returns true, shows a message box and is not remembered, so the next call tries
// again and the boxes go from one to two.
TEST(ActiveLibrary, AMissingLibraryOrEntryPointIsReportedAndTriedAgain) {
    unloadActiveLibraryForTesting();
    qvtest::TempDir home;
    homePath = home.folder();
    EXPECT_TRUE(loadActiveLibrary());
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_NE(ui::HeadlessUi::instance().boxes()[0].text.find("QVAM.DLL"), std::string::npos);

    // A library of that name without the download entry point.
    fs::copy_file(fs::path(QV_STAND_INS_DIR) / "libqvtest_plugin.so", home / "libqvam.so");
    EXPECT_TRUE(loadActiveLibrary());
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 2u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[1].text, "Problem finding DownloadRegistrations()");
    // A library that lacks the entry point must leave the pointer null, so that callers can tell
    // it is not usable.
    EXPECT_EQ(activeLibrary().DownloadRegistrations, nullptr);
    unloadActiveLibraryForTesting();
}

}  // namespace
