// Golden files: a fixture race with results in several events, listing files covering each
// statement family, and the exact output the listing language gives for them.

#include "listing_race_helpers.h"

#include "core/settings.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qvtest {
namespace {

struct GoldenCase {
    const char* name;
    int language = LANGUAGE_ENGLISH;  // the user's display language of the headings
};

// Each case is tests/fixtures/listing/<name>/ with listing.lst and the expected output.
const GoldenCase kCases[] = {
    {"places"},
    {"csv"},
    {"by_groups"},
    {"laps"},
    {"two_events"},
    {"pages"},
    {"japanese", LANGUAGE_JAPANESE},
    {"unique"},
    {"points"},
    {"dnf"},
    {"layout"},
    {"difference"},
    {"usatf"},
    {"laps_wrap"},
    {"by_summary"},
    {"duplicates"},
    {"combine"},
    {"overall"},
    {"place_range"},
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputMatchesExpectedBytes) {
    const GoldenCase& c = GetParam();
    std::string dir = std::string("listing/") + c.name + "/";
    ListingRace race;
    Settings.language = c.language;
    std::string listing = readFile(fixturePath(dir + "listing.lst"));
    std::string output = race.run("CASE.lst", listing);
    std::string expected = readFile(fixturePath(dir + "expected"));
    EXPECT_EQ(output, expected) << "case " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Listings, Golden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// The sample race's listings (samples/make_sample.py), which a newcomer tries first: each lists
// every finisher of its event once, with its headings.
TEST(SampleRaceListings, EachListsEveryFinisherOfItsEvent) {
    struct Case {
        const char* listing;
        const char* event;
        std::vector<std::string> shown;  // texts the output holds
    };
    const Case cases[] = {
        {"RESULTS5K.lst", "5K", {"Sample race", "5K results", "Pace", "City", "Page 2"}},
        {"SEX10K.lst", "10K", {"Sample race", "10K results by sex", "Sex = F", "Sex = M"}},
    };
    ListingRace race(RaceOptions::sample());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        const std::string output =
            race.run(c.listing, readFile(std::filesystem::path(QV_SOURCE_DIR) / "samples" / "sample" / c.listing));
        for (const std::string& text : c.shown) EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
        EventResults* event = raceEvents().byName(c.event);
        ASSERT_NE(event, nullptr);
        // A finisher's line: the place, then its time.
        int listed = 0;
        std::istringstream lines(output);
        for (std::string l; std::getline(lines, l);) {
            std::istringstream words(l);
            int place = 0;
            std::string time;
            if (words >> place >> time && place > 0 && time.find(':') != std::string::npos) ++listed;
        }
        EXPECT_EQ(listed, event->getN_bibs()) << output;
    }
}

}  // namespace
}  // namespace qvtest
