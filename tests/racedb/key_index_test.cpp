#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keys of a few characters from a small alphabet, so that many records share a key; some
// blank, some lower-case (keys are upper-cased), some longer than the key.
std::string randomText(std::mt19937& random, int keyLength) {
    static const char kAlphabet[] = "AB7 ab9";
    std::uniform_int_distribution<int> size(0, keyLength + 1);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
    std::string text;
    for (int n = size(random); n > 0; --n) text += kAlphabet[pick(random)];
    return text;
}

// The highest key of digits and blanks among live records, read key by key ("" for none).
std::string scannedHighestNumber(const SearchArea& area) {
    const DatabaseState& db = dbState();
    std::string best;
    bool found = false;
    for (int r = 0; r < db.n_records; ++r) {
        std::string key(area.key(r), static_cast<size_t>(area.searchLength));
        if (db.inUse[static_cast<size_t>(r)] && isNumberKey(key.data(), area.searchLength) && (!found || key > best)) {
            best = key;
            found = true;
        }
    }
    return best;
}

// Whole-key searches answer from the index exactly what reading every key answers (the first
// live match in the search's circular order), and the highest number key stays right, while
// keys are rewritten, records are deleted and revived and the key store grows (with room made
// for a batch of new records first, or not).
TEST(KeyIndex, LookUpsEqualTheScanOnRandomizedRaces) {
    std::mt19937 random(2024);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, std::max(n - 1, 0))(random); };
    const int keyLengths[] = {1, 3, 5, 12};
    int lookUps = 0, found = 0, races = 0;
    while (lookUps < 10000) {
        DatabaseState& db = dbState();
        db.clear();
        const int keyLength = keyLengths[races++ % 4];
        const int records = 1 + below(120);
        auto* area = new SearchArea;
        area->searchLength = keyLength;
        area->entryNumber = 2;
        allocSearchArea(*area, records + 10);
        db.inUse.assign(static_cast<size_t>(records) + 10, 0);
        db.searchAreas = area;
        db.n_records = records;
        db.maxn = records + 10;
        for (int r = 0; r < records; ++r) {
            ASSERT_TRUE(putSearchKey(*area, r, randomText(random, keyLength)));
            db.setLive(r, chance(85));
        }
        {
            // Indexed by the first whole-key look-up below.
            DatabaseState::WriteLock lock = db.writeLock();
            area->keysReloaded();
        }
        for (int step = 0; step < 200; ++step) {
            const int n = db.n_records;
            const int kind = below(100);
            if (kind < 60) {
                // A stored key as it stands or trimmed, or any text; a length at or beyond the key's.
                std::string text = randomText(random, keyLength);
                if (chance(60)) {
                    text.assign(area->key(below(n)), static_cast<size_t>(keyLength));
                    if (chance(50)) text.erase(text.find_last_not_of(' ') + 1);
                }
                const int length = keyLength + below(3);
                const int count = chance(70) ? n : below(n + 3);
                const int start = below(count + 4) - 2;
                const bool wrap = chance(50);
                const int scanned = srchScan(area, text.c_str(), length, count, start, wrap);
                ASSERT_EQ(srch(area, text.c_str(), length, count, start, wrap), scanned)
                    << "race " << races << " step " << step << " key '" << text << "' count " << count << " start "
                    << start << " wrap " << wrap;
                ++lookUps;
                found += scanned >= 0;
            } else if (kind < 80) {
                ASSERT_TRUE(putSearchKey(*area, below(n), randomText(random, keyLength)));
            } else if (kind < 92) {
                int r = below(n);
                db.setLive(r, !db.isLive(r));
            } else {
                // A record appended at the end; the key store grows when it is full, and the
                // index may have made room for a batch beforehand.
                if (chance(30)) reserveRecordKeys(1 + below(40));
                ++db.n_records;
                if (db.maxn <= db.n_records) add_db();
                ASSERT_TRUE(putSearchKey(*area, n, randomText(random, keyLength)));
                db.setLive(n, chance(90));
            }
            DatabaseState::WriteLock lock = db.writeLock();
            int highest = area->highestNumber.record(*area, db.n_records, db.inUse.data());
            ASSERT_EQ(highest < 0 ? std::string() : std::string(area->key(highest), static_cast<size_t>(keyLength)),
                      scannedHighestNumber(*area))
                << "race " << races << " step " << step;
        }
    }
    // The cases found records often enough to mean something.
    EXPECT_GT(found, lookUps / 3);
    dbState().clear();
}

