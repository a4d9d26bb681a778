// The services that page by page number or offset (RaceEntry, TheDriven, imATHLETE,
// GetMeRegistered, ActiveWorks, Pellmark, ChronoTrack Live) against the stand-in HTTPS service while their list
// moves: a registration leaving between two pages (of a full run or an incremental one), a
// service repeating the same full page, and changes made while page 2 is asked, also with the
// service's clock off or unknown. No run ends complete having skipped a registration; where it
// cannot be sure it says so and keeps no stamp; no stamp kept passes a change it did not read,
// nor one from the future.

#include "core/registry.h"
#include "core/online_session.h"
#include "core/ui_host.h"
#include "online/downloads/ctlive_download.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/pellmark_teams.h"
#include "online/downloads/service_download_runs.h"
#include "online/race_online_clients.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "ctlive_race_helpers.h"
#include "download_race_helpers.h"
#include "support/install_key_file.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>

namespace numbered_pages_test {

constexpr const char* kToken = "np-tok-7";
constexpr int kFirstId = 500;

struct NumberedCase {
    const char* name;  // the test's (the service's, without blanks)
    OnlineService service;
    const char* prefix;  // the service's base path at the stand-in
    const char* method;
    const char* pagePath;  // the stand-in path of its pages
    const char* raceId;
    const char* kind;  // "shape" or "service" of service_page_routes.py (ChronoTrack Live: none)
    const char* standIn;
    int pageSize;              // the page size the run ends up with
    const char* changeMember;  // the member of a change's modification time
};

void PrintTo(const NumberedCase& c, std::ostream* os) { *os << c.name; }

std::vector<NumberedCase> numberedCases() {
    return {
        {"RaceEntry", OnlineService::RaceEntry, "/softwareapi/", "GET", "/softwareapi/get_event_participants", "7",
         "shape", "raceentry", 4, "m"},
        {"TheDriven", OnlineService::TheDriven, "/Rest/", "GET", "/Rest/race/7/participants/", "7", "shape",
         "thedriven", 4, "m"},
        {"imATHLETE", OnlineService::ImAthlete, "/", "GET", "/GetParticipants/v2/JSON", "7", "shape", "imathlete", 1000,
         "m"},
        {"GetMeRegistered", OnlineService::GetMeRegistered, "/v1.0/", "GET", "/v1.0/events/77/registrants", "77",
         "service", "getmeregistered", 500, "modified"},
        {"ActiveWorks", OnlineService::ActiveWorks, "/rest/", "POST",
         "/rest/endurance-reporting-service-get-eventParticipants/", "77", "service", "activeworks", 1000, "modified"},
        {"Pellmark", OnlineService::Pellmark, "/api/", "GET", "/api/v1/events/77/participants", "77", "service",
         "pellmark", 4, "modified"},
        {"ChronoTrackLive", OnlineService::ChronoTrackLive, "/api/", "GET", "/api/event/77/entry", "77", "", "", 4,
         "modified"},
    };
}

// Every service's id goes to registration_id and its names to the name fields.
ImportFieldChoice mapName(const std::string& name) {
    static const std::map<std::string, std::string> fields = {{"participant_id", "registration_id"},
                                                              {"entry_id", "registration_id"},
                                                              {"Reg_ID", "registration_id"},
                                                              {"id", "registration_id"},
                                                              {"registrationId", "registration_id"},
                                                              {"participantId", "registration_id"},
                                                              {"firstName", "first_name"},
                                                              {"lastName", "last_name"}};
    const auto it = fields.find(name);
    if (it == fields.end()) return {ImportFieldChoice::Kind::Ignore, nullptr};
    FieldDef* label = findFieldInList(raceDatabase().mainForm(), it->second.c_str());
    return {ImportFieldChoice::Kind::Field, label ? label->next : nullptr};
}

class NumberedPages : public ::testing::TestWithParam<NumberedCase> {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        pellmarkTeamTables() = {};
        getMeRegisteredToken = kToken;
        keepSetting("ActiveWorks token", kToken);
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
    }
    void TearDown() override {
        ctLiveSettings_.reset();
        closeRaceOnlineClients();
        getMeRegisteredToken.clear();
        keepSetting("ActiveWorks token", "");
        qvtest::clearServiceKeys();
        pellmarkTeamTables() = {};
    }
    static void keepSetting(const char* name, const std::string& value) {
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString(name, value));
        closeRegKey();
    }

    // Participants 1 .. count, ids kFirstId + i; `moving` says how the list moves (see
    // service_page_routes.py).
    static Json::Value pages(int count, const Json::Value& moving = Json::Value(Json::objectValue)) {
        const NumberedCase& c = GetParam();
        Json::Value spec = moving;
        spec["count"] = count;
        spec["first_id"] = kFirstId;
        if (ctLive()) return qvtest::ctLiveAnswer(c.method, c.pagePath, "ctlive_entries", spec);
        Json::Value answer = qvtest::standInAnswer(c.method, c.pagePath, Json::Value());
        spec[c.kind] = c.standIn;
        spec["token"] = kToken;
        answer["service_pages"] = spec;
        return answer;
    }
    // The sign-in (and Pellmark's team tables) before the pages.
    static Json::Value script(const Json::Value& pageAnswer) {
        const NumberedCase& c = GetParam();
        Json::Value out(Json::arrayValue);
        Json::Value session;
        session["tmp_key"] = "k1";
        session["tmp_secret"] = "s1";
        session["user"]["user"]["first_name"] = "T";
        switch (c.service) {
        case OnlineService::RaceEntry: out.append(qvtest::standInAnswer("POST", "/softwareapi/login", session)); break;
        case OnlineService::TheDriven: out.append(qvtest::standInAnswer("POST", "/Rest/login/", session)); break;
        case OnlineService::ImAthlete:
            out.append(qvtest::standInAnswer("GET", "/Authenticate/V2/JSON", session));
            break;
        case OnlineService::Pellmark: {
            Json::Value signedIn, none;
            signedIn["data"]["access_token"] = kToken;
            signedIn["data"]["expires_in"] = 3600;
            none["data"] = Json::arrayValue;
            out.append(qvtest::standInAnswer("POST", "/api/oauth/authorize", signedIn));
            out.append(qvtest::standInAnswer("GET", "/api/v1/events/77/teams", none));
            out.append(qvtest::standInAnswer("GET", "/api/v1/events/77/teams/types", none));
            break;
        }
        default: break;
        }
        out.append(pageAnswer);
        return out;
    }
    static bool ctLive() { return GetParam().service == OnlineService::ChronoTrackLive; }
    // The race's ChronoTrack Live client (its own login and configuration) of the event 77.
    std::shared_ptr<ServiceClient> client(const qvtest::ServiceStandIn& standIn) {
        const NumberedCase& c = GetParam();
        if (ctLive()) {
            ctLiveSettings_.reset();
            ctLiveSettings_ = std::make_unique<qvtest::CTLiveSettings>(standIn);
            closeRaceOnlineClients();
            std::shared_ptr<CTLiveClient> made;
            EXPECT_EQ(ctLiveClient(made), CTLiveClient::Made::Ok);
            if (made) made->eventId = "77";
            return made;
        }
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl(c.prefix);
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto out = std::make_shared<ServiceClient>(c.service, settings);
        if (isTokenService(c.service)) EXPECT_TRUE(out->takeStoredToken());
        else EXPECT_EQ(out->signIn("timer", "pw", true), OnlineStatus::Ok);
        ui::HeadlessUi::instance().reset();  // the sign-in's own box
        return out;
    }
    static ParticipantDownload run() {
        const NumberedCase& c = GetParam();
        ParticipantDownload r;
        r.service = c.service;
        r.raceId = c.raceId;
        r.events = {{"5K", "11"}};
        if (c.service == OnlineService::TheDriven || c.service == OnlineService::Pellmark) r.eventIds = {"11"};
        r.rootEventNumber = "R-77";
        r.pageSize = c.pageSize;
        r.pagePause = std::chrono::milliseconds(0);
        return r;
    }
    static DownloadOutcome download(ServiceClient& client, const ParticipantDownload& r,
                                    const std::atomic<bool>& cancelled) {
        if (ctLive()) return ctLiveDownload(dynamic_cast<CTLiveClient&>(client), r, cancelled);
        return downloadParticipants(client, r, raceDatabase().mainForm(), mapName, cancelled);
    }
    // ChronoTrack Live's download of the event's entries (Download all races), its outcome as
    // the others tell theirs.
    static DownloadOutcome ctLiveDownload(CTLiveClient& client, const ParticipantDownload& r,
                                          const std::atomic<bool>& cancelled) {
        CTLiveDownload run;
        run.incremental = r.incremental;
        run.stamp = r.stamp;
        run.pageSize = r.pageSize;
        if (r.pageDone) run.pageDone = [&r](int written) { r.pageDone("", written); };
        const CTLiveOutcome o = downloadCTLive(client, run, raceDatabase().mainForm(), mapName, cancelled);
        DownloadOutcome out;
        out.end = o.end == CTLiveOutcome::End::Done        ? DownloadOutcome::End::Done
                  : o.end == CTLiveOutcome::End::Cancelled ? DownloadOutcome::End::Cancelled
                                                           : DownloadOutcome::End::Failed;
        out.written = o.written;
        out.pages = o.pages;
        out.failure = o.failure;
        out.highestModified = static_cast<int>(o.tracked);
        return out;
    }
    // The kind of stamp the service's participants carry (ChronoTrack Live's entry_mtime: Unix
    // seconds).
    static ServiceStamp stampKind() {
        return ctLive() ? ServiceStamp::UnixSeconds : onlineServiceInfo(GetParam().service).stamp;
    }
    static std::string serviceName() { return onlineServiceInfo(GetParam().service).name; }
    // The next incremental run, from the stamps a complete run kept as the download command
    // keeps them.
    static DownloadOutcome nextRun(ServiceClient& client, const DownloadOutcome& full,
                                   const std::atomic<bool>& cancelled) {
        ServiceInitData data;
        keepServiceStamps(GetParam().service, {full}, data);
        ParticipantDownload next = run();
        next.incremental = true;
        next.stamp = full.highestModified;
        next.marker = data.lastDownload;
        next.stampMs = data.regUnixTimeMs;
        return download(client, next, cancelled);
    }
    static int pageRequests(const qvtest::ServiceStandIn& standIn) {
        int n = 0;
        for (const Json::Value& r : standIn.requests()) n += r["path"].asString() == GetParam().pagePath;
        return n;
    }
    // The registration ids of the live downloaded records, in id order.
    std::vector<int> storedIds() {
        std::vector<int> ids;
        for (const auto& e : qvtest::readDownloadedRecords(race_.path("DTA")))
            if (e.live && !e.registrationId.empty() && e.registrationId != "123")
                ids.push_back(std::stoi(e.registrationId));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static std::vector<int> idsUpTo(int count) {
        std::vector<int> ids;
        for (int i = 1; i <= count; ++i) ids.push_back(kFirstId + i);
        return ids;
    }
    // The last name of the record of a registration id ("" without one).
    std::string lastNameOf(int id) {
        for (const auto& e : qvtest::readDownloadedRecords(race_.path("DTA")))
            if (e.registrationId == std::to_string(id)) return e.lastName;
        return {};
    }
    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) out.push_back(b.text);
        return out;
    }

    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
    std::unique_ptr<qvtest::CTLiveSettings> ctLiveSettings_;
};

