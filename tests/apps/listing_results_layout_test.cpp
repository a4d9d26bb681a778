// RESULTS TO M writes the mapped results layout through the wired engine: the listing's time
// column arrives with its place and time.

#include "apps/qvserver/server_wiring.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

std::string layoutLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

}  // namespace

namespace {

// The time column's name stays; the data column's goes through the field mapping.
TEST(ListingResultsLayout, ResultsToMappedCarriesTheTimeColumns) {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::RaceOptions().copying("races/listing").named("RACE").opened()};
    wireServerEngine();
    ui::HeadlessUi::instance().reset();
    race.write("RunSignUp_fields_mapping.ini", "name=Name\r\n");
    race.write("RES.lst", layoutLine("EXPORT") + layoutLine("DESTINATION", "res.csv") +
                              layoutLine("RESULTS TO", "M") + layoutLine("EVENT", "5K") +
                              layoutLine("PLACE") + layoutLine("FIELD", "Name"));
    (void)runListingForOpenRace("RES.lst");
    std::string text = qvtest::readFile(work / "res.csv");
    std::erase(text, '\r');
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "place,5K,name\n1,18:06,JONES MARY\n");
    listingOutputsSlot().install(nullptr);
}

}  // namespace
