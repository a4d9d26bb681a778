// RESULTS TO M writes the mapped results layout through the wired engine: the listing's time
// column arrives with its place and time. So do the registration documents of UPLOAD TO
// ctlive (delimited) and UPLOAD TO XACT (JSON), beside their mapped data columns.

#include "apps/qvserver/server_wiring.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <vector>

namespace {

// Builds one listing line with its value from column 21, so "RESULTS TO" is followed by 10 blanks
// and then "M". Without a value the bare keyword is written.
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
    // The left side is the column name in the output, the right side the race's field: the
    // listing's "Name" comes out under the heading "name".
    race.write("RunSignUp_fields_mapping.ini", "name=Name\r\n");
    race.write("RES.lst", layoutLine("EXPORT") + layoutLine("DESTINATION", "res.csv") +
                              layoutLine("RESULTS TO", "M") + layoutLine("EVENT", "5K") +
                              layoutLine("PLACE") + layoutLine("FIELD", "Name"));
    (void)runListingForOpenRace("RES.lst");
    std::string text = qvtest::readFile(race / "res.csv");
    std::erase(text, '\r');
    // The inner find gives the end of the header line, the outer one the end of the first row, and
    // the + 1 keeps that line end. Here they are at 13 and 32, so 33 characters are compared.
    // Further rows are not looked at.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "place,5K,name\n1,18:06,JONES MARY\n");
    listingOutputsSlot().install(nullptr);
}

// The header names and the first row of an upload document as the service reads them.
struct UploadItems {
    std::vector<std::string> names, first;
};

// Splits at each comma and knows no quoting, so it suits only values without commas. An empty item
// after a final comma is not returned: "a,b," gives two items.
std::vector<std::string> csvItems(const std::string& line) {
    std::vector<std::string> items;
    std::stringstream in(line);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

// Takes the header and the first row, both of which must end in a line feed; otherwise the result
// is empty and the comparison in the test fails.
UploadItems delimitedItems(const std::string& document) {
    std::string text = document;
    std::erase(text, '\r');
    const size_t end = text.find('\n');
    const size_t next = text.find('\n', end + 1);
    if (end == std::string::npos || next == std::string::npos) return {};
    return {csvItems(text.substr(0, end)), csvItems(text.substr(end + 1, next - end - 1))};
}

// Takes the names from the fieldinfo objects and the values from the first entrantdata row,
// matched by position. Text that is not JSON gives empty lists, as in delimitedItems.
UploadItems xactItems(const std::string& text) {
    Json::Value document;
    std::istringstream in(text);
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &document, nullptr)) return {};
    UploadItems items;
    for (const Json::Value& info : document["fieldinfo"]) items.names.push_back(info["name"].asString());
    for (const Json::Value& cell : document["entrantdata"][0]) items.first.push_back(cell.asString());
    return items;
}

struct UploadLayoutCase {
    const char* target;
    const char* mappingFile;
    const char* mapping;
    // Each format brings its own reader, so that one pair of expectations serves both.
    UploadItems (*read)(const std::string&);
    const char* nameColumn;
};

TEST(ListingResultsLayout, UploadDocumentsCarryTheTimeColumnsBesideTheMappedFields) {
    const UploadLayoutCase cases[] = {
        {"ctlive", "CTLive_fields_mapping.ini", "entry_external_id=Bib\r\nlast_name=Name\r\n", delimitedItems,
         "last_name"},
        {"XACT", "Xact_fields_mapping.ini", "external_id=Bib\r\nfirst_name=Name\r\n", xactItems, "first_name"},
    };
    for (const UploadLayoutCase& c : cases) {
        SCOPED_TRACE(c.target);
        // Each case gets a new folder and a new copy of the race, so neither the mapping file nor
        // the output of one case is there for the next.
        qvtest::TempDir work;
        qvtest::ScopedCurrentDir cwd{work.path()};
        qvtest::SessionRace race{qvtest::RaceOptions().copying("races/listing").named("RACE").opened()};
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        race.write(c.mappingFile, c.mapping);
        race.write("UP.lst", layoutLine("EXPORT") + layoutLine("DESTINATION", "up.txt") +
                                 layoutLine("UPLOAD TO", c.target) + layoutLine("EVENT", "5K") + layoutLine("PLACE") +
                                 layoutLine("FIELD", "Name") + layoutLine("FIELD", "Team"));
        (void)runListingForOpenRace("UP.lst");
        const UploadItems items = c.read(qvtest::readFile(race / "up.txt"));
        // The mapping and the listing overlap only in Name: Bib is mapped but not listed, and Team
        // is listed but not mapped, so neither gets a column. PLACE and the 5K time are written
        // under their own names without a mapping entry.
        EXPECT_EQ(items.names, (std::vector<std::string>{"place", "5K", c.nameColumn}));
        EXPECT_EQ(items.first, (std::vector<std::string>{"1", "18:06", "JONES MARY"}));
        // Done in each pass because the slot outlives the race of this case.
        listingOutputsSlot().install(nullptr);
    }
}

}  // namespace
