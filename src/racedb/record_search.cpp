/*
 * Looks for live records whose keys begin with a given text, going forward, backward or through an
 * index, and builds sorted pick lists from repeated forward searches. The public functions take
 * the read lock and then work through helpers that expect it to be held. A forward search tries
 * the area's index for a whole key and otherwise tests key after key with a matcher prepared once
 * per search. Record numbers are checked against the usable count before flags or keys are read,
 * since the caller's count may be larger.
 */
#include "racedb/record_search.h"

#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Matches keys against a blank-padded search text over a compare length. Keys of up to 8
// compared bytes are matched with one masked word compare (key stores carry 8 bytes of
// slack at their end, so reading a word past the last key is safe).
class KeyMatcher {
public:
    KeyMatcher(const SearchArea& area, const char* text, int length, bool upperCase) : area_(area) {
        const int keyLength = area.searchLength;
        compareLength_ = std::max(0, std::min(length, keyLength));
        // Blank padding makes the compare length decide between prefix and whole match: "12" with
        // length 2 matches the key "123", with length 4 it needs "12" and two blanks.
        pattern_.assign(static_cast<size_t>(std::max(keyLength, 0)) + 8, ' ');
        size_t n = text ? strnlen(text, static_cast<size_t>(std::max(keyLength, 0))) : 0;
        std::memcpy(pattern_.data(), text, n);
        if (upperCase) upperCaseText(pattern_.data(), static_cast<size_t>(keyLength));
        int head = std::min(compareLength_, 8);
        for (int i = 0; i < head; ++i) {
            // The first character goes into the lowest byte, which agrees with the word loaded in
            // matches on a little-endian machine. A compare length of 3 gives the mask 0xFFFFFF; a
            // length of 0 gives mask and value 0, which match any key.
            mask_ |= uint64_t{0xFF} << (8 * i);
            value_ |= uint64_t{static_cast<unsigned char>(pattern_[static_cast<size_t>(i)])} << (8 * i);
        }
    }

    bool matches(int record) const {
        const char* key = area_.key(record);
        uint64_t word;
        std::memcpy(&word, key, sizeof word);
        // Settles up to 8 characters at once; with a compare length of 12 the remaining 4 are
        // compared below.
        if ((word & mask_) != value_) return false;
        return compareLength_ <= 8 ||
               std::memcmp(key + 8, pattern_.data() + 8, static_cast<size_t>(compareLength_ - 8)) == 0;
    }

private:
    const SearchArea& area_;
    std::vector<char> pattern_;
    int compareLength_ = 0;
    uint64_t mask_ = 0;
    uint64_t value_ = 0;
};

// Number of records whose keys and flags exist (the caller holds the read lock).
int usableCount(const DatabaseState& db, const SearchArea& area, int count) {
    // A negative count is raised to 0 before the cast, as it would otherwise turn into a huge
    // unsigned number.
    return static_cast<int>(std::min<size_t>(
        {static_cast<size_t>(std::max(count, 0)), static_cast<size_t>(area.capacity()), db.inUse.size()}));
}

// The whole key that a search text of at least the key's length matches, as KeyMatcher makes
// it: the text up to its end or the key length, blank-padded, upper-cased when keys are.
// False when the key would be blank (the index leaves blank keys out).
bool wholeKey(const DatabaseState& db, const SearchArea& area, const char* text, std::vector<char>& key) {
    const size_t keyLength = static_cast<size_t>(area.searchLength);
    key.assign(keyLength, ' ');
    size_t n = text ? strnlen(text, keyLength) : 0;
    if (n > 0) std::memcpy(key.data(), text, n);
    if (db.upperCaseKeys) upperCaseText(key.data(), keyLength);
    return isIndexableKey(key.data(), keyLength);
}

int srchLocked(const DatabaseState& db, SearchArea* area, const char* text, int length, int count, int start, bool wrap,
               bool useIndex = true) {
    if (count <= 0 || !area) return -1;
    if (start < 0) start = 0;
    const int usable = usableCount(db, *area, count);
    // With a count of 10, start 4 gives 5 and start 10 gives 0. A negative start has become 0
    // above and so gives 1, which passes over record 0.
    int first = start == count ? 0 : (start + 1) % count;
    // A start equal to count already covers all records from 0, so there is nothing to wrap to.
    const bool wraps = wrap && start != count;
    // A whole key is looked up in the index; prefixes and blank keys read every key.
    if (useIndex && area->searchLength > 0 && length >= area->searchLength && area->index.ensureBuilt(*area)) {
        // Kept per thread, so look-ups reuse the buffer without sharing it with searches on other
        // threads.
        thread_local std::vector<char> key;
        if (wholeKey(db, *area, text, key))
            return area->index.firstInOrder(*area, key.data(), first, usable, wraps, db.inUse.data());
    }
    KeyMatcher matcher(*area, text, length, db.upperCaseKeys);
    const uint8_t* live = db.inUse.data();
    int i = first;
    for (;;) {
        // The range test must stay first, because matches reads the key without checking the
        // record number.
        if (i < usable && matcher.matches(i) && live[i]) return i;
        if (++i >= count) {
            if (!wraps) return -1;
            i = 0;
        }
        // Back at the first record, all have been examined; with wrap, start itself was the last
        // one.
        if (i == first) return -1;
    }
}

}  // namespace

int srch(SearchArea* area, const char* text, int length, int count, int start, bool wrap) {
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    return srchLocked(db, area, text, length, count, start, wrap);
}

