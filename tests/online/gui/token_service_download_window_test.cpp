// Online > <service> > Download from the main window for ActiveWorks, Eventbrite, ESEO and
// Pellmark: the download dialog answered with a real key, the service's pages from the
// stand-in HTTPS service on the worker, the total on the wait dialog and the entrants read
// back from the data file by the test's own reader. The mapping files are kept, so no name
// is asked.

#include "support/gui/main_window_helpers.h"

#include "../download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "core/online_session.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "support/scoped_install.h"
#include "ui/base/command_ids.h"
#include "ui/workspace.h"
#include "download_window_helpers.h"
#include "online_window_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace token_service_download_window {

constexpr const char* kTokenOfPages = "tsw-tok-7";

// One row of the table. The members point at string literals, so copies of a row stay valid for
// the whole run. The name does more than label the test: the "<name> login" and "<name> password"
// settings are built from it, and signInAnswers compares it.
struct TokenServiceCase {
    const char* name;
    int system;    // the Online > system command that shows the service's items
    int download;  // its Download command
    const char* baseUrlSetting;
    const char* prefix;
    const char* raceFile;
    const char* race;
    const char* mappingFile;
    const char* mapping;
    const char* standInName;
    const char* method;
    const char* pagePath;
    const char* eventName;  // written into each entrant ("" for none)
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TokenServiceCase& c, std::ostream* os) { *os << c.name; }

// The parts of a row depend on each other. The event id 77 in the Eventbrite and Pellmark race
// files comes back in their page paths, and the expected event name is one the race file lists:
// "5K Ticket" for ticket class t1, "Half" for sub-event 411. In the mappings the service's field
// stands on the left and the race's on the right; an empty right side names no race field.
std::vector<TokenServiceCase> tokenServiceCases() {
    return {
        {"ActiveWorks", CM_ONLINE_SYSTEM_ACTIVE_WORKS, CM_ACTIVE_WORKS_DOWNLOAD, "ActiveWorks base URL", "/rest/",
         "ActiveWorksRace.txt",
         R"({"rootEventNumber":"R-77","rootEventId":77,"eventName":"Lake Run","eventDate":[2026,10,31]})",
         "ActiveWorks_fields_mapping.ini",
         "registrationId=registration_id\r\nfirstName=first_name\r\nlastName=last_name\r\n"
         "registrationLastModifiedDate=\r\n",
         "activeworks", "POST", "/rest/endurance-reporting-service-get-eventParticipants/", ""},
        {"Eventbrite", CM_ONLINE_SYSTEM_EVENTBRITE, CM_EVENTBRITE_DOWNLOAD, "Eventbrite base URL", "/v3/",
         "EventbriteEvent.txt",
         R"({"id":"77","name":{"text":"Lake Run"},"start":{"local":"2026-10-31T08:00:00"},)"
         R"("ticket_classes":[{"id":"t1","name":"5K Ticket"}]})",
         "Eventbrite_fields_mapping.ini",
         "id=registration_id\r\nfirst_name=first_name\r\nSurname=last_name\r\nassigned_number=Bib\r\n"
         "ticket_type=event_name\r\n",
         "eventbrite", "GET", "/v3/events/77/attendees/", "5K Ticket"},
        {"ESEO", CM_ONLINE_SYSTEM_ESEO, CM_ESEO_DOWNLOAD, "ESEO base URL", "/api/v1", "ESEORace.txt",
         R"({"race_id":77,"name":"Lake Run","date":"2026-10-31"})", "ESEO_fields_mapping.ini",
         "id=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\nupdated_at=\r\n", "eseo", "GET",
         "/api/v1/races/race/", ""},
        {"Pellmark", CM_ONLINE_SYSTEM_PELLMARK, CM_PELLMARK_DOWNLOAD_ALL, "Pellmark base URL", "/api/",
         "PellmarkRace.txt",
         R"({"eventId":77,"name":"Lake Run","startDate":"2026-10-31T08:00:00",)"
         R"("subEvents":{"data":[{"name":"Half","subEventId":411}]}})",
         "Pellmark_fields_mapping.ini",
         "participantId=registration_id\r\nfirstName=first_name\r\nlastName=last_name\r\nmodifiedAt=\r\n"
         "event_name=event_name\r\n",
         "pellmark", "GET", "/api/v1/events/77/participants", "Half"},
    };
}

// The sign-in and what the service asks before its pages (none for the token services).
std::vector<Json::Value> signInAnswers(const std::string& service) {
    Json::Value body;
    // ESEO gets its key and secret from one login answer.
    if (service == "ESEO") {
        body["message"] = "Login successful";
        body["data"]["tmp_key"] = kTokenOfPages;
        body["data"]["tmp_secret"] = "tsw-sec";
        return {qvtest::standInAnswer("POST", "/api/v1/login", body)};
    }
    if (service == "Pellmark") {
        body["data"]["access_token"] = kTokenOfPages;
        body["data"]["expires_in"] = 3600;
        // An explicit empty array, since a default Json::Value would be sent as null. It gives
        // Pellmark's two team requests a well-formed list without entries.
        Json::Value none;
        none["data"] = Json::Value(Json::arrayValue);
        return {qvtest::standInAnswer("POST", "/api/oauth/authorize", body),
                qvtest::standInAnswer("GET", "/api/v1/events/77/teams", none),
                qvtest::standInAnswer("GET", "/api/v1/events/77/teams/types", none)};
    }
    // ActiveWorks and Eventbrite take their token from what SetUp stored, so their script holds
    // the pages alone.
    return {};
}

