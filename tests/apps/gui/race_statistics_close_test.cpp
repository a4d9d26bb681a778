// Closing a race in the wired program sends its statistics to the stand-in Pellmark service,
// but only with the statistics account in the key file, the setting not off and the race date
// near today; otherwise nothing leaves the machine.

#include "apps/qvserver/server_wiring.h"
#include "core/event_log.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "core/settings.h"
#include "online/clients/service_keys.h"
#include "platform/network_state.h"
#include "racedb/race_session_from_master.h"
#include "racedb/record_store.h"
#include "support/install_key_file.h"
#include "support/log_records.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Today's local date moved by days, as YYYY-MM-DD.
std::string localDayFromToday(int days) {
    std::time_t when = std::time(nullptr);
    std::tm local{};
    localtime_r(&when, &local);
    // Day numbers outside the month are left for mktime to carry over: 30 June moved by 3 becomes
    // day 33, which it turns into 3 July, and 2 May moved by -4 becomes day -2, which is 28 April.
    // Noon keeps a daylight-saving shift of an hour from pushing the result onto a neighbouring
    // date.
    local.tm_mday += days;
    local.tm_hour = 12;
    (void)std::mktime(&local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The two scripted answers follow the exchange a report needs: first a token, then the report
// itself. The token text comes back in the report's Authorization header, which is how a test sees
// that the first answer was used.
Json::Value statisticsAnswers() {
    Json::Value token;
    token["data"]["access_token"] = "stat-token-77";
    token["data"]["expires_in"] = 3600;
    Json::Value out(Json::arrayValue);
    out.append(qvtest::standInAnswer("POST", "/api/oauth/authorize", token));
    out.append(qvtest::standInAnswer("POST", "/api/v1/results-report", Json::objectValue));
    return out;
}

class RaceStatisticsAtClose : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        wireServerProgram();
        fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", race_, fs::copy_options::recursive);
        installRaceSession(&session_);
        frame_ = new MainFrame();
        frame_->Show();
        pump();
        savedRows_ = Settings.deviceRows;
    }
    void TearDown() override {
        // openAndClose normally closes the race itself, so this catches only a race still open
        // when a test ends.
        if (raceState().raceOpen) frame_->workspace()->CmRaceClose(false, true);
        frame_->Destroy();
        pump();
        installRaceSession(nullptr);
        Settings.deviceRows = savedRows_;
        Settings.raceName.clear();
        Settings.raceDate.clear();
        // These values live outside the fixture's members, so they are removed by name for the
        // next test. A test that never stored them makes the deletions fail, hence the ignored
        // results.
        if (openRegKey()) {
            for (const char* name : {"Pellmark base URL", "Online CA file", "Send race statistics", "Timing company"})
                (void)deleteRegValue(name);
            closeRegKey();
        }
    }
    // Opens the race with the rules given and closes it; the stand-in's requests.
    std::vector<Json::Value> openAndClose(const std::string& date, bool keys, int sendSetting) {
        qvtest::ServiceStandIn service(statisticsAnswers());
        EXPECT_TRUE(service.started());
        // The program's own keys (the log's) stay; the statistics account comes and goes.
        keyFile_.set(programKeys_ + (keys ? "statistics login=stats@example.org\n"
                                            "statistics password=Ab3-*cd5Ef7-gh9*Jk1\n"
                                            "Pellmark client id=pid\nPellmark client secret=psec\n"
                                          : ""));
        if (openRegKey()) {
            (void)writeRegString("Pellmark base URL", service.baseUrl("/api/"));
            (void)writeRegString("Online CA file", service.caFile());
            (void)writeRegString("Timing company", "Lakeside Timing");
            // A negative setting removes the value, which tests the default. That differs from
            // storing 0, which turns the sending off.
            if (sendSetting >= 0) (void)writeRegDword("Send race statistics", static_cast<uint32_t>(sendSetting));
            else (void)deleteRegValue("Send race statistics");
            closeRegKey();
        }
        qvtest::writeFile(race_ / "sample.INI", "[CONTROL]\r\nDATE FORMAT         YYYY-MM-DD\r\n"
                                                "RACE NAME           A&B Run\r\nRACE DATE           " +
                                                    date + "\r\n");
        frame_->workspace()->OpenRace((race_ / "sample.frm").string());
        EXPECT_TRUE(raceState().raceOpen);
        int live = 0;
        // Counted while the race is open, because the tests compare the number with the report
        // only after the close.
        EXPECT_EQ(recordStore().count(records_, live), RecordStatus::Ok);
        // Set after the opening and before the close that reports them. Rows 0 and 2 have a port
        // and the same device; row 1 names a device but has port 0, so it must not be reported.
        Settings.deviceRows[0].port = 4;
        Settings.deviceRows[0].device = 14;
        Settings.deviceRows[1].port = 0;
        Settings.deviceRows[1].device = 12;
        Settings.deviceRows[2].port = 5;
        Settings.deviceRows[2].device = 14;
        Settings.deviceRows[3].port = 0;
        frame_->workspace()->CmRaceClose(false, true);
        return service.requests();
    }
    // Members are built in this order, and both the current directory and the race path need the
    // temporary directory to exist first.
    qvtest::TempDir dir_;
    qvtest::ScopedCurrentDir cwd_{dir_.path()};
    // The test program's key file, put back after each test (later tests read logs with it).
    qvtest::KeptInstallKeyFile keyFile_;
    // Read while the fixture is being built, before openAndClose replaces the file. The added line
    // end keeps the first statistics line from running into the last key.
    std::string programKeys_ = [] {
        std::string text = qvtest::readFile(serviceKeyFilePath());
        if (!text.empty() && text.back() != '\n') text += '\n';
        return text;
    }();
    fs::path race_ = dir_ / "race";
    MasterRaceSession session_;
    MainFrame* frame_ = nullptr;
    decltype(Settings.deviceRows) savedRows_{};
    int records_ = 0;
};

