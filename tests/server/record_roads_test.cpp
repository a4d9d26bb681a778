// Every road by which a record reaches the race's data file, from the record engine up to a
// client's WriteRec, writes the same bytes and leaves the same bookkeeping: the search keys,
// live flags and counts that loading the file again would give, the modification stamp where
// the road stamps, and the online upload where the road uploads.

#include "core/fixed_text.h"
#include "core/version.h"
#include "listing/field_writes.h"
#include "listing/listing_host.h"
#include "listing/run_listing_file.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/delimited_import.h"
#include "racedb/dta_writer.h"
#include "racedb/entry_records.h"
#include "racedb/local_record_store.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/search_area.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "racedb/race_parts.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::SessionRace;
using qvtest::sessionRecord;

constexpr int kLength = SessionRace::kRecordLength;
constexpr size_t kModifiedAt = 53, kModifiedLength = 19;

// The images the roads write: record 2 with a new name, record 2 deleted, a new runner.
const std::string kRenamed =
    sessionRecord("102", "MARY NEWNAME", "F", "1991-03-04", "", "", "CHIP0102", "2020-01-01T00:00:00");
const std::string kDeleted =
    "\\" + sessionRecord("102", "MARY JONES", "F", "1991-03-04", "", "", "CHIP0102", "2020-01-01T00:00:00").substr(1);
const std::string kNewRunner = sessionRecord("777", "ROAD RUNNER");

FieldDef* fieldNamed(RecordEngine& db, const char* label) {
    FieldDef* f = db.findField(label);
    return f ? f->next : nullptr;
}

// Everything that follows the data file in memory.
struct Bookkeeping {
    int records = 0, live = 0;
    std::vector<int> liveFlags;
    std::vector<std::string> keys;  // per search area, the keys of every record
};

Bookkeeping bookkeeping() {
    DatabaseState& db = dbState();
    Bookkeeping b;
    b.records = db.n_records;
    b.live = db.n_competitors;
    for (int n = 0; n < b.records; ++n) b.liveFlags.push_back(db.isLive(n));
    for (SearchArea* a = db.searchAreas; a; a = a->next)
        b.keys.emplace_back(a->key(0), static_cast<size_t>(a->searchLength) * static_cast<size_t>(b.records));
    return b;
}

// A race with what a road needs to reach it: a client logged on to its server (no log-ons
// are kept, so this machine is served), started before the write.
struct Scene {
    SessionRace race;
    std::unique_ptr<qvtest::RawClient> client;

    bool connect() {
        const int port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        if (!qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s)) return false;
        client = std::make_unique<qvtest::RawClient>(port);
        return client->request("Hello|" + getVersionString()) == "RUN5K";
    }
    bool sendRecord(int record, const std::string& image) {
        return client && client->request("WriteRec|" + std::to_string(record)) == "ACK" &&
               client->request(image) == "ACK";
    }
};

// Live records of a data-file image.
int liveIn(const std::string& data) {
    int live = 0;
    for (size_t at = 0; at + kLength <= data.size(); at += kLength) live += data[at] != '\\';
    return live;
}

struct Road {
    const char* name;
    std::function<bool(Scene&)> write;
    int record;                // the record the image lands in
    const std::string* image;  // what it holds then
    bool stamped = false;      // the road stamps the record's modification time
    bool uploaded = false;     // the road tells the online services
    bool served = false;       // the write comes from a client of the race's server
};

const Road kRoads[] = {
    {"engine WriteRec over a record",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         race.db().unpackRecord(kRenamed.data(), true);
         return race.db().WriteRec(2) == 0;
     },
     2, &kRenamed},
    {"engine WriteRec of a deleted image",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         race.db().unpackRecord(kDeleted.data());
         return race.db().WriteRec(2, true) == 0;
     },
     2, &kDeleted},
    {"engine WriteField",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         FieldDef* name = fieldNamed(race.db(), "Name");
         copyToField(name->entryText, "MARY NEWNAME", name->length);
         return race.db().WriteField(name, 2);
     },
     2, &kRenamed},
    {"data entry delete",
     [](Scene& scene) {
         Enter enter(scene.race.db());
         enter.currentRecord = 2;
         scene.race.db().ReadRec(2, true);
         enter.deleteRecord();
         return !dbState().isLive(2);
     },
     2, &kDeleted},
    {"records seam write", [](Scene&) { return LocalRecordStore().write(2, kRenamed) == RecordStatus::Ok; }, 2,
     &kRenamed},
    {"records seam add",
     [](Scene&) {
         int added = -1;
         return LocalRecordStore().add(kNewRunner, added) == RecordStatus::Ok && added == 4;
     },
     4, &kNewRunner},
    {"records seam remove",
     [](Scene&) {
         char saved = 0;
         return LocalRecordStore().remove(2, saved) == RecordStatus::Ok && saved == ' ';
     },
     2, &kDeleted},
    {"server WriteRec over a record", [](Scene& scene) { return scene.sendRecord(2, kRenamed); }, 2, &kRenamed, false,
     true, true},
    {"server WriteRec of a deleted image", [](Scene& scene) { return scene.sendRecord(2, kDeleted); }, 2, &kDeleted,
     false, true, true},
    {"server WriteRec at the record count", [](Scene& scene) { return scene.sendRecord(6, kNewRunner); }, 6,
     &kNewRunner, false, true, true},
    {"server WriteRec that keeps the live flag, of a deleted image",
     [](Scene& scene) {
         return scene.client->request("WriteRec|2|keep") == "ACK" &&
                scene.client->request("\\" + kRenamed.substr(1)) == "ACK";
     },
     2, &kRenamed, false, true, true},
    {"server WriteRec that adds at the record count",
     [](Scene& scene) {
         return scene.client->request("WriteRec|6|add") == "ACK" && scene.client->request(kNewRunner) == "ACK";
     },
     6, &kNewRunner, false, true, true},
    {"listing field writes",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         FieldDef* name = fieldNamed(race.db(), "Name");
         FieldWriteBatch batch;
         batch.add(name, 2, fitToField(*name, "MARY NEWNAME"));
         return batch.apply(race.db()) == 0;
     },
     2, &kRenamed},
    {"listing IMPORT",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         race.write("in.csv", "Bib,Name\r\n777,ROAD RUNNER\r\n");
         race.write("IMP.lst", "IMPORT              in.csv\r\n");
         qvtest::ScopedCurrentDir here(race.dir().path());
         RunListingFile runner(&LocalListingHost::instance(), &race.db(), nullptr, "IMP.lst", false, false, false);
         runner.RunFile();
         return true;
     },
     4, &kNewRunner},
    {"delimited import",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         race.write("in.csv", "Bib,Name\r\n777,ROAD RUNNER\r\n");
         importDelimitedFile(race.dir().folder() + "in.csv", false);
         return true;
     },
     4, &kNewRunner, true},
    {"registration download rows",
     [](Scene& scene) {
         SessionRace& race = scene.race;
         DtaWriter writer("RUN5K.DTA");
         return writer.setFields(race.db().form) == 0 &&
                writer.appendRows({{"777", "ROAD RUNNER", "", "", "", "", "", ""}}) == 0;
     },
     6, &kNewRunner},
};

