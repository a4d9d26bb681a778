// Golden files: a fixture race with results in several events, listing files covering each
// statement family, and the exact output the listing language gives for them.

#include "listing_race_helpers.h"

#include "core/settings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qvtest
