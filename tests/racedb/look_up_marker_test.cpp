// The workstation's LOOK UP marker from the race's ".ini" file: the LOOK UP databases are the
// server's, so only whether there is one, and whether the last one adds runners, is read.

#include "racedb/look_up_marker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(LookUpMarker, IsReadFromTheKeywordLines) {
    struct Case {
        const char* what;
        const char* text;
        bool present;
        bool autoAdd;
    };
    const Case cases[] = {
        {"none", "[CONTROL]\r\nRACE NAME           Spring 5K\r\n", false, false},
        {"LOOK UP", "LOOK UP             PEOPLE\r\n", true, false},
        {"LOOKUP without a blank, any case", "lookup              PEOPLE\n", true, false},
        {"ZIP", "ZIP                 ZIPS\r\n", true, false},
        {"AUTO ADD of the last entry only", "LOOK UP             A\r\nAUTO ADD\r\nLOOK UP             B\r\n", true,
         false},
        {"AUTO ADD after it", "LOOK UP             A\r\nAUTO ADD\r\n", true, true},
        {"AUTO ADD without an entry", "AUTO ADD\r\n", false, false},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::writeFile(dir / "RACE.ini", c.text);
        const LookUpMarker marker = readLookUpMarker((dir / "RACE.ini").string());
        EXPECT_EQ(marker.present, c.present);
        EXPECT_EQ(marker.autoAdd, c.autoAdd);
    }
    EXPECT_FALSE(readLookUpMarker((dir / "GONE.ini").string()).present);
}

}  // namespace