// Participant 1 leaves once page 1 was read: participant size + 1 slides into page 1, unseen.
// The run reads the pages again until a pass brings nothing new, and stores every one; an
// incremental run too (imATHLETE's later passes read its whole list, not what changed since
// the run it counted).
TEST_P(NumberedPages, ARegistrationLeavingBetweenPagesSkipsNoOther) {
    const NumberedCase& c = GetParam();
    const int count = c.pageSize + 3;
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        Json::Value moving;
        moving["leave"]["after_pages"] = 1;
        moving["leave"]["ids"][0] = 1;
        ParticipantDownload r = run();
        if (incremental) {
            // Every registration changed after the stamps asked from.
            for (int i = 1; i <= count; ++i) moving["changes"][std::to_string(i)] = Json::Value(Json::objectValue);
            r.incremental = true;
            r.stamp = 1;
            r.stampMs = 1;
            r.marker = c.service == OnlineService::RaceEntry  ? "2000-01-01 00:00:00"
                       : c.service == OnlineService::Pellmark ? "2000-01-01T00:00:00Z"
                                                              : "2000-01-01T00:00:00";
        }
        qvtest::ServiceStandIn standIn(script(pages(count, moving)));
        ASSERT_TRUE(standIn.started());
        auto signedIn = client(standIn);
        const std::atomic<bool> cancelled{false};
        const DownloadOutcome outcome = download(*signedIn, r, cancelled);
        EXPECT_EQ(outcome.end, DownloadOutcome::End::Done) << outcome.failure;
        EXPECT_EQ(storedIds(), idsUpTo(count)) << "participant " << kFirstId + c.pageSize + 1 << " slid into page 1";
        EXPECT_EQ(outcome.written, count) << "registrations stored, each counted once";
        // Two pages, then the pass that found one more, then the pass that found none.
        EXPECT_EQ(pageRequests(standIn), 6);
        EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
    }
}

