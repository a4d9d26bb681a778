// The registration uploads against the stand-in HTTPS service, in an open race: RunSignUp's
// Upload Registrations grouped by event with the form and document the service's Python
// parsers decode, the ids it gives stored in the records; RTRT's batches with their job
// query and profile ids; one saved entrant's CSV upload; and every failure storing no
// upload time.

#include "core/json_text.h"
#include "core/online_session.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/sync_switches.h"
#include "core/ui_host.h"
#include "online/uploads/entrant_sync_upload.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "online/uploads/registration_uploads.h"
#include "online/downloads/service_init_data.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_text_holders.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* kUploadKey = "up-key-31";
constexpr const char* kUploadSecret = "up-sec-47";

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value; bad
// test text is reported and the test runs on.
Json::Value uploadJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

// The key and secret in this reply are what the client has to send with its later requests; the
// upload test looks for the key in each query.
Json::Value uploadLoginAnswer() {
    return qvtest::standInAnswer("POST", "/rest/login/",
                                 uploadJson(std::string(R"({"tmp_key":")") + kUploadKey + R"(","tmp_secret":")" +
                                            kUploadSecret + R"(","user":{"user":{"first_name":"A"}}})"));
}

Json::Value acceptingAnswer(const std::string& raceId, int firstId) {
    Json::Value answer = qvtest::standInAnswer("POST", "/rest/race/" + raceId + "/participants/", Json::Value());
    answer["accept_participants"]["first_id"] = firstId;
    return answer;
}

// A signed-in RTRT session (its sign-in needs the installation's key file).
class SignedInRtrt : public ServiceClient {
public:
    SignedInRtrt(ServiceSettings settings) : ServiceClient(OnlineService::Rtrt, std::move(settings)) {
        accessKey_ = "rtrt-user";
    }
};

// Each test opens its race as a local of its own body, so the race is already gone when TearDown
// runs. What TearDown resets is the state shared by the whole program: the queue, the sync switch,
// the clients, the RTRT session and the profile texts.
class RegistrationUpload : public ::testing::Test {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    void TearDown() override {
        // The queued uploads work in the background, so they are stopped before the clients and
        // texts they may use are taken away.
        stopEntrantUploads();
        syncSwitch(SyncService::RunSignUp) = false;
        closeRaceOnlineClients();
        rtrtSessionAppId.clear();
        rtrtSessionToken.clear();
        installRecordTextHolders(nullptr, nullptr);
        clearRaceProfile();
    }
    // The race keeps registration ids and stamps, as the program's wiring has it.
    void keepProfileTexts() {
        // The holders are installed before they are filled. Sixteen is above the highest record
        // number the tests use, which is 6.
        installRecordTextHolders(&registrationIds(), &modificationStamps());
        registrationIds().fill(16);
        modificationStamps().fill(16);
    }

    std::shared_ptr<ServiceClient> signedIn(OnlineService service, const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/rest/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        auto client = std::make_shared<ServiceClient>(service, settings);
        EXPECT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        return client;
    }
    // Reads the stored upload time for one service code; the result is empty when no upload has
    // stored one.
    std::string lastUpload(int code) {
        ServiceInitData data;
        std::vector<InitDataEvent> events;
        readInitData(code, data, events);
        return data.lastUpload;
    }
    // Keeps only the participant uploads, so that the login request does not upset the counts.
    std::vector<Json::Value> uploads(const qvtest::ServiceStandIn& standIn) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString().find("/participants/") != std::string::npos) out.push_back(r);
        return out;
    }
    // Eve is added with the same event text as entrant 1, which gives one request two participants
    // and makes the order of the returned ids visible.
    std::vector<qvtest::UploadEntrant> entrants() {
        auto list = qvtest::uploadFixtureEntrants();
        list.push_back({"6", "Eve Early", "eve@example.org", "5K", "L", "", ""});
        return list;
    }
};

