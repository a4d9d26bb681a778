// Downloaded rows stored into the race's records, as the downloads store them, from a
// stand-in service on this machine. The first byte chooses the download (its low seven bits,
// modulo the table below; its high bit an incremental run); the rest is cut at 0x1E bytes into
// pieces.
//   0: ChronoTrack Live's entries: each piece one CSV page, page after page
//   1: Xact's entrants: the first piece is the race's selected event ("XactEvent.ini", its
//      subevents with their mapping ids, waves and categories), then the reply to
//      entrant.prepare_retrieve, then one reply per chunk
//   2 on: the registration download of the service named in kServices: the first piece is the
//      chosen race's file (RunSignUp's memberships, Eventbrite's ticket classes), the others
//      its replies in order ("HTTP nnn\n" before a body gives its status): Pellmark's sign-in
//      and team pages, the removed registrations of an incremental RunSignUp run, a sign-in
//      again after an expired session, then the pages (three participants make a full page
//      where the run chooses the size). RaceIt's replies are its XML pages.
//   17: Pellmark's team download (team types, teams and participants, the partial-download
//      question answered by the high bit), 18 and 19: ChronoTrack Live's teams and groups, each
//      piece a page as for 0.
// Every column the mapping does not know is given a field: an id column (any case) the bib (a search
// field), another column the field its name's letters pick.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "core/install_keys.h"
#include "core/registry.h"
#include "online/clients/ctlive_client.h"
#include "online/downloads/ctlive_download.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "core/online_session.h"
#include "online/clients/raceit_client.h"
#include "online/clients/race_lists.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/pellmark_teams.h"
#include "online/downloads/raceit_download.h"
#include "online/frontend/pellmark_downloader.h"
#include "online/frontend/pellmark_team_fetch.h"
#include "racedb/field_def.h"
#include "platform/settings_store.h"
#include "racedb/record_engine.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

ImportFieldChoice fieldFor(FieldDef* form, const std::string& name) {
    std::vector<FieldDef*> fields;
    for (FieldDef* f = form; f; f = f->next)
        if (isDataField(f)) fields.push_back(f);
    if (fields.empty()) return {ImportFieldChoice::Kind::IgnoreAll, nullptr};
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("id") != std::string::npos) return {ImportFieldChoice::Kind::Field, fields.front()};
    size_t sum = 0;
    for (unsigned char c : name) sum += c;
    if (sum % 7 == 6) return {ImportFieldChoice::Kind::Ignore, nullptr};
    return {ImportFieldChoice::Kind::Field, fields[sum % fields.size()]};
}

void writeConfigFile(const std::string& name, const std::string& url) {
    const std::filesystem::path path = registryStore().path().parent_path() / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n  <url>" << url << "</url>\r\n</Config>\r\n";
}

using S = OnlineService;

// The downloads after ChronoTrack Live's and Xact's, by the first byte.
constexpr OnlineService kServices[] = {
    S::RunSignUp, S::QuoravelResults, S::MyLaps, S::ZapEvent,  S::RaceEntry,       S::Rtrt, S::SignMeUp,
    S::TheDriven, S::ImAthlete,       S::ActiveWorks, S::Eventbrite, S::GetMeRegistered, S::Eseo, S::Pellmark,
    S::RaceIt,
};
constexpr size_t kPellmarkTeams = 2 + std::size(kServices);
constexpr size_t kDownloads = kPellmarkTeams + 3;

// The stored logins the downloads sign in with again, and the keys Pellmark's sign-in sends.
void keepLogins() {
    if (openRegKey()) {
        for (const OnlineService service : kServices) {
            const std::string name = onlineServiceInfo(service).credentialName;
            writeRegString((name + " login").c_str(), "fuzz@example.com");
            writeRegString((name + " password").c_str(), "fuzz-password");
        }
        closeRegKey();
    }
}

