#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/local_record_store.h"
#include "racedb/merge_sort.h"
#include "racedb/record_index.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "record_fixture_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using qvtest::fixtureRecord;
using qvtest::keyOf;
using qvtest::OpenRace;

// A database state of one search area over the given keys; "-" before a key marks the
// record deleted.
class KeyedState {
public:
    explicit KeyedState(const std::vector<std::string>& keys, int keyLength = 4) {
        DatabaseState& db = dbState();
        db.clear();
        auto* area = new SearchArea;
        area->searchLength = keyLength;
        area->entryNumber = 2;
        allocSearchArea(*area, static_cast<int>(keys.size()) + 10);
        db.inUse.assign(keys.size() + 10, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string key = keys[i];
            bool deleted = !key.empty() && key[0] == '-';
            if (deleted) key.erase(0, 1);
            key.resize(static_cast<size_t>(keyLength), ' ');
            std::memcpy(area->key(static_cast<int>(i)), key.data(), key.size());
            db.inUse[i] = deleted ? 0 : 1;
        }
        db.searchAreas = area;
        db.n_records = static_cast<int>(keys.size());
        db.maxn = static_cast<int>(keys.size()) + 10;
    }
    ~KeyedState() {
        dbState().upperCaseKeys = true;
        dbState().clear();
    }
    SearchArea* area() { return dbState().searchAreas; }
};

