// Which records a run lists and in which order: overall places over all candidates, the
// selection conditions, the sort by computed columns and sort keys, and the uniqueness filter.

#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace {

// Codes 0 to 5 and 6 to 11 name the same six comparisons, so passes(-1, 1) and passes(-1, 7) are
// both true. The first argument is the sign of left against right, as the compare helpers below
// return it. A code outside 0 to 11 lets the record pass.
bool passes(int comparison, int op) {
    switch (op) {
    case 0:
    case 6: return comparison < 0;
    case 1:
    case 7: return comparison <= 0;
    case 2:
    case 8: return comparison == 0;
    case 3:
    case 9: return comparison >= 0;
    case 4:
    case 10: return comparison > 0;
    case 5:
    case 11: return comparison != 0;
    default: return true;
    }
}

// Looks at exactly `length` characters of both buffers and does not stop at a terminator, so both
// must hold that many. The result is -1, 0 or 1; a length of 0 compares equal.
int compareNoCase(const char* a, const char* b, int length) {
    for (int i = 0; i < length; ++i) {
        int x = std::toupper(static_cast<unsigned char>(a[i]));
        int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int compareInts(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Per record its first place in an event (0 when absent), with the time there.
struct FirstPlaces {
    // Both vectors are indexed by record number. A time means something only where the place is
    // not 0.
    std::vector<int> place;
    std::vector<int> time;
};

}  // namespace

// Ranks the candidates, not the selected records, so a place counts the runners that the
// conditions later leave out. When several fields carry a sort direction, the last one supplies
// the values.
void ListingRun::computeOverallPlaces() {
    progress("Computing overall finish order");
    ListingField* sortColumn = nullptr;
    for (auto& f : def.fields) {
        if (f->sortDirection != 0) sortColumn = f.get();
    }
    std::vector<int> overall;
    if (sortColumn && !sortColumn->values.empty()) {
        // Records without a value stay out of the ranking and keep place 0. With values 500, 0 and
        // 300 for records 1, 2 and 3, records 1 and 3 are ranked; if the sort leaves them as 3, 1,
        // record 3 gets place 1, record 1 place 2 and record 2 place 0.
        for (int r : candidates) {
            int v = sortColumn->values[static_cast<size_t>(r)];
            if (v != 0 && v != kNoValue) overall.push_back(r);
        }
        sortByIntKeys(sortColumn->values.data(), overall.data(), static_cast<int>(overall.size()), false);
    } else {
        overall = candidates;
    }
    // N + 1 slots let a record number serve directly as the index.
    overallPlaces.assign(static_cast<size_t>(N) + 1, 0);
    for (size_t i = 0; i < overall.size(); ++i)
        overallPlaces[static_cast<size_t>(overall[i])] = static_cast<int>(i) + 1;
    // A zero total means that it was not asked for, so it stays zero; any other value is replaced
    // by the real count.
    if (def.overallTotal) def.overallTotal = static_cast<int>(overall.size());
    if (def.divisionBeforeSelect) computeDivisions(overall);
    // Cleared last, so the places are still filled in while computeDivisions runs.
    if (!def.overallPlace) overallPlaces.clear();
}

// Conditions are joined strictly from left to right, with no precedence of And over Or. The kept
// records stay in candidate order; sorting comes in sortRecords.
void ListingRun::selectRecords() {
    progress("Selecting records to print");
    logWrite(3, QV_HERE, __LINE__,
             "Processing " + std::to_string(candidates.size()) + " records out of " + std::to_string(N));
    std::unordered_map<EventResults*, FirstPlaces> firstPlaces;
    // The table of an event is built when a condition first needs it and is reused for all later
    // records. References into an unordered_map survive later insertions, so a condition on two
    // events can hold both tables at once.
    auto placesOf = [&](EventResults* event) -> FirstPlaces& {
        auto it = firstPlaces.find(event);
        if (it != firstPlaces.end()) return it->second;
        FirstPlaces& fp = firstPlaces[event];
        fp.place.assign(static_cast<size_t>(N) + 1, 0);
        fp.time.assign(static_cast<size_t>(N) + 1, 0);
        EventSnapshot& s = snapshot(event);
        int limit = std::min(s.finCount(), s.timeCount());
        for (int p = 1; p <= limit; ++p) {
            int r = s.fin[static_cast<size_t>(p)];
            // A record that occurs twice in the event keeps its earlier place and that place's
            // time.
            if (r < 0 || r > N || fp.place[static_cast<size_t>(r)]) continue;
            fp.place[static_cast<size_t>(r)] = p;
            fp.time[static_cast<size_t>(r)] = s.time(p);
        }
        return fp;
    };
    const std::vector<uint8_t>& mask = runner.includeMask();
    records.clear();
    records.reserve(candidates.size());
    // The keys of the compared fields, each read at one time.
    KeyCopies copies;
    struct Compared {
        const SearchArea* area;
        const SearchArea* compareArea;
    };
    std::vector<Compared> compared;
    compared.reserve(def.selections.size());
    // Kept parallel to def.selections: index k below means the same condition in both.
    for (const auto& cond : def.selections) compared.push_back({copies.of(cond->area), copies.of(cond->compareArea)});
    for (int r : candidates) {
        // A record beyond the end of the mask counts as included.
        if (!isLive(r) || (static_cast<size_t>(r) < mask.size() && !mask[static_cast<size_t>(r)])) continue;
        bool pass = true;
        bool previousOr = false;
        bool rejected = false;
        bool first = true;
        for (size_t k = 0; k < def.selections.size(); ++k) {
            const SelectCondition& c = *def.selections[k];
            const SearchArea* area = compared[k].area;
            const SearchArea* compareArea = compared[k].compareArea;
            bool ok = true;
            // The first kind that fits decides, so a record number takes precedence over an event.
            // A condition that fits no branch leaves ok true and does not restrict the list.
            if (c.recordNumber) {
                ok = passes(compareInts(r, c.recordNumber), c.op);
            } else if (c.time && c.event) {
                FirstPlaces& fp = placesOf(c.event);
                // A runner without a place in the event is dropped outright; even an Or with a
                // condition that holds does not bring him back.
                if (!fp.place[static_cast<size_t>(r)]) rejected = true;
                else ok = passes(compareInts(fp.time[static_cast<size_t>(r)], c.time), c.op);
            } else if (c.place && c.event) {
                FirstPlaces& fp = placesOf(c.event);
                if (!fp.place[static_cast<size_t>(r)]) rejected = true;
                else ok = passes(compareInts(fp.place[static_cast<size_t>(r)], c.place), c.op);
            } else if (c.otherEvent && c.event) {
                FirstPlaces& a = placesOf(c.event);
                FirstPlaces& b = placesOf(c.otherEvent);
                if (!a.place[static_cast<size_t>(r)] || !b.place[static_cast<size_t>(r)]) rejected = true;
                else ok = passes(compareInts(a.time[static_cast<size_t>(r)], b.time[static_cast<size_t>(r)]), c.op);
            } else if (area && r < area->capacity()) {
                const char* key = area->key(r);
                int length = area->searchLength;
                if (c.op == 12 || c.op == 13) {
                    // A match on the beginning of the key, in any case. A value longer than the
                    // key fails: with length 5 and "SMITHS", the first 5 characters may agree, but
                    // 6 <= 5 is false.
                    int n = std::min<int>(static_cast<int>(c.value.size()), length);
                    ok = compareNoCase(key, c.value.c_str(), n) == 0 && static_cast<int>(c.value.size()) <= length;
                } else if (c.op == 14) {
                    // Unlike the other text comparisons, this search inside the key distinguishes
                    // upper and lower case.
                    ok = std::string_view(key, static_cast<size_t>(length)).find(c.value) != std::string_view::npos;
                } else if (c.op <= 11) {
                    const char* other =
                        compareArea && r < compareArea->capacity() ? compareArea->key(r) : c.value.c_str();
                    // A short value is filled with blanks to the key's length, so "AB" is compared
                    // as "AB  " with a key of 4 characters.
                    if (!compareArea && static_cast<int>(c.value.size()) < length) {
                        std::string padded = c.value;
                        padded.resize(static_cast<size_t>(length), ' ');
                        ok = passes(compareNoCase(key, padded.c_str(), length), c.op);
                    } else {
                        ok = passes(compareNoCase(key, other, length), c.op);
                    }
                }
            }
            if (rejected) break;
            // For "true Or false And false" pass goes true, then true || false = true, then true
            // && false = false.
            pass = first ? ok : (previousOr ? (pass || ok) : (pass && ok));
            first = false;
            previousOr = c.orNext != 0;
        }
        if (!rejected && pass) records.push_back(r);
    }
}

// Each sortable column reorders the list in turn, and the last one also supplies the values and
// direction for the final sort by keys.
void ListingRun::sortRecords() {
    const int* sortValues = nullptr;
    int direction = 0;
    int dqLength = 0;
    KeyCopies copies;
    const SearchArea* dqArea = def.dqField ? def.dqField->searchArea : nullptr;
    if (dqArea) dqLength = dqArea->searchLength;
    for (auto& field : def.fields) {
        ListingField& c = *field;
        if (c.sortDirection == 0 || c.values.empty() || !c.lapCounts.empty()) continue;
        progress("Sorting");
        if (c.negate) {
            // A negated column removes the records whose value is 0; otherwise they stay in the
            // list and are given the largest value.
            std::vector<int> kept;
            for (int r : records) {
                if (c.values[static_cast<size_t>(r)] != 0) kept.push_back(r);
            }
            records.swap(kept);
        } else {
            dqArea = copies.of(dqArea);
            for (int r : records) {
                int& v = c.values[static_cast<size_t>(r)];
                // A filled dqField cancels the value: 1234 becomes 0 and then INT_MAX, the same as
                // for a record without a value. The column itself is changed, so later readers see
                // INT_MAX there.
                if (dqArea && r < dqArea->capacity() && !isBlankKey(dqArea->key(r), dqLength)) v = 0;
                if (v == 0) v = INT_MAX;
            }
        }
        sortByIntKeys(c.values.data(), records.data(), static_cast<int>(records.size()), false);
        sortValues = c.values.data();
        direction = c.sortDirection;
    }
    if (!def.sortKeys.empty() || sortValues) {
        progress("Sorting");
        logWrite(3, QV_HERE, __LINE__,
                 "Sorting " + std::to_string(records.size()) + " records out of " + std::to_string(N));
        // The sort keys over copies of their fields' keys, read at one time.
        std::vector<SortKey> keys;
        keys.reserve(def.sortKeys.size());
        for (const auto& key : def.sortKeys) {
            // Copied by value because area and next are replaced below; the definition's own keys
            // stay as they were.
            keys.push_back(*key);
            if (key->area) keys.back().area = copies.of(key->area);
        }
        // The copied links still point at the definition's keys. They are set anew only after the
        // last push_back, when the elements no longer move.
        for (size_t k = 0; k + 1 < keys.size(); ++k) keys[k].next = &keys[k + 1];
        if (!keys.empty()) keys.back().next = nullptr;
        // Without sort keys the column alone decides. Its direction takes effect here, since the
        // sorts above ignore it.
        sortByKeys(keys.empty() ? nullptr : keys.data(), records.data(), static_cast<int>(records.size()), sortValues,
                   direction == -1);
    }
}

void ListingRun::keepUniqueRecords() {
    KeyCopies copies;
    std::vector<SearchArea*> fields;
    fields.reserve(def.uniqueFields.size());
    for (const SearchArea* area : def.uniqueFields) fields.push_back(copies.of(area));
    const std::vector<int> counts = uniqueCounts(records, fields, N);
    std::vector<int> kept;
    kept.reserve(records.size());
    for (int r : records) {
        // The counts are indexed by record number. Only a count of exactly 1 keeps a record, and
        // the order of the list is preserved.
        if (counts[static_cast<size_t>(r)] == 1) kept.push_back(r);
    }
    records.swap(kept);
}
