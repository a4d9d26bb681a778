// An entrant saved in data entry goes to each service whose sync switch is on, each in its
// own document: ChronoTrack Live gets a one-row CSV without a job and its entry id lands in
// the record; Xact gets an entrant.upsert of that entrant and its external id lands in the
// record. Both run against the one stand-in HTTPS service, through the wired engine's hook,
// on the entrant-upload worker: the save does not wait for the services.

#include "apps/qvserver/server_wiring.h"
#include "core/fixed_text.h"
#include "core/registry.h"
#include "core/sync_switches.h"
#include "core/ui_host.h"
#include "online/ctlive_race_helpers.h"
#include "online/uploads/entrant_sync_upload.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "online/clients/xact_client.h"
#include "platform/settings_store.h"
#include "racedb/entry_records.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"
#include "support/test_support.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kSyncXactToken = "89abcdef0123456789abcdef0123456789abcdef";

// entry_id, entry_external_id (search fields), first_name, xact_id.
constexpr int kSyncRecordLength = 8 + 6 + 12 + 6 + 2;

std::string syncRecord(const std::string& entryId, const std::string& externalId, const std::string& first,
                       const std::string& xactId) {
    // Each value is fitted to its field's width, which makes a record 8 + 6 + 12 + 6 characters
    // plus the line end, 34 in all. A change of a width has to be made in the form, the length
    // constant and the offsets of syncEntrantOf too.
    return qvtest::fitted(entryId, 8, false) + qvtest::fitted(externalId, 6, false) +
           qvtest::fitted(first, 12, false) + qvtest::fitted(xactId, 6, false) + "\r\n";
}

struct SyncEntrant {
    std::string entryId, externalId, first, xactId;
};

// Reads the file and not the engine's memory, so it sees only what was really written. Record 1
// starts at byte 34, after the blank record 0.
SyncEntrant syncEntrantOf(const qvtest::SessionRace& race, int record) {
    const std::string bytes = qvtest::readFile(race.path("DTA"));
    const size_t at = static_cast<size_t>(record) * kSyncRecordLength;
    // A record that is not completely in the file comes back with all its fields empty.
    if (at + kSyncRecordLength > bytes.size()) return {};
    const std::string r = bytes.substr(at, kSyncRecordLength);
    // The offsets are running sums of the widths: 0, 8, 8 + 6 = 14 and 14 + 12 = 26.
    return {qvtest::ctLiveTrimmed(r.substr(0, 8)), qvtest::ctLiveTrimmed(r.substr(8, 6)),
            qvtest::ctLiveTrimmed(r.substr(14, 12)), qvtest::ctLiveTrimmed(r.substr(26, 6))};
}

// The stand-in's answers; the ChronoTrack Live entry answer comes after delayMs.
Json::Value syncServicesScript(int delayMs = 0) {
    Json::Value x;
    x["app_token"] = kSyncXactToken;
    x["users"]["timer"] = "pw";
    x["session"] = "sync-session";
    x["upsert"]["current_version_id"] = 30;
    Json::Value xact = qvtest::standInAnswer("POST", "/json-rpc/", Json::Value());
    xact["xact"] = x;
    Json::Value entry =
        qvtest::ctLiveAnswer("POST", "/api/event.json/77/entry", "ctlive_upload", Json::Value(Json::objectValue));
    // Only the ChronoTrack Live answer is held back; the Xact answer has no delay.
    if (delayMs > 0) entry["delay_ms"] = delayMs;
    return qvtest::ctLiveScript({entry, xact});
}

class EntrantSyncServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race_.open());
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
        // The Xact client is held apart from the race's online clients, so closing those does not
        // drop it.
        dropXactClient();
        race_.write("CTLiveEvent.txt", R"({"event":{"event_id":"77","event_name":"Lake Run","event_start_time":"0"}})");
        race_.write("CTLive_fields_mapping.ini",
                    "entry_id=entry_id\r\nentry_external_id=entry_external_id\r\nfirst_name=first_name\r\n");
        race_.write("Xact_fields_mapping.ini", "external_id=xact_id\r\nfirst_name=first_name\r\n");
        race_.write("XactHeaders.ini", R"(["external_id","first_name"])");
        race_.write("XactDataTypes.ini", "[0,0]");
        race_.write("XactEvent.ini", R"({"event":{"id":78,"name":"Lake Run"},"subevents":[]})");
        race_.write("Xact.ini", "last_version=12\r\n");
    }
    void TearDown() override {
        // The switches are shared by the process: one left on would make saves in later tests go
        // out to a service.
        for (SyncService s : kSyncServices) syncSwitch(s) = false;
        closeRaceOnlineClients();
        dropXactClient();
        // This file lies beside the settings store, outside the race's temporary folder, so it has
        // to be removed here.
        std::filesystem::remove(xactConfig_);
        qvtest::clearServiceKeys();
        if (openRegKey()) {
            for (const char* name : {"Xact login", "Xact password"}) (void)deleteRegValue(name);
            closeRegKey();
        }
    }
    // The Xact side of the settings beside those of ChronoTrack Live; one key file for both.
    void serveXact(const qvtest::ServiceStandIn& standIn) {
        qvtest::writeFile(xactConfig_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>" +
                                           standIn.baseUrl("/json-rpc/") + "</url>\r\n</XactConfig>\r\n");
        qvtest::ServiceKeyLines() << "ChronoTrack Live client id=0a1b2c3d\n"
                                            << "Xact application token=" << kSyncXactToken << "\n";
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString("Xact login", "timer"));
        EXPECT_TRUE(writeRegString("Xact password", "pw"));
        closeRegKey();
    }
    // Data entry's save of record 1 with a new first name.
    void saveFirstEntrant(const std::string& first) {
        RecordEngine& db = race_.db();
        Enter enter(db);
        // The record is made current and read before the new name goes into the entry text, and
        // only then saved. The text belongs to the node after the one findField returns, so a
        // missing first_name in the form would be a null pointer here.
        enter.currentRecord = 1;
        db.ReadRec(1, true);
        FieldDef* field = db.findField("first_name")->next;
        copyToField(field->entryText, first, field->length);
        ASSERT_EQ(enter.saveRecord(Enter::kModeUpdate), Enter::kSaved);
    }

    qvtest::TempDir work_;
    qvtest::ScopedCurrentDir cwd_{work_.path()};
    // Relies on the members above: the race is built after the temporary folder exists and is the
    // current directory, and it is destroyed before them.
    qvtest::SessionRace race_{qvtest::RaceOptions()
                                  .copying("")
                                  .named("SYN")
                                  .withForm(qvtest::FormText()
                                                .labelled(1, "entry_id", "15", 8, 20)
                                                .labelled(2, "entry_external_id", "15", 6, 20)
                                                .labelled(3, "first_name", "5", 12, 20)
                                                .labelled(4, "xact_id", "5", 6, 20)
                                                .text())
                                  .withData(syncRecord("", "", "", "") + syncRecord("", "", "Ann", "") +
                                            syncRecord("", "", "Bob", ""))};
    std::filesystem::path xactConfig_ = registryStore().path().parent_path() / kXactConfigFile;
};