// Four entrants go out in three requests: 1 and 6 share the text "5K", while " 5k" and entrant 2's
// event each get a request of their own. The first two texts lead to the same event id, 111, so
// three e-mails are gathered under it.
TEST_F(RegistrationUpload, AllGoesOutByEventAndTheServicesIdsComeBackIntoTheRecords) {
    qvtest::SessionRace race(qvtest::uploadRaceOptions(entrants()).opened());
    qvtest::writeUploadRaceFiles(race, "4321");
    keepProfileTexts();
    Json::Value script(Json::arrayValue);
    script.append(uploadLoginAnswer());
    script.append(acceptingAnswer("4321", 5000));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(OnlineService::QuoravelResults, standIn);
    const UploadForm form = resolveUploadForm(race.db().form);
    // Taken before the upload, this is the lower bound for the stored upload time. The stamps are
    // texts that sort in time order, so comparing them as strings is enough.
    const std::string before = modificationStamp(0);
    std::atomic<bool> cancelled{false};

    // The result counts the entrants that went out; the one with the blank event is left out of
    // it.
    EXPECT_EQ(uploadRegistrations(client, form, UploadKind::All, cancelled), 4);

    // The blank event is asked about once; the rest goes out, one request per event text.
    const auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("There are 1 blank \"Event\" fields."), std::string::npos) << boxes[0].text;
    std::map<std::string, std::vector<std::string>> emailsByEvent;
    for (const Json::Value& r : uploads(standIn)) {
        SCOPED_TRACE(r.toStyledString());
        EXPECT_EQ(r["form"]["race_id"][0].asString(), "4321");
        EXPECT_EQ(r["form"]["request_format"][0].asString(), "json");
        EXPECT_EQ(r["query"]["tmp_key"][0].asString(), kUploadKey);
        for (const Json::Value& p : r["request_json"]["participants"])
            emailsByEvent[r["form"]["event_id"][0].asString()].push_back(p["user"]["email"].asString());
    }
    EXPECT_EQ(emailsByEvent["111"].size(), 3u) << "5K, and \" 5k\" matched without case and blanks";
    EXPECT_EQ(emailsByEvent["222"], std::vector<std::string>{"bob@example.org"});
    // A '+' of an e-mail survives the form's encoding; quotes and commas the document's.
    bool sawPlus = false;
    for (const auto& [event, emails] : emailsByEvent)
        for (const std::string& e : emails) sawPlus |= e == "ann+tri@example.org";
    EXPECT_TRUE(sawPlus);
    for (const Json::Value& r : uploads(standIn))
        for (const Json::Value& p : r["request_json"]["participants"]) {
            if (p["bib_num"].asString() == "2") {
                EXPECT_EQ(p["user"]["first_name"].asString(), "Bob, \"JR\"");
            }
            // The answer to the custom question travels as numeric ids, not as text; asInt() would
            // throw on a string.
            if (p["bib_num"].asString() == "1") {
                ASSERT_EQ(p["question_responses"].size(), 1u);
                EXPECT_EQ(p["question_responses"][0]["question_id"].asInt(), 77);
                EXPECT_EQ(p["question_responses"][0]["response_id"].asInt(), 701);
            }
        }

    // The ids in upload order: records 1 and 6 went together.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 1), "RegId"), "5000");
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 6), "RegId"), "5001");
    // This is 5000 again, not 5002, because entrant 2 went in another request. Ids are matched to
    // records by their place within one request.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 2), "RegId"), "5000");
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 4), "RegId"), "") << "the blank event was not uploaded";
    // The id is kept in two places, the record's own field and the race profile's list, and both
    // must agree.
    EXPECT_EQ(registrationIds().get(6), "5001");
    // The upload time is the time it started.
    const std::string stamp = lastUpload(10);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, modificationStamp(0));
}