class TokenServiceDownloadWithRealKeys : public qvtest::MainWindowTest,
                                         public ::testing::WithParamInterface<TokenServiceCase> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Clients and profile outlive a single test, so each case starts by dropping what an
        // earlier one may have left.
        closeRaceOnlineClients();
        clearRaceProfile();
        const TokenServiceCase& c = GetParam();
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::writeFile(raceDir() / c.raceFile, c.race);
        qvtest::writeFile(raceDir() / c.mappingFile, c.mapping);
        // The keys and tokens of all services are written for every case, whichever service is
        // under test; TearDown removes them again.
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
        eventbriteToken = kTokenOfPages;
        eventbriteOrganizationId = "4411";
        qvtest::writeSetting("ActiveWorks token", kTokenOfPages);
        workspace_->OpenRace(form());
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // settings are cleaned up either way.
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        clearRaceProfile();
        eventbriteToken.clear();
        eventbriteOrganizationId.clear();
        qvtest::clearServiceKeys();
        const TokenServiceCase& c = GetParam();
        // These names must match the ones the test body writes, or a login would stay behind for
        // later tests.
        const std::string login = std::string(c.name) + " login", password = std::string(c.name) + " password";
        if (openRegKey()) {
            for (const std::string& name :
                 {std::string(c.baseUrlSetting), std::string("Online CA file"), std::string("ActiveWorks token"), login,
                  password})
                deleteRegValue(name.c_str());
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
};

TEST_P(TokenServiceDownloadWithRealKeys, DownloadCommandWritesTheEntrants) {
    const TokenServiceCase& c = GetParam();
    // Sign-in answers come first and the pages last, in the order the client asks for them.
    Json::Value script(Json::arrayValue);
    for (const Json::Value& a : signInAnswers(c.name)) script.append(a);
    Json::Value pages = qvtest::standInAnswer(c.method, c.pagePath, Json::Value());
    pages["service_pages"]["service"] = c.standInName;
    // Ids count from first_id + 1, so 3 entrants after 500 arrive as 501, 502 and 503.
    pages["service_pages"]["count"] = 3;
    pages["service_pages"]["first_id"] = 500;
    pages["service_pages"]["token"] = kTokenOfPages;
    script.append(pages);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    qvtest::writeSetting(c.baseUrlSetting, standIn.baseUrl(c.prefix));
    qvtest::writeSetting("Online CA file", standIn.caFile());
    qvtest::writeSetting((std::string(c.name) + " login").c_str(), "timer@example.org");
    qvtest::writeSetting((std::string(c.name) + " password").c_str(), "tsw-p4ss");

    qvtest::DialogFieldChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    // Shows this service's items first; its Download command is checked as enabled after that.
    command(c.system);
    pump();
    ASSERT_TRUE(enabled(c.download));
    // The key sender and the line recorder must exist before the command, which opens the dialogs
    // they act on.
    qvtest::DownloadKeys keys("Escape");
    qvtest::WaitLinesSeen lines;
    command(c.download);
    // Matches only the beginning of the line, so a wrong total ends the wait and fails the next
    // check with its text instead of running into the time limit.
    ASSERT_TRUE(waitFor([&] { return lines.bottom.rfind("Done. Total downloaded", 0) == 0; }, 30000))
        << "no end of the download; dialog " << keys.choseDownload << ", last line '" << lines.bottom << "'"
        << (headless().boxes().empty() ? std::string() : ", box: " + headless().boxes().back().text);
    EXPECT_EQ(lines.bottom, "Done. Total downloaded: 3");
    // The streamed front() is evaluated only when the check fails, so it is never called on an
    // empty list.
    EXPECT_TRUE(chooser.asked.empty()) << chooser.asked.front();
    // The condition is never true: this just gives the window 300 ms more before the data file is
    // read.
    waitFor([] { return false; }, 300);

    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    // Record 0, the old entrant 123 and three new ones make 5. None of the ids 501 to 503 matches
    // 123, so the old record keeps its name.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[1].registrationId, "123");
    EXPECT_EQ(stored[1].firstName, "Old");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // Downloaded entrants start at index 2: i = 1 reads stored[2], which must hold id 501 and
        // First1.
        const auto& e = stored[static_cast<size_t>(i + 1)];
        EXPECT_EQ(e.registrationId, std::to_string(500 + i));
        EXPECT_EQ(e.firstName, "First" + std::to_string(i));
        EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
        EXPECT_EQ(e.eventName, c.eventName);
    }
    for (const Json::Value& r : standIn.requests())
        EXPECT_EQ(r["path"].asString().find(kTokenOfPages), std::string::npos) << "token in an address";
}

INSTANTIATE_TEST_SUITE_P(Services, TokenServiceDownloadWithRealKeys, ::testing::ValuesIn(tokenServiceCases()),
                         [](const ::testing::TestParamInfo<TokenServiceCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique.
                             return std::string(info.param.name);
                         });

}  // namespace token_service_download_window