void serviceDownload(OnlineService service, bool incremental, FieldDef* form, const std::vector<std::string>& pieces,
                     const FieldQuestion& ask, const std::atomic<bool>& cancelled) {
    std::vector<qvfuzz::HttpPiece> replies;
    for (size_t i = 1; i < pieces.size(); ++i) replies.push_back(qvfuzz::httpPieceOf(pieces[i]));
    qvfuzz::HttpStandIn::instance().serve(std::move(replies));
    ServiceSettings settings;
    settings.baseUrl = qvfuzz::HttpStandIn::instance().base() + "/";
    settings.timeoutSeconds = 5;
    settings.retryAfterLimitSeconds = 0;
    if (service == S::RaceIt) {
        writeConfigFile(kRaceItConfigFile, settings.baseUrl + "raceit");
        RaceItClient client(settings, "fuzz@example.com", "fuzz-password");
        RaceItDownload run;
        run.eventId = "77";
        run.pageSize = 3;
        run.start = incremental ? 500 : 0;
        (void)downloadRaceItRegistrations(client, run, form, ask, cancelled);
        return;
    }
    ServiceClient client(service, settings);
    pellmarkTeamTables() = {};  // no input's teams stay for the next
    rtrtSessionAppId = "fuzz-app";
    rtrtSessionToken = "fuzz-token";
    ParticipantDownload run;
    run.service = service;
    run.raceId = "77";
    run.raceName = "Lake Run";
    run.events = {{"5K", "5"}, {"10K", "6"}};
    // The services that download the whole race at once name no event.
    if (service == S::RunSignUp || service == S::QuoravelResults || service == S::MyLaps ||
        service == S::ZapEvent || service == S::TheDriven || service == S::Pellmark)
        run.eventIds = {"5"};
    run.rootEventNumber = "R-77";
    run.pageSize = 3;
    run.pagePause = std::chrono::milliseconds(0);
    if (incremental) {
        run.incremental = true;
        run.removedPass = true;
        run.stamp = 1700000000;
        run.afterId = 100;
        run.marker = "2023-11-14T22:13:20";
        run.stampMs = 1700000000000;
    }
    (void)downloadParticipants(client, run, form, ask, cancelled);
}

void pellmarkTeamDownload(bool confirm, FieldDef* form, const std::vector<std::string>& pieces, const FieldQuestion& ask,
                          const std::atomic<bool>& cancelled) {
    std::vector<qvfuzz::HttpPiece> replies;
    for (const std::string& piece : pieces) replies.push_back(qvfuzz::httpPieceOf(piece));
    qvfuzz::HttpStandIn::instance().serve(std::move(replies));
    ServiceSettings settings;
    settings.baseUrl = qvfuzz::HttpStandIn::instance().base() + "/";
    settings.timeoutSeconds = 5;
    settings.retryAfterLimitSeconds = 0;
    PellmarkRunHooks hooks;
    hooks.confirm = [confirm](const std::string&) { return confirm; };
    hooks.ask = ask;
    hooks.form = form;
    hooks.cancelled = &cancelled;
    TeamFetchManager fetch("77", "Lake Run", "8", "fuzz-token",
                           std::make_unique<PellmarkDownloader>(std::make_shared<ServiceClient>(S::Pellmark, settings),
                                                                std::move(hooks)));
    (void)fetch.RunMain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    static const bool keys = [] {
        const std::filesystem::path path = installKeyFilePath();
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "ChronoTrack Live client id = 0a1b2c3d\nPellmark client id = fuzz-id\nPellmark client secret = fuzz\n";
        keepLogins();
        return true;
    }();
    (void)keys;
    FieldDef* form = race.db().form;
    std::vector<std::string> pieces = qvfuzz::piecesOf(qvfuzz::textOf(data + 1, size - 1));
    const FieldQuestion ask = [form](const std::string& name) { return fieldFor(form, name); };
    const std::atomic<bool> cancelled{false};
    const size_t download = (data[0] & 0x7f) % kDownloads;
    if (download == kPellmarkTeams) {
        pellmarkTeamDownload((data[0] & 0x80) != 0, form, pieces, ask, cancelled);
        return 0;
    }
    if (download >= 2 && download < kPellmarkTeams) {
        const OnlineService service = kServices[download - 2];
        if (const std::string file = singleRaceFileName(service); !file.empty()) race.write(file, pieces.front());
        serviceDownload(service, (data[0] & 0x80) != 0, form, pieces, ask, cancelled);
        return 0;
    }
    std::vector<qvfuzz::HttpPiece> replies;
    if (download != 1) {
        for (const std::string& piece : pieces) replies.push_back({200, piece});
        qvfuzz::HttpStandIn::instance().serve(std::move(replies));
        ServiceSettings settings;
        settings.baseUrl = qvfuzz::HttpStandIn::instance().base() + "/";
        settings.timeoutSeconds = 5;
        CTLiveClient client(settings, "fuzz", "fuzz-password");
        client.eventId = "77";
        CTLiveDownload run;
        run.what = download == 0 ? CTLiveResource::EventEntries
                                 : download == kPellmarkTeams + 1 ? CTLiveResource::Teams : CTLiveResource::Groups;
        run.incremental = (data[0] & 0x80) != 0;
        run.stamp = run.incremental ? 1700000000 : 0;
        run.pageSize = 3;
        (void)downloadCTLive(client, run, form, ask, cancelled);
        return 0;
    }
    race.write(kXactEventFile, pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i) replies.push_back(qvfuzz::httpPieceOf(pieces[i]));
    qvfuzz::HttpStandIn::instance().serve(std::move(replies));
    writeConfigFile(kXactConfigFile, qvfuzz::HttpStandIn::instance().base() + "/json-rpc/");
    ServiceSettings settings;
    settings.timeoutSeconds = 5;
    XactClient client(settings);
    client.loadEvent();
    XactDownload run;
    run.rowsPerChunk = 3;
    (void)downloadXactEntrants(client, run, form, ask, cancelled);
    return 0;
}