// Every page asked for is the first: the second brings nothing new, and the run stops there
// with a word, keeping no stamp, instead of asking on and counting past the race's size.
TEST_P(NumberedPages, ARepeatedFullPageEndsTheRunWithAWord) {
    const NumberedCase& c = GetParam();
    Json::Value moving;
    moving["repeat"] = true;
    qvtest::ServiceStandIn standIn(script(pages(c.pageSize + 3, moving)));
    ASSERT_TRUE(standIn.started());
    auto signedIn = client(standIn);
    std::atomic<bool> cancelled{false};
    ParticipantDownload r = run();
    std::vector<int> shown;
    r.pageDone = [&](const std::string&, int written) {
        shown.push_back(written);
        if (shown.size() > 10) cancelled = true;  // asking on and on: stop it here
    };
    const DownloadOutcome outcome = download(*signedIn, r, cancelled);
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
    EXPECT_EQ(pageRequests(standIn), 2);
    EXPECT_EQ(outcome.written, c.pageSize);
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(*std::max_element(shown.begin(), shown.end()), c.pageSize + 3);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front(), "Page 2 from " + serviceName() +
                                   " held no registration that was not on its pages before, so the download stopped "
                                   "there.\nSome registrations may be missing: download again.");
    EXPECT_NE(outcome.failure.find("page 2"), std::string::npos) << outcome.failure;
}

