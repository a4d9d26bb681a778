// Golden team reports: the team fixture race (42 cross-country runners in seven teams, four
// relay teams) with listing files for each scoring kind and layout, and the exact reports the
// listing language gives for them.

#include "listing_race_helpers.h"

#include "listing/run_listing_file.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

struct TeamGoldenCase {
    const char* name;
    bool browser = false;  // a browser run: HTML output in QVTMP$$$.HTML
};

// Each case is tests/fixtures/teams/<name>/ with listing.lst and the expected output.
const TeamGoldenCase kCases[] = {
    {"points_pages"}, {"points_columns"},  {"points_ap"},    {"points_html", true}, {"ncaa_brief"},  {"ties_pages"},
    {"mixed_brief"},  {"place_sum_pages"}, {"time_columns"}, {"average_brief"},     {"field_pages"}, {"relay"},
};

class TeamGolden : public ::testing::TestWithParam<TeamGoldenCase> {};

TEST_P(TeamGolden, ReportMatchesExpectedBytes) {
    const TeamGoldenCase& c = GetParam();
    std::string dir = std::string("teams/") + c.name + "/";
    ListingRace race("races/teams");
    std::string listing = readFile(fixturePath(dir + "listing.lst"));
    std::string output;
    if (c.browser) {
        writeFile(race.path("CASE.lst"), listing);
        ScopedCurrentDir here(race.path(""));
        RunListingFile runner(nullptr, &race.db(), nullptr, "CASE.lst", false, false, true);
        runner.RunFile();
        output = readFile(race.path("QVTMP$$$.HTML"));
    } else {
        output = race.run("CASE.lst", listing);
    }
    EXPECT_EQ(output, readFile(fixturePath(dir + "expected"))) << "case " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Teams, TeamGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TeamGoldenCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qvtest
