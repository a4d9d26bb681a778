// A listing's delimited EXPORT carries its results columns: the place (list position), the
// time in the column's format and its pace and rate columns, read back by Python's csv module.

#include "listing_race_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qvtest {
namespace {

TEST(ListingExportTimes, ResultsColumnsCarryPlaceTimeAndPace) {
    ListingRace race;
    const std::string listing = line("EXPORT") + line("DESTINATION", "times.csv") + line("EVENT", "5K") +
                                line("PLACE") + line("PACE", "2") + line("FIELD", "Name");
    const std::string text = race.run("TIMES.lst", listing, "times.csv");
    const std::string file = race.path("times.csv").string();
    writeFile(file + ".py",
              "import csv, sys\n"
              "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
              "want = [['', 'place', '5K', 'pace', 'Name'], ['', '1', '18:06', '9:03', 'JONES MARY'],\n"
              "        ['', '2', '18:40', '9:20', 'SMITH JOHN'], ['', '3', '19:13', '9:37', 'CLARK TOM'],\n"
              "        ['', '4', '20:02', '10:01', 'FOX AMY'], ['', '5', '22:15', '11:08', 'ADAMS BOB'],\n"
              "        ['', '6', '26:00', '13:00', 'DAVIS EVE']]\n"
              "assert rows == want, rows\n");
    EXPECT_EQ(std::system(("python3 '" + file + ".py' '" + file + "'").c_str()), 0) << text;
}

}  // namespace
}  // namespace qvtest