// Changes made while page 2 is asked: participant 2, on page 1, in the first pass (the pass
// after reads it again; where the pages list the participants by their stamps, as ChronoTrack
// Live's may, participant 2 moves to the last page and the one after it slides into page 1,
// unread until that pass) or in the last; or in the last pass participant 2 and then the last
// participant, on page 2, which the run reads with its newer stamp; the last also with the
// service's clock off or unknown (its stamps ahead of or behind its Date; no Date header while
// its clock is 3 minutes behind this machine's, or one that cannot be read while it is 3 minutes
// ahead; a Date of
// 2100 while its stamps follow this machine's clock; its whole clock 10 minutes ahead of this
// machine's), or beside one registration stamped minutes or hours ahead of a right Date. The
// stamp kept is no later than the run's start on the service's clock as far as it can be known,
// whatever kind of stamp the service keeps, so the next incremental run brings participant 2's
// change. RaceEntry's text stamps are five hours behind UTC (or five and a half ahead), a zone
// they do not name. The timer is told of a registration stamped ahead where the stamps' zone
// is known (seconds and milliseconds of UTC), and of a Date he cannot go by, each once. A row
// runs on the services it can tell anything of.
TEST_P(NumberedPages, ChangesMadeWhilePage2IsAskedReachTheRace) {
    const NumberedCase& c = GetParam();
    const int count = c.pageSize + 3;
    // Which services a row can tell anything of: every one, those that read their participants'
    // stamps, those whose stamps are texts without a zone, those whose stand-in writes them in a
    // zone (RaceEntry's).
    enum class For { Every, StampReaders, TextStamps, ZonedTexts, ChangesMove };
    struct Case {
        const char* name;
        int afterPages;
        bool lastToo;
        int stampsAhead = 0;  // the service's stamps ahead of its Date (or of this machine's clock)
        bool noDate = false;
        long long dateOffset = 0;  // its Date header ahead of this machine's clock
        const char* ahead = nullptr;  // participant 3's stamp: "now+N", N seconds ahead of its Date
        int zone = -5 * 3600;         // RaceEntry's stamps' zone
        const char* dateText = nullptr;  // a Date header as sent
        const char* told = nullptr;      // the start of the notice, after the service's name
        For only = For::Every;
        bool byStamp = false;  // the pages list the participants by their stamps, not their ids
    };
    const long long to2100 = 4102444800LL - static_cast<long long>(std::time(nullptr));
    const Case cases[] = {
        {"participant 2 while the first pass asks page 2", 1, false},
        {"participant 2 while the first pass asks page 2, the pages by stamp: it moves to the last", 1, false, 0,
         false, 0, nullptr, -5 * 3600, nullptr, nullptr, For::ChangesMove, true},
        {"participant 2 while the last pass asks page 2", 3, false},
        {"participant 2, then the last, while the last pass asks page 2", 3, true},
        {"the same, the stamps 12 s ahead of the Date", 3, true, 12},
        {"the same, the stamps 30 s ahead of the Date", 3, true, 30},
        {"the same, the stamps 30 s behind the Date", 3, true, -30},
        {"the same, the Date 10 minutes ahead of the stamps", 3, true, 0, false, 600},
        {"the same, the service's whole clock 10 minutes ahead of this machine's", 3, true, 600, false, 600},
        {"the same, no Date header, the service's clock 3 minutes behind this machine's", 3, true, -180, true, 0,
         nullptr, -5 * 3600, nullptr, " sent no Date header"},
        {"the same, a Date header that cannot be read, the service's clock 3 minutes ahead of this machine's", 3,
         true, 180, false, 0, nullptr, -5 * 3600, "Tomorrow, noon",
         " sent a Date header that cannot be read (\"Tomorrow, noon\")"},
        {"the same, a Date of 2100, the stamps on this machine's clock", 3, true, 0, false, to2100, nullptr,
         -5 * 3600, nullptr, " sent a Date header "},
        {"the same, one registration 10 minutes ahead of the Date", 3, true, 0, false, 0, "now+600", -5 * 3600,
         nullptr, nullptr, For::StampReaders},
        {"the same, one registration 20 minutes ahead of the Date", 3, true, 0, false, 0, "now+1200", -5 * 3600,
         nullptr, nullptr, For::TextStamps},
        {"the same, one registration 2 hours ahead of the Date", 3, true, 0, false, 0, "now+7200", -5 * 3600, nullptr,
         nullptr, For::TextStamps},
        {"the same, the stamps in UTC+5:30, one registration 20 minutes ahead", 3, true, 0, false, 0, "now+1200",
         19800, nullptr, nullptr, For::ZonedTexts},
    };
    const ServiceStamp kind = stampKind();
    const bool zoneKnown = kind == ServiceStamp::UnixSeconds || kind == ServiceStamp::UnixMs;
    const auto applies = [&](For only) {
        switch (only) {
        case For::Every: return true;
        case For::StampReaders: return zoneKnown || kind == ServiceStamp::Text;
        case For::TextStamps: return kind == ServiceStamp::Text;
        case For::ZonedTexts: return c.service == OnlineService::RaceEntry;
        case For::ChangesMove: return ctLive();
        }
        return false;
    };
    for (const Case& k : cases) {
        if (!applies(k.only)) continue;
        SCOPED_TRACE(k.name);
        ui::HeadlessUi::instance().reset();
        const std::string changedName = "Changed" + std::to_string(&k - cases);
        Json::Value moving;
        moving["zone_offset_s"] = k.zone;
        moving["stamps_ahead_s"] = k.stampsAhead;
        if (k.byStamp) moving["order"] = "mtime";
        if (k.ahead) moving["changes"]["3"][c.changeMember] = k.ahead;
        moving["change"]["after_pages"] = k.afterPages;
        moving["change"]["changes"]["2"]["last_name"] = changedName;
        moving["change"]["changes"]["2"][c.changeMember] = "now";
        if (k.lastToo) {
            moving["change"]["changes"][std::to_string(count)]["last_name"] = "Later";
            moving["change"]["changes"][std::to_string(count)][c.changeMember] = "now";
        }
        Json::Value answer = pages(count, moving);
        if (k.noDate) answer["no_date"] = true;
        if (k.dateText) answer["date_text"] = k.dateText;
        if (k.dateOffset != 0) answer["clock_offset_s"] = Json::Int64(k.dateOffset);
        qvtest::ServiceStandIn standIn(script(answer));
        ASSERT_TRUE(standIn.started());
        auto signedIn = client(standIn);
        const std::atomic<bool> cancelled{false};
        const DownloadOutcome full = download(*signedIn, run(), cancelled);
        ASSERT_EQ(full.end, DownloadOutcome::End::Done) << full.failure;
        EXPECT_EQ(storedIds(), idsUpTo(count));
        EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
        if (k.lastToo) {
            EXPECT_EQ(lastNameOf(kFirstId + count), "Later") << "the later change was not read in the last pass";
        }

        const DownloadOutcome again = nextRun(*signedIn, full, cancelled);
        ASSERT_EQ(again.end, DownloadOutcome::End::Done) << again.failure;
        EXPECT_EQ(lastNameOf(kFirstId + 2), changedName)
            << "the change made while page 2 was asked never reached the race";
        // Each told once, though two downloads met it.
        std::vector<std::string> told;
        if (k.told) told.push_back(serviceName() + k.told);
        if (k.ahead && zoneKnown) told.push_back("Registration " + std::to_string(kFirstId + 3) + " at " + serviceName());
        std::vector<std::string> notices;
        for (const auto& notice : ui::HeadlessUi::instance().notices()) notices.push_back(notice.text);
        ASSERT_EQ(notices.size(), told.size()) << ::testing::PrintToString(notices);
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(notices[i].rfind(told[i], 0), 0u) << notices[i];
        }
    }
}