TEST_F(EntrantSyncServices, ASavedEntrantGoesToEachServiceWhoseSwitchIsOn) {
    struct Case {
        const char* name;
        bool ctLive, xact;
    } cases[] = {
        {"ChronoTrack Live alone", true, false},
        {"Xact alone", false, true},
        {"both, each in its own document", true, true},
        {"neither", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeRaceOnlineClients();
        dropXactClient();
        race_.close();
        // Blank ids again for every case: otherwise the E1 of the first case would still be in the
        // record when "Xact alone" expects an empty entry id. The race is closed while its data
        // file is replaced.
        race_.write("SYN.DTA", syncRecord("", "", "", "") + syncRecord("", "", "Ann", "") + syncRecord("", "", "Bob", ""));
        ASSERT_TRUE(race_.open());
        qvtest::ServiceStandIn standIn(syncServicesScript());
        ASSERT_TRUE(standIn.started());
        qvtest::CTLiveSettings ctLive(standIn);
        serveXact(standIn);
        syncSwitch(SyncService::CtLive) = c.ctLive;
        syncSwitch(SyncService::Xact) = c.xact;

        saveFirstEntrant("Anna");
        // Needed before anything is read, since the save only queues the work. With both switches
        // off there is nothing to wait for.
        ASSERT_TRUE(waitForEntrantUploads(std::chrono::seconds(20)));

        std::vector<Json::Value> ctLivePosts, upserts;
        for (const Json::Value& r : standIn.requests()) {
            if (r["path"].asString() == "/api/event.json/77/entry") ctLivePosts.push_back(r);
            // A request without a JSON method does not match: jsoncpp's lookups on a null const
            // value give null again, and its asString is empty.
            if (r["json"]["method"].asString() == "entrant.upsert") upserts.push_back(r["json"]["params"]);
        }
        const SyncEntrant saved = syncEntrantOf(race_, 1);
        EXPECT_EQ(saved.first, "Anna");
        ASSERT_EQ(ctLivePosts.size(), c.ctLive ? 1u : 0u);
        if (c.ctLive) {
            EXPECT_FALSE(ctLivePosts[0]["query"].isMember("async")) << "one entrant is no job";
            // The empty first column is the entry id that the service has yet to give; the 1 is a
            // new external id, which the record did not have before the save.
            EXPECT_EQ(ctLivePosts[0]["body"].asString(), "entry_id,entry_external_id,first_name\r\n,1,Anna\r\n");
            EXPECT_EQ(saved.externalId, "1");
            EXPECT_EQ(saved.entryId, "E1") << "the stand-in's entry id is written back";
        } else {
            EXPECT_EQ(saved.entryId, "");
        }
        ASSERT_EQ(upserts.size(), c.xact ? 1u : 0u);
        if (c.xact) {
            const Json::Value& rows = upserts[0]["entrantdata"];
            ASSERT_EQ(rows.size(), 1u) << rows.toStyledString();
            const Json::Value& info = upserts[0]["fieldinfo"];
            // The record has four fields, but only first_name and the field mapped to external_id
            // are sent. first_name comes first although XactHeaders.ini lists it second.
            ASSERT_EQ(info.size(), 2u) << "only the columns Xact names";
            EXPECT_EQ(info[0]["name"].asString(), "first_name");
            EXPECT_EQ(rows[0][0].asString(), "Anna");
            EXPECT_TRUE(rows[0][1].isNull()) << "no external id yet";
            EXPECT_EQ(saved.xactId, "X0");
        } else {
            EXPECT_EQ(saved.xactId, "");
        }
        EXPECT_EQ(syncEntrantOf(race_, 2).entryId, "") << "no other record is sent";
    }
}

// The save returns while the service still holds its answer; the ids then land in the record
// as it is by then (a change made meanwhile stays), and the worker shows no box.
TEST_F(EntrantSyncServices, TheSaveReturnsBeforeASlowServiceAnswers) {
    constexpr int kDelayMs = 3000;
    qvtest::ServiceStandIn standIn(syncServicesScript(kDelayMs));
    ASSERT_TRUE(standIn.started());
    qvtest::CTLiveSettings ctLive(standIn);
    serveXact(standIn);
    syncSwitch(SyncService::CtLive) = true;
    syncSwitch(SyncService::Xact) = true;

    const auto start = std::chrono::steady_clock::now();
    saveFirstEntrant("Anna");
    const auto took = std::chrono::steady_clock::now() - start;
    // Holds only because the save does not wait: the answer alone takes 3000 ms.
    EXPECT_LT(took, std::chrono::milliseconds(kDelayMs)) << "the save waited for the service";
    // The id is still missing, which shows that the answer had not arrived and that the change
    // below really falls between the save and the write-back.
    EXPECT_EQ(syncEntrantOf(race_, 1).entryId, "");

    std::string image;
    ASSERT_EQ(recordStore().read(1, image), RecordStatus::Ok);
    // Byte 14 is the start of first_name, after 8 + 6 characters; replacing 12 characters with 12
    // keeps the record's length.
    image.replace(14, 12, qvtest::fitted("Anne", 12, false));
    ASSERT_EQ(recordStore().write(1, image), RecordStatus::Ok);

    ASSERT_TRUE(waitForEntrantUploads(std::chrono::seconds(20)));
    const SyncEntrant saved = syncEntrantOf(race_, 1);
    // Writing back the image from the time of the save would bring "Anna" back; only the id fields
    // may change.
    EXPECT_EQ(saved.first, "Anne") << "the write-back kept the record's later change";
    EXPECT_EQ(saved.entryId, "E1");
    EXPECT_EQ(saved.xactId, "X0");
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_FALSE(ui::HeadlessUi::instance().notices().empty()) << "Xact's statistics come as a notice";
}

}  // namespace