// Threads that look up at the same moment in keys just loaded build the index once between
// them under the shared lock, and each gets the answer that reading the keys gives.
TEST(KeyIndex, ConcurrentFirstLookUpsBuildTheIndexOnceAndAnswerAsTheScan) {
    constexpr int kRecords = 20000;
    constexpr int kThreads = 8;
    DatabaseState& db = dbState();
    db.clear();
    auto* area = new SearchArea;
    area->searchLength = 6;
    area->entryNumber = 2;
    allocSearchArea(*area, kRecords + 10);
    db.inUse.assign(kRecords + 10, 0);
    db.searchAreas = area;
    db.n_records = kRecords;
    db.maxn = kRecords + 10;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> bib(1, kRecords / 2);  // most keys held by two records
    for (int r = 1; r < kRecords; ++r) {
        ASSERT_TRUE(putSearchKey(*area, r, std::to_string(bib(random))));
        db.setLive(r, r % 7 != 0);
    }
    std::vector<std::string> keys;
    std::vector<int> scanned;
    for (int i = 0; i < 400; ++i) {
        keys.push_back(std::to_string(bib(random)));
        keys.back().resize(6, ' ');
        scanned.push_back(srchScan(area, keys.back().c_str(), 6, kRecords, i * 37 % kRecords, true));
    }
    for (int round = 0; round < 20; ++round) {
        {
            DatabaseState::WriteLock lock = db.writeLock();
            area->keysReloaded();
        }
        ASSERT_FALSE(area->index.built());
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (ready < kThreads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                for (size_t i = static_cast<size_t>(t); i < keys.size(); i += 3)
                    if (srch(area, keys[i].c_str(), 6, kRecords, static_cast<int>(i) * 37 % kRecords, true) !=
                        scanned[i])
                        ++wrong;
            });
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(ready, kThreads);
        ASSERT_EQ(wrong, 0) << "round " << round;
        EXPECT_TRUE(area->index.built());
    }
    dbState().clear();
}

// An area of 100,000 distinct keys: its index takes at most 14 bytes a record (the chains
// of records, 8, and a slot table at most four fifths full of four-byte slots), and its keys
// are found. Past the largest record a slot can hold, an area grown or loaded to that size is
// not indexed and its look-ups read the keys.
TEST(KeyIndex, SlotsAreSmallAndAnAreaTooLargeForThemIsReadKeyByKey) {
    DatabaseState& db = dbState();
    db.clear();
    auto* area = new SearchArea;
    area->searchLength = 6;
    area->entryNumber = 2;
    db.searchAreas = area;
    constexpr int kRecords = 100000;
    allocSearchArea(*area, kRecords);
    db.inUse.assign(kRecords, 1);
    db.n_records = kRecords;
    db.maxn = kRecords;
    for (int r = 0; r < kRecords; ++r) ASSERT_TRUE(putSearchKey(*area, r, std::to_string(r + 1)));
    {
        DatabaseState::WriteLock lock = db.writeLock();
        area->keysReloaded();
    }
    for (int r = 0; r < kRecords; r += 997) {
        std::string key = std::to_string(r + 1);
        key.resize(6, ' ');
        ASSERT_EQ(srch(area, key.c_str(), 6, kRecords, 0, true), r);
    }
    EXPECT_EQ(srch(area, "999999", 6, kRecords, 0, true), -1);
    ASSERT_TRUE(area->index.built());
    EXPECT_LE(area->index.memoryBytes(), 14u * kRecords);

    // Two-character keys, so that the large store stays small.
    constexpr int kLarge = kMaxIndexedRecords + 1;
    area->searchLength = 2;
    allocSearchArea(*area, 100);
    for (int r = 0; r < 100; ++r) ASSERT_TRUE(putSearchKey(*area, r, std::to_string(r)));
    {
        DatabaseState::WriteLock lock = db.writeLock();
        area->keysReloaded();
    }
    ASSERT_EQ(srch(area, "42", 2, 100, 0, true), 42);
    ASSERT_TRUE(area->index.built());
    area->resizeKeys(kLarge);
    EXPECT_FALSE(area->index.built()) << "grown past the limit";
    db.inUse.assign(kLarge, 1);
    db.n_records = kLarge;
    db.maxn = kLarge;
    ASSERT_TRUE(putSearchKey(*area, kLarge - 1, "ZZ"));
    for (const bool reloaded : {false, true}) {
        if (reloaded) {
            DatabaseState::WriteLock lock = db.writeLock();
            area->keysReloaded();
        }
        EXPECT_EQ(srch(area, "ZZ", 2, kLarge, 0, true), kLarge - 1) << "reloaded " << reloaded;
        EXPECT_EQ(srch(area, "42", 2, kLarge, 0, true), 42) << "reloaded " << reloaded;
        EXPECT_FALSE(area->index.built()) << "reloaded " << reloaded;
    }
    dbState().clear();
}

}  // namespace