// One registration stamped 2100-01-01 (the text stamps of RaceEntry and GetMeRegistered): ahead of
// the service's clock in any zone, so the run does not start the next from it, and the timer is
// told once which registration holds it, though the next download reads it again; that download
// brings a change made since.
TEST_P(NumberedPages, AStampFromTheFutureIsNotTheNextRunsStart) {
    const NumberedCase& c = GetParam();
    if (onlineServiceInfo(c.service).stamp != ServiceStamp::Text) GTEST_SKIP() << c.name << " keeps no text stamp";
    const int count = c.pageSize + 3;
    // 2100-01-01 00:00:00: RaceEntry's stamps count minutes from 2026-10-01 08:00, the others'
    // seconds from the stand-in's base.
    const Json::Int64 in2100 = c.service == OnlineService::RaceEntry ? 38526720 : 2402444800LL;
    const std::string told = "Registration " + std::to_string(kFirstId + 3) + " at " + c.name + " is stamped 2100-01-01";
    auto noticesTelling = [&] {
        int n = 0;
        for (const auto& notice : ui::HeadlessUi::instance().notices()) n += notice.text.rfind(told, 0) == 0;
        return n;
    };
    Json::Value moving;
    moving["changes"]["3"][c.changeMember] = in2100;
    // A change made once the full run's two passes of two pages were read.
    moving["change"]["after_pages"] = 4;
    moving["change"]["changes"]["5"]["last_name"] = "Moved";
    moving["change"]["changes"]["5"][c.changeMember] = "now";
    qvtest::ServiceStandIn standIn(script(pages(count, moving)));
    ASSERT_TRUE(standIn.started());
    auto signedIn = client(standIn);
    const std::atomic<bool> cancelled{false};
    const DownloadOutcome full = download(*signedIn, run(), cancelled);
    ASSERT_EQ(full.end, DownloadOutcome::End::Done) << full.failure;
    ASSERT_EQ(pageRequests(standIn), 4);
    EXPECT_EQ(storedIds(), idsUpTo(count));
    EXPECT_LT(full.marker, "2027") << "the stamp kept";
    EXPECT_FALSE(full.marker.empty());
    EXPECT_EQ(noticesTelling(), 1) << "told, once however often the passes read it";
    EXPECT_EQ(ui::HeadlessUi::instance().notices().front().text.find("more registration"), std::string::npos);
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());

    const DownloadOutcome second = nextRun(*signedIn, full, cancelled);
    ASSERT_EQ(second.end, DownloadOutcome::End::Done) << second.failure;
    EXPECT_EQ(lastNameOf(kFirstId + 5), "Moved");
    EXPECT_EQ(noticesTelling(), 1) << "told again by the next download";
}

INSTANTIATE_TEST_SUITE_P(EachService, NumberedPages, ::testing::ValuesIn(numberedCases()),
                         [](const ::testing::TestParamInfo<NumberedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace numbered_pages_test
