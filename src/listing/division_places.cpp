// Numbers that depend on the whole list: places in PLACE columns, division places, totals and
// leaders, unique combinations, the include mask across a batch and the best value of POINTS
// columns. Grouping goes through hash maps, so it stays linear in the number of records.

#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// A key compared over its search length, ending early at a zero byte.
std::string_view keyOf(const SearchArea* area, int record) {
    const char* key = area->key(record);
    size_t length = static_cast<size_t>(area->searchLength);
    const void* zero = std::memchr(key, 0, length);
    if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - key);
    // The view points into the area's own key storage, so it is good only while that area stays
    // alive and unchanged.
    return {key, length};
}

// An empty key counts as blank too.
bool blank(std::string_view key) { return key.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

// A record's place is one more than the number of earlier list entries with the same key, so the
// list must already be in finishing order. For records 7, 3, 9 with keys M, F, M the places are 1,
// 1, 2, the totals 2, 1, 2 and the leaders 7, 3, 7. The vectors are indexed by record number, and
// 0 means no division.
std::vector<int> divisionPlaces(const std::vector<int>& records, const SearchArea* area, bool wantTotals,
                                std::vector<int>* totals, bool wantLeaders, std::vector<int>* leaders,
                                int recordCount) {
    const size_t size = static_cast<size_t>(recordCount) + 1;
    std::vector<int> places(size, 0);
    struct Division {
        int count = 0;
        int leader = 0;
    };
    // The map's keys are views into the area, which must not change before the function returns.
    std::unordered_map<std::string_view, Division> divisions;
    divisions.reserve(records.size() / 4 + 1);
    // Pointers to the map's elements stay valid when it grows, so they can be kept here. A null
    // pointer marks an entry that was skipped for its range or its blank key.
    std::vector<Division*> divisionOf(records.size(), nullptr);
    for (size_t i = 0; i < records.size(); ++i) {
        int r = records[i];
        if (r < 0 || r >= area->capacity()) continue;
        std::string_view key = keyOf(area, r);
        if (blank(key)) continue;
        auto [it, added] = divisions.try_emplace(key);
        Division& d = it->second;
        if (added) d.leader = r;
        places[static_cast<size_t>(r)] = ++d.count;
        divisionOf[i] = &d;
    }
    if (wantTotals && totals) {
        // This needs a second pass, since a division's count is final only after the whole list
        // has been seen.
        totals->assign(size, 0);
        for (size_t i = 0; i < records.size(); ++i) {
            if (divisionOf[i]) (*totals)[static_cast<size_t>(records[i])] = divisionOf[i]->count;
        }
    }
    if (wantLeaders && leaders) {
        leaders->assign(size, 0);
        for (size_t i = 0; i < records.size(); ++i) {
            if (divisionOf[i]) (*leaders)[static_cast<size_t>(records[i])] = divisionOf[i]->leader;
        }
    }
    return places;
}

// Numbers the records within each combination of keys, in list order: the first with a combination
// gets 1, the next 2. A record that is blank in all the fields, or outside one of the areas, keeps
// 0.
std::vector<int> uniqueCounts(const std::vector<int>& records, const std::vector<SearchArea*>& fields,
                              int recordCount) {
    std::vector<int> counts(static_cast<size_t>(recordCount) + 1, 0);
    std::unordered_map<std::string, int> groups;
    groups.reserve(records.size());
    std::string combined;
    for (int r : records) {
        combined.clear();
        bool allBlank = true;
        bool inRange = r >= 0;
        for (const SearchArea* area : fields) {
            if (r >= area->capacity()) {
                inRange = false;
                break;
            }
            // The full search length is taken, unlike in keyOf, so every field fills a fixed width
            // in the combined text. With widths of 2, "A " and "BC" join to "A BC", which cannot
            // be mistaken for another split of the same letters.
            std::string_view key(area->key(r), static_cast<size_t>(area->searchLength));
            if (!blank(key)) allBlank = false;
            combined.append(key);
        }
        if (!inRange || allBlank) continue;
        counts[static_cast<size_t>(r)] = ++groups[combined];
    }
    return counts;
}

// The list must be in its final order, since the places follow it. Totals and leaders are filled
// for the divisions that show them and otherwise left as they are.
void ListingRun::computeDivisions(const std::vector<int>& list) {
    KeyCopies copies;
    for (auto& spec : def.divisions) {
        DivisionSpec& d = *spec;
        progress("Doing division computations");
        d.places = divisionPlaces(list, copies.of(d.area), d.showTotal != 0, &d.totals, d.winningTime != 0,
                                  &d.leaders, N);
    }
}

void ListingRun::placeOrder() {
    for (auto& field : def.fields) {
        ListingField& c = *field;
        if (!c.place || c.values.empty()) continue;
        progress("Getting place order for event");
        std::vector<int> order;
        for (int r : records) {
            int v = c.values[static_cast<size_t>(r)];
            // Records without a value are left out of the order and keep place 0.
            if (v != 0 && v != kNoValue) order.push_back(r);
        }
        int n = static_cast<int>(order.size());
        if (!c.lapCounts.empty()) {
            // The order of the two sorts matters: the lap count decides and the value breaks ties.
            // This relies on sortByIntKeys keeping equal keys in their earlier order.
            sortByIntKeys(c.values.data(), order.data(), n, false);
            sortByIntKeys(c.lapCounts.data(), order.data(), n, true);
        } else if (def.eventToDatabase) {
            // With sort direction 0 nothing is sorted, and the places follow the order of the
            // listed records.
            if (c.sortDirection != 0) sortByIntKeys(c.values.data(), order.data(), n, c.sortDirection == -1);
        } else {
            sortByIntKeys(c.values.data(), order.data(), n, false);
        }
        c.places.assign(static_cast<size_t>(N) + 1, 0);
        // Equal values still get different places, one after the other.
        for (int k = 0; k < n; ++k) c.places[static_cast<size_t>(order[static_cast<size_t>(k)])] = k + 1;
    }
}

// Clears the mask for the first def.exclude records of this list. The mask belongs to the runner,
// so what is cleared here outlasts this call. A count above the list's length stops at its end,
// and a negative count clears nothing.
void ListingRun::updateIncludeMask() {
    std::vector<uint8_t>& mask = runner.includeMask();
    if (def.exclude >= 0) {
        size_t n = std::min(static_cast<size_t>(def.exclude), records.size());
        for (size_t i = 0; i < n; ++i) {
            size_t r = static_cast<size_t>(records[i]);
            // A negative record number turns into a huge unsigned one and fails this test.
            if (r < mask.size()) mask[r] = 0;
        }
    }
    // Done last, so a listing with both settings ends with every record included.
    if (def.cancelExclude) std::fill(mask.begin(), mask.end(), 1);
}

void ListingRun::winningValues() {
    for (auto& field : def.fields) {
        ListingField& c = *field;
        if (c.points == 0 || c.values.empty()) continue;
        // kNoValue serves as the starting maximum and stays when no record has a value. Zero means
        // no value and never wins: 0, 3200, 3000 gives 3000.
        c.winningValue = kNoValue;
        for (int r : records) {
            int v = c.values[static_cast<size_t>(r)];
            if (v != 0 && v < c.winningValue) c.winningValue = v;
        }
    }
}
