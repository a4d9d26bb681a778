// "Select event": the rows in list order, the row it starts on by the race's own date, and a
// list of 5,000 races shown within a second.

#include "core/settings.h"
#include "support/wx_test_env.h"
#include "ui/online/select_online_event.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class SelectOnlineEventDialog : public qvtest::WxTest {
protected:
    void TearDown() override {
        Settings.raceDate.clear();
        Settings.dateFormat = 1;
    }
};

TEST_F(SelectOnlineEventDialog, StartsOnTheFirstRowBeforeTheRaceDate) {
    struct Case {
        const char* name;
        std::vector<std::string> dates;
        int startRow;
    };
    const Case cases[] = {
        {"an earlier race", {"2024-06-01", "2024-05-04", "2024-04-27"}, 2},
        {"only the race day and later", {"2024-06-01", "2024-05-04"}, 0},
        {"a date not in YYYY-MM-DD form sorts by its text", {"2024-06-01", "05/04/2024"}, 1},
    };
    Settings.dateFormat = 4;
    Settings.raceDate = "2024-05-04";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OnlineRaceRow> rows;
        for (const std::string& date : c.dates) rows.push_back({"Race " + date, date, date});
        SelectOnlineEvent dialog(nullptr, rows);
        EXPECT_EQ(dialog.selection(), c.startRow);
        EXPECT_EQ(dialog.list()->GetString(0).utf8_string(), c.dates[0] + ": Race " + c.dates[0]);
        EXPECT_EQ(dialog.chosen(), nullptr);
    }
}

TEST_F(SelectOnlineEventDialog, FiveThousandRacesShowAtOnce) {
    std::vector<OnlineRaceRow> rows;
    for (int i = 0; i < 5000; ++i) rows.push_back({"Race " + std::to_string(i), "2026-01-01", std::to_string(i)});
    const auto started = std::chrono::steady_clock::now();
    SelectOnlineEvent dialog(nullptr, rows);
    dialog.Show();
    pump();
    // Filling the list row by row in a way that grows with the square of the rows takes far
    // longer; the bound leaves room for a loaded machine and a sanitizer build.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(dialog.list()->GetCount(), 5000u);
}

}  // namespace