TEST_F(RaceStatisticsAtClose, ARaceOfTodayIsReportedOnce) {
    if (!platform::networkAlive()) GTEST_SKIP() << "this machine has no network connection";
    const std::string today = localDayFromToday(0);
    const std::vector<Json::Value> requests = openAndClose(today, true, -1);
    // The token request is at index 0 and the report at index 1.
    ASSERT_EQ(requests.size(), 2u);
    const Json::Value& report = requests[1];
    EXPECT_EQ(report["path"].asString(), "/api/v1/results-report");
    EXPECT_EQ(qvtest::requestHeader(report, "Authorization"), "Bearer stat-token-77");
    const Json::Value& doc = report["json"];
    // The ampersand arrives percent-encoded inside the JSON text while the space stays as it is.
    EXPECT_EQ(doc["eventName"].asString(), "A%26B Run");
    EXPECT_EQ(doc["eventDate"].asString(), today);
    EXPECT_EQ(doc["timingCompany"].asString(), "Lakeside Timing");
    EXPECT_EQ(doc["timingSoftwareName"].asString(), "Quoravel");
    EXPECT_EQ(doc["participantCount"].asInt(), records_);
    EXPECT_EQ(doc["numberOfRaces"].asInt(), 2);
    // Strict bounds on both sides: neither an empty count nor the plain number of records passes
    // as the finishers.
    EXPECT_GT(doc["finisherCount"].asInt(), 0);
    EXPECT_LT(doc["finisherCount"].asInt(), records_);
    EXPECT_TRUE(doc["registrationSystem"].isNull());
    ASSERT_EQ(doc["chipSystems"].size(), 2u) << "two rows of one device in use, one row off";
    // The list has an entry for each row in use, not for each distinct device, so device 14
    // appears twice with one label.
    EXPECT_EQ(doc["chipSystems"][0]["label"], doc["chipSystems"][1]["label"]);
    EXPECT_FALSE(doc["sessionId"].asString().empty());
    // Compact, members in name order.
    const std::string body = report["body"].asString();
    // Checked on the raw body, since the parsed document no longer shows spacing or member order.
    EXPECT_TRUE(body.starts_with("{\"chipSystems\":[")) << body;
    EXPECT_EQ(body.find('\n'), std::string::npos);
    EXPECT_LT(body.find("\"eventDate\""), body.find("\"eventName\""));
}

TEST_F(RaceStatisticsAtClose, NothingLeavesWithoutTheAccountTheSettingOrANearDate) {
    if (!platform::networkAlive()) GTEST_SKIP() << "this machine has no network connection";
    struct Case {
        const char* name;
        std::string date;
        bool keys;
        int setting;  // -1: not stored
        size_t requests;
    };
    // The dates sit on both sides of each limit: 3 days back and 7 ahead still send, 4 back and 8
    // ahead do not. Two requests mean token and report; zero means that not even a token was asked
    // for. The date 2025-02-30 is well formed but not in the calendar.
    const Case cases[] = {
        {"no statistics account", localDayFromToday(0), false, -1, 0},
        {"turned off", localDayFromToday(0), true, 0, 0},
        {"turned on", localDayFromToday(0), true, 1, 2},
        {"three days ago", localDayFromToday(-3), true, -1, 2},
        {"four days ago", localDayFromToday(-4), true, -1, 0},
        {"a week ahead", localDayFromToday(7), true, -1, 2},
        {"eight days ahead", localDayFromToday(8), true, -1, 0},
        {"no real day", "2025-02-30", true, -1, 0},
        {"no date", "", true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openAndClose(c.date, c.keys, c.setting).size(), c.requests);
    }
}

// Run by CTest in a network namespace of its own that has only the loopback interface (up,
// so the stand-in is reachable): the race close sends nothing and logs why, once.
TEST_F(RaceStatisticsAtClose, WithoutANetworkNothingIsSentAndOneLineIsLogged) {
    // An environment variable opts in, so an ordinary run skips this test.
    if (!std::getenv("QV_TEST_NO_NETWORK")) GTEST_SKIP() << "runs only in a namespace without a network";
    // The log's key outlives the key file that openAndClose replaces.
    if (openRegKey()) {
        (void)writeRegString(kLogCipherKeyValue, installKey(kLogCipherKeyValue));
        closeRegKey();
    }
    Log::CreateInstance();
    const std::vector<Json::Value> requests = openAndClose(localDayFromToday(0), true, -1);
    // The log is closed before its file is read below.
    Log::DestroyInstance();
    EXPECT_TRUE(requests.empty());
    // The log folder is relative to the current directory, which the fixture has moved into its
    // temporary directory.
    const std::string log = (dir_ / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log")).string();
    ASSERT_TRUE(fs::exists(log));
    int lines = 0;
    // The records are encrypted on disk, so the message can be found only after decryption.
    for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(log))))
        if (line.find("No network connection: the race statistics are not sent") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
}

}  // namespace