// Each case runs the same upload in a new race and expects the same outcome: nothing accepted, no
// upload time and no registration id in any record. A stored time would make the next upload of
// changes pass over entrants that never arrived.
TEST_F(RegistrationUpload, AFailedRefusedOrCancelledUploadStoresNoUploadTime) {
    struct Case {
        const char* name;
        std::string raceId;
        Json::Value reply;  // null: accept with ids
        int status;
        bool cancel;
        int accepted;
        size_t requests;
        const char* box;  // a box that must be shown ("" none checked)
    };
    // The error_row counts from 0 within the request, so this names the first participant sent.
    const Json::Value rejected = uploadJson(
        R"({"error":{"error_code":101,"error_msg":"Bad rows","error_details":[{"error_row":0,"error_msg":"Invalid e-mail"}]}})");
    // The entrants would make three requests, yet the failing replies expect just one: the upload
    // stops at the first failure. The last two cases stop before sending, one for want of a race
    // id and the other because the cancel flag is set from the start.
    const Case cases[] = {
        {"the service refuses", "4321", uploadJson(R"({"error":{"error_code":5,"error_msg":"No access"}})"), 200, false, 0, 1,
         "No access"},
        {"rows rejected", "4321", rejected, 200, false, 0, 1, ""},
        {"server error", "4321", uploadJson(R"({"participants":[]})"), 500, false, 0, 1, ""},
        {"garbage reply", "4321", Json::Value("<html>"), 200, false, 0, 1, "Problem uploading registrations."},
        {"a race without an id", "", Json::Value(), 200, false, 0, 0, "has no id"},
        {"cancelled", "4321", Json::Value(), 200, true, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        qvtest::SessionRace race(qvtest::uploadRaceOptions(entrants()).opened());
        qvtest::writeUploadRaceFiles(race, c.raceId);
        keepProfileTexts();
        // The blank event is not uploaded.
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
        Json::Value script(Json::arrayValue);
        script.append(uploadLoginAnswer());
        // The fixed race id in the path fits every case that brings its own reply, since those all
        // use 4321.
        script.append(c.reply.isNull() ? acceptingAnswer(c.raceId, 1)
                                       : qvtest::standInAnswer("POST", "/rest/race/4321/participants/", c.reply, c.status));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(OnlineService::QuoravelResults, standIn);
        // The external editor writes down the file it was started on.
        qvtest::TempDir editorDir;
        const fs::path seen = editorDir.path() / "seen.txt";
        const fs::path editor = editorDir.path() / "editor.sh";
        // The script writes to a ".part" file and then renames it, so once seen.txt exists its
        // content is complete. Without the rename, the wait below could end on a half-written
        // path. The printf adds no line break, which lets the path be compared exactly.
        qvtest::writeFile(editor, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + seen.string() + ".part\" && mv \"" +
                                      seen.string() + ".part\" \"" + seen.string() + "\"\n");
        fs::permissions(editor, fs::perms::owner_all);
        // Settings outlives the test, so the editor is put back right after the upload. Only
        // EXPECT checks lie in between; an ASSERT there could return early and leave the script
        // set.
        const std::string keptEditor = Settings.externalEditor;
        Settings.externalEditor = editor.string();
        std::atomic<bool> cancelled{c.cancel};
        EXPECT_EQ(uploadRegistrations(client, resolveUploadForm(race.db().form), UploadKind::All, cancelled), c.accepted);
        Settings.externalEditor = keptEditor;
        EXPECT_EQ(uploads(standIn).size(), c.requests);
        EXPECT_EQ(lastUpload(10), "");
        // An empty text means that no particular box is looked for, not that none may be shown.
        if (*c.box) {
            bool shown = false;
            for (const auto& box : ui::HeadlessUi::instance().boxes()) shown |= box.text.find(c.box) != std::string::npos;
            EXPECT_TRUE(shown) << c.box;
        }
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, n), "RegId"), "");
        // Only the case with rejected rows writes the log, marks a record and opens the editor.
        if (c.reply == rejected) {
            const std::string log = race.file("error_log.txt");
            // The service's overall message comes first, followed by a blank line: eight letters
            // and blanks plus two line breaks make the ten characters compared.
            EXPECT_EQ(log.substr(0, 10), "Bad rows\n\n");
            EXPECT_NE(log.find("Invalid e-mail           \trecno:"), std::string::npos) << log;
            int stamped = 0;
            // The rejected record gets a stamp later than the present moment, so it also lies
            // after an upload time stored now and is chosen again as modified.
            for (int n = 1; n <= 6; ++n) stamped += modificationStamps().get(n) > modificationStamp(0);
            EXPECT_EQ(stamped, 1) << "the rejected row's record is modified again, after now";
            // The rejected rows open in the text editor.
            ASSERT_TRUE(qvtest::waitUntil([&] { return fs::exists(seen); }, std::chrono::seconds(20)))
                << "error_log.txt did not open in the editor";
            // The editor must be given the full path, as it need not share the program's working
            // folder.
            EXPECT_EQ(fs::path(qvtest::readFile(seen)), fs::absolute(race / "error_log.txt"));
        } else {
            EXPECT_FALSE(fs::exists(seen)) << "the editor opened without rejected rows";
        }
    }
}

