/*
 * Builds and reads the fixed-width records that the record tests compare, 39 bytes each, and opens
 * or reopens the race they belong to. fixtureRecord and recordOf must agree on that width, while
 * keyOf walks the search areas of the open race under the read lock.
 */
#include "record_fixture_helpers.h"

#include "racedb/database_state.h"
#include "racedb/search_area.h"

#include <gtest/gtest.h>

namespace qvtest {

OpenRace::OpenRace(const std::string& fixture, const std::string& name)
    : SessionRace(RaceOptions().copying("races/" + fixture).named(name).opened()) {}

OpenRace::OpenRace(const TempDir& folder, const std::string& name)
    : SessionRace(RaceOptions().copying("").named(name).inFolder(folder.path()).opened()) {}

void OpenRace::reopen() {
    close();
    if (!open()) ADD_FAILURE() << "the race " << path("frm") << " did not open again";
}

std::string fixtureRecord(const std::string& bib, const std::string& name, const std::string& dob,
                          const std::string& sex, const std::string& age) {
    auto left = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    auto right = [](std::string s, size_t n) { return std::string(n > s.size() ? n - s.size() : 0, ' ') + s; };
    // 5 + 20 + 8 + 1 + 3 columns and CR LF make the 39 bytes recordOf steps by. left cuts a long
    // value, right does not, so a six-digit bib would shift the columns after it.
    return right(bib, 5) + left(name, 20) + left(dob, 8) + left(sex, 1) + right(age, 3) + "\r\n";
}

std::string recordOf(const std::string& dataFile, int n) { return dataFile.substr(static_cast<size_t>(n) * 39, 39); }

std::string keyOf(int areaIndex, int n) {
    auto lock = dbState().readLock();
    SearchArea* area = dbState().searchAreas;
    for (int i = 0; i < areaIndex && area; ++i) area = area->next;
    if (!area) return {};
    return std::string(area->key(n), static_cast<size_t>(area->searchLength));
}

}  // namespace qvtest