void buildKeyIndex(SearchArea* area) {
    if (!area || area->searchLength <= 0) return;
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    (void)area->index.ensureBuilt(*area);
}

int srchScan(SearchArea* area, const char* text, int length, int count, int start, bool wrap) {
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    return srchLocked(db, area, text, length, count, start, wrap, false);
}

int srchIndex(SearchArea* area, char* text, int length, int count, int position, bool wrap, const int* index) {
    if (count <= 0) return 0;
    if (!area || !index) return -1;
    // Changes the caller's buffer, so the text must be writable; the matcher below is therefore
    // told not to convert it again.
    if (text) upperCaseText(text, strlen(text));
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const int records = db.n_records;
    const int usable = usableCount(db, *area, records);
    KeyMatcher matcher(*area, text, length, false);
    // The second remainder brings negative positions into range: with a count of 5, position -1
    // gives slot 0 and -3 gives slot 3.
    int first = ((position + 1) % count + count) % count;
    int i = first;
    for (;;) {
        int r = index[i];
        if (r >= records || r < 0) return -1;
        // Returns the record number, not its slot in the index; position is a slot, so a caller
        // that goes on searching must keep the two apart.
        if (r < usable && db.inUse[static_cast<size_t>(r)] && matcher.matches(r)) return r;
        if (++i >= count) {
            if (!wrap) return -1;
            i = 0;
        }
        if (i == first) return -1;
    }
}

int srchBackward(SearchArea* area, char* text, int length, int count, int start, bool wrap) {
    if (count <= 0) return 0;
    if (!area) return -1;
    if (text) upperCaseText(text, strlen(text));
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    const int usable = usableCount(db, *area, count);
    KeyMatcher matcher(*area, text, length, false);
    const bool wraps = wrap && start != count;
    // With a count of 10, start 5 gives 4, while start 0 and start 10 both give 9.
    int first = start > 0 ? (start - 1) % count : count - 1;
    int i = first;
    // The counter is needed when start is 1: record 0 is examined first and not reached again, so
    // the test against first cannot end the loop. With wrap and a count of 4 the order is 0, 3, 2,
    // 1, and then the counter stops it.
    for (int examined = 0; examined < count; ++examined) {
        if (i < usable && db.inUse[static_cast<size_t>(i)] && matcher.matches(i)) return i;
        if (i <= 1) {
            if (!wraps) return -1;
            i = count - 1;
        } else {
            --i;
        }
        if (i == first) return -1;
    }
    return -1;
}

namespace {

// Collects records from 1 on whose key begins with the text; with distinct set, only the
// first record of each key. The caller holds the read lock.
std::vector<int> collect(const DatabaseState& db, SearchArea* area, const char* text, int length, bool distinct) {
    std::vector<int> found;
    const int records = db.n_records;
    int r = -1;
    for (;;) {
        // Continues after the last hit, kept or not. Uses the helper because srch would take the
        // read lock a second time.
        r = srchLocked(db, area, text, length, records, r, false);
        if (r >= 0) {
            bool keep = true;
            if (distinct) {
                // Compares the whole key and not just the searched prefix, so "AB" and "ABC" both
                // stay for the text "A". The list is short enough to scan, being limited to
                // kMaxPickListRecords.
                for (int kept : found)
                    if (std::memcmp(area->key(kept), area->key(r), static_cast<size_t>(area->searchLength)) == 0) {
                        keep = false;
                        break;
                    }
            }
            if (keep) found.push_back(r);
        }
        // Stops at the last record too: a search started there would begin again at record 0 and
        // collect the same records twice.
        if (static_cast<int>(found.size()) >= kMaxPickListRecords || r <= 0 || r >= records - 1) break;
    }
    return found;
}

}  // namespace

std::vector<int> searchRecords(FieldDef* form, FieldDef* field, const char* text, int length) {
    if (!field || !field->searchArea) return {};
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    std::vector<int> found = collect(db, field->searchArea, text, length, false);
    if (found.empty()) return found;
    std::vector<SortKey> keys;
    keys.push_back({nullptr, field->searchArea, nullptr, field->searchArea->searchLength, false, false});
    for (FieldDef* f = form; f; f = f->next)
        if (isDataField(f) && (f->flags & kFlagDatabaseView) && f->searchArea)
            keys.push_back({nullptr, f->searchArea, nullptr, f->searchArea->searchLength, false, false});
    // Linked only once the vector is complete, since push_back can move the elements and leave
    // earlier pointers dangling. The field's own key comes first, the view fields break ties in
    // form order.
    for (size_t i = 0; i + 1 < keys.size(); ++i) keys[i].next = &keys[i + 1];
    sortByKeys(keys.data(), found.data(), static_cast<int>(found.size()), nullptr, false);
    return found;
}

std::vector<int> searchDistinctValues(FieldDef* field, const char* text, int length) {
    if (!field || !field->searchArea) return {};
    const DatabaseState& db = dbState();
    DatabaseState::ReadLock lock = db.readLock();
    std::vector<int> found = collect(db, field->searchArea, text, length, true);
    if (found.size() == 1) return {};
    if (found.size() > 1) {
        SortKey key{nullptr, field->searchArea, nullptr, field->searchArea->searchLength, false, false};
        sortByKeys(&key, found.data(), static_cast<int>(found.size()), nullptr, false);
    }
    return found;
}