// Four entrants go out in three requests and each reply lists one participant, so the total is 3.
// A count taken from what was sent would give 4.
TEST_F(RegistrationUpload, TheCountReportedIsWhatTheServiceAccepted) {
    qvtest::SessionRace race(qvtest::uploadRaceOptions(entrants()).opened());
    qvtest::writeUploadRaceFiles(race, "4321");
    Json::Value script(Json::arrayValue);
    script.append(uploadLoginAnswer());
    // Every request takes one participant, whatever it was sent.
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/participants/",
                                        uploadJson(R"({"participants":[{"registration_id":"71"}]})")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(OnlineService::QuoravelResults, standIn);
    std::atomic<bool> cancelled{false};
    EXPECT_EQ(uploadRegistrations(client, resolveUploadForm(race.db().form), UploadKind::All, cancelled), 3);
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status), "Total uploaded: 3");
}

// A record with a stamp is chosen only if the stamp is strictly later than the last upload; any
// stamp is later than an empty time. The registration id matters only without a stamp: no id means
// never uploaded, so the record is chosen. That is why the equal stamp is passed over even though
// its id is empty.
TEST_F(RegistrationUpload, NewAndModifiedChoosesLaterStampsAndNeverUploadedRecords) {
    struct Case {
        const char* name;
        const char* lastUpload;
        const char* stamp;
        const char* id;
        bool chosen;
    };
    const Case cases[] = {
        {"later stamp", "2024-05-01T08:59:59", "2024-05-01T09:00:00", "9", true},
        {"the same stamp", "2024-05-01T09:00:00", "2024-05-01T09:00:00", "", false},
        {"no upload yet, a stamp", "", "2024-05-01T09:00:00", "9", true},
        {"never uploaded", "2024-05-01T09:00:00", "", "", true},
        {"uploaded, unchanged", "2024-05-01T09:00:00", "", "9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(modifiedSince(c.lastUpload, c.stamp, c.id), c.chosen) << c.name;
}

TEST_F(RegistrationUpload, RtrtGetsOneJobOfProfilesAndItsIdsGoIntoPid) {
    std::vector<qvtest::UploadEntrant> list = entrants();
    qvtest::SessionRace race(qvtest::uploadRaceOptions(list).opened());
    // The event's name in this file becomes part of the upload's address, so it has to match the
    // path in the scripted answer.
    race.write("RTRTEvent.txt", R"({"name":"SPRING24","date":"2030-06-01","desc":"Spring"})");
    // Only fields mapped here go into a profile. The last line maps to nothing, and Shirt has no
    // line at all.
    race.write("RTRT_fields_mapping.ini", "bib=Bib\nname=Name\nemail=Email\nignored=\n");
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer(
        "POST", "/rest/admin/events/SPRING24/profiles",
        uploadJson(R"({"info":{"records_affected":[{"key_val":"P1"},{"key_val":"P2"},{"key_val":"P4"},{"key_val":null}]}})")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    auto client = std::make_shared<SignedInRtrt>(settings);
    // The RTRT session lives in program-wide variables, not in the client; the token is sent in
    // the query, and TearDown empties both.
    rtrtSessionAppId = "app-1";
    rtrtSessionToken = "tok-9";
    std::atomic<bool> cancelled{false};
    const UploadForm form = resolveUploadForm(race.db().form);

    // Changed only, before any upload: nothing counts as changed.
    EXPECT_EQ(uploadRtrtRegistrations(client, form, true, cancelled), 0);
    EXPECT_TRUE(standIn.requests().empty());

    // The count is of the profiles sent, five, although the reply gives only three ids before its
    // null.
    EXPECT_EQ(uploadRtrtRegistrations(client, form, false, cancelled), 5);
    ASSERT_EQ(standIn.requests().size(), 1u);
    const Json::Value r = standIn.requests()[0];
    EXPECT_EQ(r["query"]["jobtype"][0].asString(), "complete");
    // All five profiles fit into one batch, so the job is complete with this first request.
    EXPECT_EQ(r["query"]["batch"][0].asString(), "1/1");
    EXPECT_EQ(r["query"]["jobid"][0].asString().size(), 19u);
    EXPECT_EQ(r["query"]["token"][0].asString(), "tok-9");
    const Json::Value& profiles = r["json"]["list"];
    ASSERT_EQ(profiles.size(), 5u) << r["body"].asString();
    EXPECT_EQ(profiles[0]["email"].asString(), "ann+tri@example.org");
    EXPECT_EQ(profiles[3]["name"].asString(), "Dan");
    // The accented letter must arrive as its two UTF-8 bytes.
    EXPECT_EQ(profiles[2]["name"].asString(), "Carol Caf\xc3\xa9");
    EXPECT_FALSE(profiles[0].isMember("Shirt"));
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 1), "pid"), "P1");
    // Ids are assigned by position in the batch: the third id goes to the third profile, Carol's,
    // which is record 4.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 4), "pid"), "P4");
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 5), "pid"), "") << "the ids end at the first null";
    // Missing ids do not make the upload a failure, so its time is stored.
    EXPECT_FALSE(lastUpload(8).empty());
}