// What follows an import (the race's rules over every record) is not part of the write.
TEST(RecordRoads, EveryRoadWritesTheSameBytesKeysAndCounts) {
    const std::regex stampShape("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d");
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        Scene scene;
        ASSERT_TRUE(scene.race.open());
        if (road.served) {
            ASSERT_TRUE(scene.connect());
        }
        struct NotedUploads : RaceParts {
            std::vector<int> records;
            void importFinished() override {}
            int uploadEntrant(int record) override {
                records.push_back(record);
                return 1;
            }
        } parts;
        std::optional<qvtest::ScopedInstall<RaceParts>> installed(std::in_place, racePartsSlot(), parts);
        const std::vector<int>& uploads = parts.records;
        const std::string before = qvtest::readFile(scene.race.path("DTA"));
        std::string expected = before;
        expected.resize(std::max(expected.size(), static_cast<size_t>(road.record + 1) * kLength));
        expected.replace(static_cast<size_t>(road.record) * kLength, kLength, *road.image);
        const int liveBefore = dbState().n_competitors;

        const bool wrote = road.write(scene);
        installed.reset();
        ASSERT_TRUE(wrote);

        const std::string written = qvtest::readFile(scene.race.path("DTA"));
        ASSERT_EQ(written.size(), expected.size());
        const std::string stamp =
            written.substr(static_cast<size_t>(road.record) * kLength + kModifiedAt, kModifiedLength);
        if (road.stamped) {
            EXPECT_TRUE(std::regex_match(stamp, stampShape)) << stamp;
            expected.replace(static_cast<size_t>(road.record) * kLength + kModifiedAt, kModifiedLength, stamp);
        }
        EXPECT_EQ(written, expected);
        EXPECT_EQ(uploads, road.uploaded ? std::vector<int>{road.record} : std::vector<int>{});

        // The count moves with the live records; keys, flags and the record count are those of
        // the file loaded again.
        const Bookkeeping kept = bookkeeping();
        EXPECT_EQ(kept.live - liveBefore, liveIn(written) - liveIn(before)) << "the count of live records";
        loadDTA();
        const Bookkeeping loaded = bookkeeping();
        EXPECT_EQ(kept.records, loaded.records);
        EXPECT_EQ(kept.liveFlags, loaded.liveFlags);
        EXPECT_EQ(kept.keys, loaded.keys);
    }
}

// A write that only adds is refused where another client added first, one that keeps a live
// flag where there is no record, and one with another third field before its image: nothing
// is written.
TEST(RecordRoads, AnAddAtAnIndexNoLongerTheEndWritesNothing) {
    struct Refusal {
        const char* name;
        std::string request;
        bool takesImage;  // the server goes ahead and refuses after the image
    };
    const Refusal refusals[] = {
        {"an add over a record", "WriteRec|2|add", true},
        {"an add beyond the count", "WriteRec|9|add", true},
        {"another third field", "WriteRec|6|over", false},
        {"a write keeping the live flag of no record", "WriteRec|6|keep", true},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        Scene scene;
        ASSERT_TRUE(scene.race.open());
        ASSERT_TRUE(scene.connect());
        const std::string before = qvtest::readFile(scene.race.path("DTA"));
        const int records = dbState().n_records;
        if (r.takesImage) {
            ASSERT_EQ(scene.client->request(r.request), "ACK");
            EXPECT_EQ(scene.client->request(kNewRunner), "NAK");
        } else {
            EXPECT_EQ(scene.client->request(r.request), "NAK");
        }
        EXPECT_EQ(qvtest::readFile(scene.race.path("DTA")), before);
        EXPECT_EQ(dbState().n_records, records);
        // The connection goes on.
        EXPECT_EQ(scene.client->request("Hello|" + getVersionString()), "RUN5K");
    }
}

}  // namespace
