// The data-entry window's status line: the counts, the record, and the record's online
// registration id and modification stamp with the label of the race's online platform.

#include "support/screen_of_record.h"
#include "support/session_fixture_helpers.h"

#include "core/race_state.h"
#include "racedb/data_entry.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/record_text_list.h"

#include <gtest/gtest.h>

namespace {

using qvtest::ScreenOfRecord;

TEST(DataEntryStatus, TheLineNamesTheRecordsOnlineIdAndStamp) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    struct Case {
        const char* name;
        int platform;
        int record;
        const char* id;     // held for the record; null: no holder
        const char* stamp;  // the same
        int holderSize;     // records the holders cover
        std::string after;  // the text after "Entries: ... Records: ..."
    };
    const Case cases[] = {
        {"a new entrant has no record", 10, -1, "123", "2026-01-02T03:04:05", 100, "  "},
        {"neither", 10, 3, nullptr, nullptr, 0, " Curr Rec:     3  "},
        {"RunSignUp id", 10, 3, "123", nullptr, 100, " Curr Rec:     3  registration_id: 123  "},
        {"own results id", 17, 3, "123", nullptr, 100, " Curr Rec:     3  registration_id: 123  "},
        {"ChronoTrack id", 4, 3, "E9", nullptr, 100, " Curr Rec:     3  entry_id: E9  "},
        {"an id with no platform to name", 0, 3, "123", nullptr, 100, " Curr Rec:     3   123  "},
        {"stamp only", 10, 3, nullptr, "2026-01-02T03:04:05", 100, " Curr Rec:     3  TS: 2026-01-02T03:04:05  "},
        {"both", 10, 3, "123", "2026-01-02T03:04:05", 100,
         " Curr Rec:     3  registration_id: 123   TS: 2026-01-02T03:04:05  "},
        {"a record beyond the holders", 10, 3, "123", "2026-01-02T03:04:05", 3, " Curr Rec:     3  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordTextList ids, stamps;
        if (c.id) ids.put(3, c.id), ids.put(c.holderSize - 1, "");
        if (c.stamp) stamps.put(3, c.stamp), stamps.put(c.holderSize - 1, "");
        // A holder of fewer records than 3 holds nothing for record 3.
        RecordTextList shortIds(c.holderSize), shortStamps(c.holderSize);
        const bool covered = c.holderSize > 3;
        dbState().registrationIdHolder = c.id ? (covered ? &ids : &shortIds) : nullptr;
        dbState().modifiedHolder = c.stamp ? (covered ? &stamps : &shortStamps) : nullptr;
        raceState().registrationPlatform = c.platform;
        ScreenOfRecord screen(race.db());
        DataEntry entry(race.db(), screen, c.record);
        entry.setUp();
        const std::string text = entry.statusText();
        const size_t counts = text.find("Records: ");
        ASSERT_NE(counts, std::string::npos) << text;
        EXPECT_EQ(text.substr(counts + 14), c.after) << text;
    }
    dbState().registrationIdHolder = nullptr;
    dbState().modifiedHolder = nullptr;
    raceState().registrationPlatform = 0;
}

}  // namespace