TEST_F(RegistrationUpload, ASavedEntrantGoesOutAsOneCsvRowWhileTheSyncSwitchIsOn) {
    qvtest::SessionRace race(qvtest::uploadRaceOptions(entrants()).opened());
    qvtest::writeUploadRaceFiles(race, "4321");
    Json::Value script(Json::arrayValue);
    script.append(uploadLoginAnswer());
    script.append(acceptingAnswer("4321", 880));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(OnlineService::RunSignUp, standIn);
    // The queue takes no client as an argument, so the signed-in one must be installed with the
    // race's clients first.
    raceOnlineClients()->install(client);
    const UploadForm form = resolveUploadForm(race.db().form);

    // With the switch off, the call is turned down silently; the single box counted below belongs
    // to the entrant without an event.
    EXPECT_FALSE(queueEntrantUpload(form, 1)) << "switch off";
    syncSwitch(SyncService::RunSignUp) = true;
    EXPECT_FALSE(queueEntrantUpload(form, 4)) << "no event";
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "This entrant does not have a Event assigned.");
    ASSERT_TRUE(queueEntrantUpload(form, 1));
    ASSERT_TRUE(waitForEntrantUploads(std::chrono::seconds(20)));
    ASSERT_EQ(uploads(standIn).size(), 1u);
    const Json::Value r = uploads(standIn)[0];
    EXPECT_EQ(r["form"]["request_format"][0].asString(), "csv");
    EXPECT_EQ(r["form"]["event_id"][0].asString(), "111");
    const Json::Value& csv = r["request_csv"];
    // The document is a header and one entrant; the columns checked below are found by their place
    // in that header.
    ASSERT_EQ(csv.size(), 2u) << r["body"].asString();
    Json::Value header(Json::arrayValue);
    for (const char* name : {"bib_num", "first_name", "email", "event_name", "t-shirt size", "registration_id", "pid"})
        header.append(name);
    EXPECT_EQ(csv[0], header);
    EXPECT_EQ(csv[1][1].asString(), "Ann O'Neil");
    EXPECT_EQ(csv[1][2].asString(), "ann+tri@example.org");
    // The new id is written back to the record just as in a full upload.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(race, 1), "RegId"), "880");
    // A time stored here would hide other entrants changed earlier but not yet sent, since only
    // later stamps count as modified.
    EXPECT_EQ(lastUpload(9), "") << "one entrant's upload stores no upload time";
}

}  // namespace

namespace {

// Forgetting an entrant clears its id in memory and writes the profile at once, with no race close
// in between. Finding 5151 in race.ini shows that the file was really saved, so the absence of
// 5150 is not just that of an unwritten file.
TEST_F(RegistrationUpload, ADeletedRecordLosesItsRegistrationIdInTheSavedProfile) {
    qvtest::SessionRace race(qvtest::uploadRaceOptions(entrants()).opened());
    keepProfileTexts();
    registrationIds().put(2, "5150");
    registrationIds().put(5, "5151");
    forgetEntrantRegistration(2);
    EXPECT_EQ(registrationIds().get(2), "");
    EXPECT_EQ(registrationIds().get(5), "5151");
    const std::string profile = race.file("race.ini");
    EXPECT_EQ(profile.find("5150"), std::string::npos) << profile;
    EXPECT_NE(profile.find("5151"), std::string::npos) << profile;
}

}  // namespace