TEST(Search, ForwardSearchInRecordOrder) {
    //                 0       1      2      3      4      5      6      7       8      9
    KeyedState state({"BAND", "AAA", "ABC", "ABD", "-ABE", "ABF", "XYZ", "ABCD", "AB", "ZZZ"});
    SearchArea* a = state.area();
    struct Case {
        const char* name;
        const char* text;
        int length, count, start;
        bool wrap;
        int want;
    } cases[] = {
        {"after the start record", "AB", 2, 10, 1, true, 2},
        {"the start record itself comes last when wrapping", "ABF", 3, 10, 5, true, 5},
        {"wrap finds an earlier record before the start", "ABC", 3, 10, 5, true, 7},
        {"earlier match is found before the start record", "ABD", 3, 10, 5, true, 3},
        {"no wrap looks only after the start", "ABD", 3, 10, 5, false, -1},
        {"a deleted record is never returned", "ABE", 3, 10, 0, true, -1},
        {"the full key length needs blanks after the text", "AB", 4, 10, 0, true, 8},
        {"a length beyond the key is cut to it", "AB", 40, 10, 0, true, 8},
        {"search keys are upper-cased", "xyz", 3, 10, 0, true, 6},
        {"a start equal to the count begins at record 0 without wrapping", "BAND", 4, 10, 10, true, 0},
        {"a negative start counts as 0", "AAA", 3, 10, -5, false, 1},
        {"count 0", "AB", 2, 0, 0, true, -1},
        {"nothing matches", "Q", 1, 10, 3, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(srch(a, c.text, c.length, c.count, c.start, c.wrap), c.want);
    }
    dbState().upperCaseKeys = false;
    EXPECT_EQ(srch(a, "xyz", 3, 10, 0, true), -1);
    char typed[] = "xyz";
    int index[] = {9, 6, 1};
    EXPECT_EQ(srchIndex(a, typed, 3, 3, 0, true, index), 6);  // upper-cases whatever the setting says
    EXPECT_STREQ(typed, "XYZ");
}

TEST(Search, IndexAndBackwardSearches) {
    KeyedState state({"AB", "AB", "XY", "-AB", "AB", "CD"});
    SearchArea* a = state.area();
    int index[] = {5, 4, 2, 1};
    char ab[] = "ab";
    EXPECT_EQ(srchIndex(a, ab, 2, 4, 0, false, index), 4);
    EXPECT_EQ(srchIndex(a, ab, 2, 4, 1, false, index), 1);
    EXPECT_EQ(srchIndex(a, ab, 2, 4, 3, false, index), 4);  // after the last position comes the first
    char cd[] = "CD";
    EXPECT_EQ(srchIndex(a, cd, 2, 4, 2, false, index), -1);
    EXPECT_EQ(srchIndex(a, cd, 2, 4, 2, true, index), 5);
    EXPECT_EQ(srchIndex(a, ab, 2, 0, 0, true, index), 0);
    int beyond[] = {2, 60, 1};
    EXPECT_EQ(srchIndex(a, ab, 2, 3, 0, true, beyond), -1);  // a record beyond the count ends it

    struct Case {
        const char* name;
        const char* text;
        int count, start;
        bool wrap;
        int want;
    } cases[] = {
        {"from record 1 record 0 is examined first", "AB", 6, 1, true, 0},
        {"backwards before the start", "AB", 6, 4, true, 1},
        {"deleted records are skipped", "AB", 6, 5, false, 4},
        {"record 0 is never reached from a higher start", "AB", 6, 2, false, 1},
        {"wrapping goes round from the last record", "CD", 6, 2, true, 5},
        {"record 0 only as the first record", "AB", 6, 1, false, 0},
        {"count 0", "AB", 0, 1, true, 0},
        {"nothing found", "QQ", 6, 3, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(srchBackward(a, text.data(), 2, c.count, c.start, c.wrap), c.want);
    }
    // Record 0 matches only where it is the first record examined.
    KeyedState only({"ZZ", "AA", "BB"});
    char zz[] = "ZZ";
    EXPECT_EQ(srchBackward(only.area(), zz, 2, 3, 2, true), -1);
}

TEST(Search, PickListSearches) {
    OpenRace race;
    LocalRecordStore store;
    int added;
    // 300 records whose names begin with "RUN", holding three different names.
    for (int i = 0; i < 300; ++i) {
        const char* names[] = {"RUNNER C", "RUNNER A", "RUNNER B"};
        ASSERT_EQ(store.add(fixtureRecord(std::to_string(5000 - i), names[i % 3]), added), RecordStatus::Ok);
    }
    RecordEngine& db = race.db();
    FieldDef* name = db.findField("Name")->next;
    FieldDef* bib = db.findField("Bib")->next;
    bib->flags |= kFlagDatabaseView;
    std::vector<int> found = searchRecords(db.form, name, "run", 3);
    ASSERT_EQ(found.size(), 250u);
    // The first 250 in record order (3, 6 ... 254), sorted by name, then by bib.
    // Record 3 took the first runner, records 6 on the others: the first "RUNNER A" by bib
    // among them is the 248th runner.
    EXPECT_EQ(found.front(), 252);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_TRUE(found[i] == 3 || (found[i] >= 6 && found[i] <= 254)) << found[i];
        if (i == 0) continue;
        std::string a = keyOf(1, found[i - 1]) + keyOf(0, found[i - 1]);
        std::string b = keyOf(1, found[i]) + keyOf(0, found[i]);
        EXPECT_LE(a, b);
    }
    std::vector<int> distinct = searchDistinctValues(name, "RUNNER", 6);
    ASSERT_EQ(distinct.size(), 3u);
    EXPECT_EQ(keyOf(1, distinct[0]).substr(0, 8), "RUNNER A");
    EXPECT_EQ(keyOf(1, distinct[2]).substr(0, 8), "RUNNER C");
    EXPECT_TRUE(searchDistinctValues(name, "RUNNER A", 8).empty());  // one value opens no list
    EXPECT_TRUE(searchRecords(db.form, name, "QQ", 2).empty());
    // Only the last record matches.
    ASSERT_EQ(store.add(fixtureRecord("9", "ZEBRA"), added), RecordStatus::Ok);
    EXPECT_EQ(searchRecords(db.form, name, "ZEB", 3), std::vector<int>{added});
}

TEST(Search, BibAndNamePrefixOverLiveRecordsOnly) {
    OpenRace race;
    SearchArea* bibs = dbState().searchAreas;
    SearchArea* names = bibs->next;
    const int n = dbState().n_records;
    EXPECT_EQ(srch(bibs, "  101", 5, n, 0, true), 1);
    EXPECT_EQ(srch(bibs, "  103", 5, n, 0, true), -1);  // deleted
    EXPECT_EQ(srch(names, "SMI", 3, n, 0, true), 1);
    EXPECT_EQ(srch(names, "SMI", 3, n, 1, true), 1);  // SMITHERS is deleted: round to itself
    EXPECT_EQ(srch(names, "sm", 2, n, 1, true), 4);
    EXPECT_EQ(srch(names, "sm", 2, n, 4, true), 1);
    EXPECT_EQ(srch(names, "sm", 2, n, 4, false), -1);
}

TEST(RecordIndexes, NeverHoldRecordZero) {
    OpenRace race;
    LocalRecordStore store;
    int added;
    ASSERT_EQ(store.add(fixtureRecord("", "NO BIB"), added), RecordStatus::Ok);
    EXPECT_EQ(added, 3);
    SearchArea* bibs = dbState().searchAreas;

    Settings.useRecordNumberInEnterEdit = true;
    EXPECT_EQ(buildRecordIndex(bibs), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(dbState().n_competitors, 6) << "the live records are counted again, record 0's too";
    Settings.useRecordNumberInEnterEdit = false;
    EXPECT_EQ(buildRecordIndex(bibs), (std::vector<int>{4, 1, 2, 5, 3}));  // blank bib last
    buildBibIndex();
    EXPECT_EQ(dbState().bibIndex, (std::vector<int>{4, 1, 2, 5}));
    EXPECT_EQ(countKeyedRecords(), 5);  // record 0's bib counts here
}

// The bib index that a race's records give: live records from 1 with a non-blank bib key,
// by the key's collation, equal keys in record order.
std::vector<int> bibOrderOfRecords() {
    std::vector<int> records;
    for (int r = 1; r < dbState().n_records; ++r)
        if (dbState().isLive(r) && keyOf(0, r) != std::string(keyOf(0, r).size(), ' ')) records.push_back(r);
    std::stable_sort(records.begin(), records.end(), [](int a, int b) {
        const std::string ka = keyOf(0, a), kb = keyOf(0, b);
        return compareKeyTexts(ka.data(), kb.data(), static_cast<int>(ka.size())) < 0;
    });
    return records;
}

// The bib index is built when first asked for, and answers each ask with the race's records
// as they are then, whatever changed since the last ask.
TEST(RecordIndexes, TheBibIndexFollowsEveryChange) {
    OpenRace race;
    LocalRecordStore store;
    int added = 0;
    char saved = 0;
    struct Step {
        const char* name;
        std::function<RecordStatus()> change;
    };
    const Step steps[] = {
        {"as opened", [] { return RecordStatus::Ok; }},
        {"asked again", [] { return RecordStatus::Ok; }},
        {"a bib rewritten to sort first", [&] { return store.write(2, fixtureRecord("1", "JONES MARY")); }},
        {"a record deleted", [&] { return store.remove(1, saved); }},
        {"the record live again", [&] { return store.undelete(1, saved); }},
        {"a record added", [&] { return store.add(fixtureRecord("50", "NEW RUNNER"), added); }},
        {"a bib blanked", [&] { return store.write(2, fixtureRecord("", "JONES MARY")); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(step.change(), RecordStatus::Ok);
        std::vector<int> index;
        ASSERT_EQ(store.bibIndex(index), RecordStatus::Ok);
        EXPECT_EQ(index, bibOrderOfRecords());
        EXPECT_FALSE(index.empty());
    }
}

// Keys are the fields' first characters with a to z upper-cased, whatever the key's length
// and wherever the letters stand in it; other bytes stay as they are.
TEST(RecordKeys, KeysAreUpperCasedAsTheDataFileLoads) {
    OpenRace race;
    LocalRecordStore store;
    const char* const names[] = {
        "a",
        "abcdefghijklmnopqrstuvwxyz",
        "zyxwvutsrqponmlkjihg",
        "`az{@AZ[ mixed Case z",
        "\xE9t\xE9 \xFF\x80\x7F\x61\x7A\x60\x7B end",
        "UPPER 123 lower abc q",
        "                   z",
        "",
    };
    std::vector<int> records;
    for (const char* name : names) {
        int added = 0;
        ASSERT_EQ(store.add(fixtureRecord("7", name), added), RecordStatus::Ok);
        records.push_back(added);
    }
    race.reopen();
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string key = keyOf(1, records[i]);
        std::string expected = names[i];
        expected.resize(20, ' ');
        for (char& c : expected)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(key, expected.substr(0, key.size()));
        EXPECT_GE(key.size(), 16u);  // long enough to be upper-cased in blocks
    }
}

// Keys and counts by record number, as the server's requests and a workstation reach them.
TEST(RecordIndexes, KeysAndCountsByRecordNumber) {
    OpenRace race;
    LocalRecordStore store;
    const int bib = race.db().findField("Bib")->next->entryNumber;
    int records = 0, live = 0;
    ASSERT_EQ(store.count(records, live), RecordStatus::Ok);
    int length = 0;
    ASSERT_EQ(store.searchLength(bib, length), RecordStatus::Ok);
    EXPECT_EQ(store.searchLength(9999, length), RecordStatus::OutOfRange);

    std::string keys;
    ASSERT_EQ(store.searchKeys(bib, {2, -1, 1 << 20, 1}, keys), RecordStatus::Ok);
    EXPECT_EQ(keys, keyOf(0, 2) + std::string(static_cast<size_t>(2 * length), ' ') + keyOf(0, 1));
    EXPECT_EQ(store.searchKeys(9999, {1}, keys), RecordStatus::OutOfRange);
    ASSERT_EQ(store.keysAfterFirst(1, 1, keys), RecordStatus::Ok);
    EXPECT_EQ(keys, keyOf(1, 1));
    EXPECT_EQ(store.keysAfterFirst(records, 1, keys), RecordStatus::OutOfRange);
    EXPECT_EQ(store.keysAfterFirst(1, -1, keys), RecordStatus::OutOfRange);

    // The counts are taken only as they stand: none hides a record or a live one.
    for (int n : {records + 1, records - 1, 1, 0}) EXPECT_EQ(store.setRecordCount(n), RecordStatus::OutOfRange) << n;
    for (int n : {live + 1, live - 1, 0, -1}) EXPECT_EQ(store.setLiveCount(n), RecordStatus::OutOfRange) << n;
    EXPECT_EQ(store.setRecordCount(records), RecordStatus::Ok);
    EXPECT_EQ(store.setLiveCount(live), RecordStatus::Ok);
    int nowRecords = 0, nowLive = 0;
    ASSERT_EQ(store.count(nowRecords, nowLive), RecordStatus::Ok);
    EXPECT_EQ(nowRecords, records);
    EXPECT_EQ(nowLive, live);

    // Without the online services' ids a record has none.
    std::string id;
    EXPECT_EQ(store.registrationId(1, id), RecordStatus::Unavailable);
    EXPECT_EQ(store.setRegistrationId(1, "R1"), RecordStatus::Unavailable);
}

TEST(RecordKeys, AddAndRemoveSearchFields) {
    OpenRace race;
    RecordEngine& db = race.db();
    FieldDef* sex = db.findField("Sex")->next;
    FieldDef* dob = db.findField("DOB")->next;
    SearchArea* added = add_search_field(sex, db);
    ASSERT_TRUE(added);
    EXPECT_EQ(add_search_field(sex, db), added);
    EXPECT_EQ(dbState().searchAreas->next->next, added);  // after Bib and Name
    EXPECT_EQ(std::string(added->key(2), 1), "F");
    EXPECT_EQ(srch(added, "M", 1, dbState().n_records, 1, false), 5);

    // A date field before it: sortable keys, in form order between Name and Sex.
    SearchArea* dates = add_search_field(dob, db);
    ASSERT_TRUE(dates);
    EXPECT_EQ(dbState().searchAreas->next->next, dates);
    EXPECT_EQ(std::string(dates->key(5), 8), "19701225");
    EXPECT_EQ(srch(dates, "1991", 4, dbState().n_records, 0, true), 2);

    remove_search_field(sex, db);
    EXPECT_FALSE(sex->isSearchField());
    EXPECT_EQ(dates->next, nullptr);
    remove_search_field(sex, db);  // no longer a search field: nothing happens

    // Keys written afterwards still follow the areas in form order.
    ASSERT_EQ(db.ReadRec(5), 0);
    db.copyRecordToEntry();
    std::memcpy(dob->entryText, "01/31/01", 8);
    put_search_keys(5, db.form, db.entryBuffer);
    EXPECT_EQ(std::string(dates->key(5), 8), "20010131");
}

TEST(RecordKeys, StampAndRecordKeysAfterAnEdit) {
    OpenRace race;
    RecordEngine& db = race.db();
    EXPECT_FALSE(stamp_modified(db, 1, true, 0));  // no MODIFIED FIELD, no holder
    Settings.modifiedField = db.findField("Name")->next->entryNumber;
    ASSERT_EQ(db.ReadRec(1), 0);
    db.copyRecordToEntry();
    ASSERT_TRUE(stamp_modified(db, 1, true, 0));
    FieldDef* name = db.findField("Name")->next;
    std::string stamp(name->entryText, 20);
    EXPECT_EQ(stamp.size(), 20u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp.substr(19), " ");
    EXPECT_EQ(keyOf(1, 1), stamp.substr(0, 19) + " ");
    Settings.modifiedField = 0;

    ASSERT_EQ(db.ReadRec(2), 0);
    db.copyRecordToEntry();
    EXPECT_FALSE(update_record_keys(db, 2));
    std::memcpy(db.findField("Bib")->next->entryText, "  777", 5);
    EXPECT_TRUE(update_record_keys(db, 2));
    EXPECT_EQ(keyOf(0, 2), "  777");
    EXPECT_EQ(srch(dbState().searchAreas, "  777", 5, dbState().n_records, 0, true), 2);
}

// The key reads that listings make through the records seam: one key, every key of a
// field at one time, the live flags and the first search field.
TEST(RecordStoreKeys, KeyReadsForListings) {
    //                 0       1      2       3      4
    KeyedState state({"BAND", "AAA", "-ABC", "ABD", "X"});
    LocalRecordStore store;
    struct Case {
        const char* name;
        int field, record;
        RecordStatus want;
        const char* key;
    };
    static const Case cases[] = {
        {"a live record", 2, 1, RecordStatus::Ok, "AAA "},
        {"a deleted record keeps its key", 2, 2, RecordStatus::Ok, "ABC "},
        {"below the records", 2, -1, RecordStatus::OutOfRange, ""},
        {"past the capacity", 2, 15, RecordStatus::OutOfRange, ""},
        {"no such search field", 3, 1, RecordStatus::OutOfRange, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string key = "unchanged";
        ASSERT_EQ(store.key(c.field, c.record, key), c.want);
        if (c.want == RecordStatus::Ok) {
            EXPECT_EQ(key, c.key);
        }
    }

    // The copy answers as the area did and stays as it was read.
    SearchArea copy;
    ASSERT_EQ(store.copyKeys(2, copy), RecordStatus::Ok);
    ASSERT_EQ(copy.capacity(), state.area()->capacity());
    EXPECT_EQ(copy.searchLength, 4);
    EXPECT_EQ(copy.entryNumber, 2);
    EXPECT_EQ(copy.next, nullptr);
    std::memcpy(state.area()->key(3), "ZZZZ", 4);
    EXPECT_EQ(std::string(copy.key(3), 4), "ABD ");
    EXPECT_EQ(std::string(copy.key(4), 4), "X   ");
    EXPECT_EQ(store.copyKeys(3, copy), RecordStatus::OutOfRange);

    std::vector<uint8_t> live;
    ASSERT_EQ(store.liveFlags(live), RecordStatus::Ok);
    EXPECT_EQ(live, (std::vector<uint8_t>{1, 1, 0, 1, 1}));
    // Flags the state has no room for read as not live.
    dbState().inUse.resize(3);
    ASSERT_EQ(store.liveFlags(live), RecordStatus::Ok);
    EXPECT_EQ(live, (std::vector<uint8_t>{1, 1, 0, 0, 0}));

    int field = 0, length = 0;
    ASSERT_EQ(store.firstSearchField(field, length), RecordStatus::Ok);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(length, 4);
    dbState().clear();
    EXPECT_EQ(store.firstSearchField(field, length), RecordStatus::OutOfRange);
    ASSERT_EQ(store.liveFlags(live), RecordStatus::Ok);
    EXPECT_TRUE(live.empty());
}

}  // namespace
