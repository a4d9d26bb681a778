// The keywords of the rules file: every one is known in any case, and the text settings land
// in their own setting, cut to its length.

#include "support/session_fixture_helpers.h"

#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/update_rules.h"

#include <gtest/gtest.h>

namespace {

// Builds one line of a rules file: the keyword fills exactly 20 characters, padded with blanks,
// and the value starts right after them. AND gets 17 blanks, while RACE STATE PROVINCE, 19
// characters long, gets one; a keyword over 20 would lose its tail. Both tests send such lines
// through load(), which returns the text of the last message box, so an empty result means the
// line raised no complaint.
std::string rulesLine(std::string keyword, const std::string& value) {
    keyword.resize(20, ' ');
    return keyword + value + "\r\n";
}

class RuleKeywords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(race.open()); }

    // Loads a block that opens a step on Sex and then holds the line; the text of the last
    // message box, "" when none was shown.
    std::string load(const std::string& keyword, const std::string& value) {
        // Boxes collect in one shared UI object, so it is emptied first; otherwise a complaint
        // about an earlier keyword would be returned for this one.
        ui::HeadlessUi::instance().reset();
        // The SELECT line comes first because a comparison such as < or EQ is refused unless a
        // SELECT step stands before it in the block.
        race.write("RUN5K.INI", "[CONTROL]\r\n" + rulesLine("SELECT", "Sex") + rulesLine(keyword, value));
        race.master().reloadRules();
        auto boxes = ui::HeadlessUi::instance().boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    qvtest::SessionRace race;
};

// Loads each row twice, as listed and in lower case, through a full reload of the rules file. Rows
// without a value still get the padded keyword.
TEST_F(RuleKeywords, EveryKeywordIsKnownInAnyCase) {
    struct Case {
        const char* keyword;
        const char* value;
    };
    static const Case cases[] = {
        {"SELECT", "Age"},
        {"SELECTED", "Div"},
        {"SELECTED MESSAGE", "M0139"},
        {"<", "M"},
        {"LT", "M"},
        {"<=", "M"},
        {"LE", "M"},
        {"=", "M"},
        {"EQ", "M"},
        {">=", "M"},
        {"GE", "M"},
        {">", "M"},
        {"GT", "M"},
        {"<>", "M"},
        {"NE", "M"},
        {"AND", ""},
        {"OR", ""},
        {"RACE NAME", "Spring 5K"},
        {"RACE DATE", "2024-06-01"},
        {"DATE FORMAT", "YYYY-MM-DD"},
        {"DATE OF BIRTH FIELD", "DOB"},
        {"AGE FIELD", "Age"},
        {"YEAR FIELD", "Age"},
        {"MONTH FIELD", "Age"},
        {"DAY FIELD", "Age"},
        {"UNREGISTERED NUMBER", "9999"},
        {"CHIP FIELDS", "1"},
        {"USAT AGE FIELD", "Age"},
        {"BIRTH DATE FIELD", "DOB"},
        {"SELECTED VALUE", "Name"},
        {"LOOK UP", ""},
        {"ZIP", ""},
        {"SEARCH ENTIRE FIELD", ""},
        {"AUTO ADD", ""},
        {"MASTER DATABASE", ""},
        {"SHOW SELECT EVENT", "yes"},
        {"SHOW ADDITIONAL", "no"},
        {"NOT FOUND ADDED", "no"},
        {"LOOK UP REPLACE", ""},
        {"DEFAULT FONT", "Courier New"},
        {"LAP DIFFERENCE", "60"},
        {"EDIT RESULTS", "both"},
        {"STARTS WITH", "M"},
        {"SW", "M"},
        {"SMS PROVIDER", "TwiLio"},
        {"SMS API KEY", "key"},
        {"BIB OR CHIP", "bib"},
        {"SMS FROM PHONE", "5551234"},
        {"SMS PREFIX FIELD", "Name"},
        {"MODIFIED FIELD", "Modified"},
        {"CONTAINS", "M"},
        {"SPACE", "2"},
        {"TEST SITE", ""},
        {"RUNSIGNUP INCLUDE", "5K"},
        {"NO SMS WARNING", ""},
        {"RACE TIME", "08:00"},
        {"RACE CITY", "Dover"},
        {"RACE COUNTRY", "US"},
        {"RACE STATE PROVINCE", "DE"},
        {"RACE TIME ZONE", "EST"},
        {"RACE CATEGORY", "Road"},
        {"ENTER BG COLOR", "WHITE"},
        {"ENTER FONT COLOR", "BLACK"},
        {"RESULTS BG COLOR", "WHITE"},
        {"RESULTS FONT COLOR", "BLACK"},
    };
    for (const Case& c : cases) {
        std::string lower = c.keyword;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const std::string& keyword : {std::string(c.keyword), lower}) {
            SCOPED_TRACE(keyword);
            EXPECT_EQ(load(keyword, c.value), "");
            // A reload replaces the rules of the load before, so the one [CONTROL] block is the
            // only one held. Zero would mean that the block was dropped, two or more that old
            // blocks stayed.
            EXPECT_EQ(eeList()->size(), 1u);
        }
    }
}

TEST_F(RuleKeywords, TextSettingsAreCutToTheirLength) {
    struct Case {
        const char* keyword;
        // Names the string member that the keyword fills, so that one loop can read each of them
        // from the global Settings.
        std::string ProgramSettings::*setting;
        size_t length;
    };
    static const Case cases[] = {
        {"RACE NAME", &ProgramSettings::raceName, kRaceNameLength},
        {"RACE TIME", &ProgramSettings::raceTime, kRaceTimeLength},
        {"RACE CITY", &ProgramSettings::raceCity, kRaceCityLength},
        {"RACE COUNTRY", &ProgramSettings::raceCountry, kRaceCountryLength},
        {"RACE STATE PROVINCE", &ProgramSettings::raceStateProvince, kRaceStateProvinceLength},
        {"RACE TIME ZONE", &ProgramSettings::raceTimeZone, kRaceTimeZoneLength},
        {"RACE CATEGORY", &ProgramSettings::raceCategory, kRaceCategoryLength},
        {"SMS API KEY", &ProgramSettings::smsApiKey, kSmsApiKeyLength},
        {"DEFAULT FONT", &ProgramSettings::defaultFont, kFontNameLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // The keyword in front ties the value to its own row, and the 150 letters make it long:
        // for RACE NAME 9 + 150 = 159 characters, of which the setting must hold the first
        // c.length.
        const std::string value = std::string(c.keyword) + std::string(150, 'x');
        EXPECT_EQ(load(c.keyword, value), "");
        EXPECT_EQ(Settings.*c.setting, value.substr(0, c.length));
    }
}

}  // namespace
