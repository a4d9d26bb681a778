// Golden team reports: the team fixture race (42 cross-country runners in seven teams, four
// relay teams) with listing files for each scoring kind and layout, and the exact reports the
// listing language gives for them.

#include "listing_race_helpers.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

struct TeamGoldenCase {
    const char* name;
};

// Each case is tests/fixtures/teams/<name>/ with listing.lst and the expected output.
const TeamGoldenCase kCases[] = {
    {"points_pages"},
};

class TeamGolden : public ::testing::TestWithParam<TeamGoldenCase> {};

TEST_P(TeamGolden, ReportMatchesExpectedBytes) {
    const TeamGoldenCase& c = GetParam();
    std::string dir = std::string("teams/") + c.name + "/";
    ListingRace race("races/teams");
    std::string output = race.run("CASE.lst", readFile(fixturePath(dir + "listing.lst")));
    EXPECT_EQ(output, readFile(fixturePath(dir + "expected"))) << "case " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Teams, TeamGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TeamGoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvtest
