// The race's online profile ("race.ini") in the wired program: read when the race opens (its
// online system, one registration id and one stamp per record), written when it closes and
// then emptied, so the next race starts without the last one's ids.

#include "apps/qvserver/server_wiring.h"
#include "core/json_files.h"
#include "core/race_state.h"
#include "online/online_profile.h"
#include "racedb/race_session_from_master.h"
#include "racedb/record_store.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class OnlineProfileOfRace : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        wireServerProgram();
        fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", race_, fs::copy_options::recursive);
        installRaceSession(&session_);
        frame_ = new MainFrame();
        frame_->Show();
        pump();
    }
    void TearDown() override {
        if (raceState().raceOpen) frame_->workspace()->CmRaceClose(false, true);
        frame_->Destroy();
        pump();
        installRaceSession(nullptr);
        raceState().onlineSystem = 0;
    }
    int openRace() {
        frame_->workspace()->OpenRace((race_ / "sample.frm").string());
        EXPECT_TRUE(raceState().raceOpen);
        int records = 0, live = 0;
        EXPECT_EQ(recordStore().count(records, live), RecordStatus::Ok);
        return records;
    }
    Json::Value ids(int count, const char* first) {
        Json::Value out(Json::arrayValue);
        for (int i = 0; i < count; ++i) out.append(i == 0 ? first : "");
        return out;
    }
    qvtest::TempDir dir_;
    qvtest::ScopedCurrentDir cwd_{dir_.path()};
    fs::path race_ = dir_ / "race";
    MasterRaceSession session_;
    MainFrame* frame_ = nullptr;
};

TEST_F(OnlineProfileOfRace, IdsAndStampsFollowTheRecordCountAndSurviveTheRace) {
    // The sample's record count, for the profiles below.
    const int records = openRace();
    ASSERT_GT(records, 2);
    frame_->workspace()->CmRaceClose(false, true);
    const std::string profile = (race_ / "race.ini").string();

    struct Case {
        const char* name;
        int ids;        // ids in the profile (-1: no "registration_id")
        int regId;      // "qv_races_reg_id"
        int stamps;     // stamps in the profile
        int idsAtOpen;  // ids held once the race is open
        int regIdAtOpen;
        const char* firstId;  // the first id held
    };
    const Case cases[] = {
        {"fewer ids than records are filled up", records - 2, 7, records, records, 7, "R-1"},
        {"more ids than records are all dropped", records + 1, 3, records, 0, 3, ""},
        {"no ids: one empty id per record", -1, -4, records - 1, records, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value written(Json::objectValue);
        written["which_online_system_name"] = "RunSignUp";
        if (c.ids >= 0) written["registration_id"] = ids(c.ids, "R-1");
        written["qv_races_reg_id"] = c.regId;
        Json::Value stamps(Json::arrayValue);
        for (int i = 0; i < c.stamps; ++i) stamps.append(i == 1 ? "2026-05-01T10:00:00" : "");
        written["modified"] = stamps;
        ASSERT_TRUE(writeJson(profile, written));

        openRace();
        EXPECT_EQ(raceState().onlineSystem, 17);
        EXPECT_EQ(registrationIds().size(), c.idsAtOpen);
        EXPECT_EQ(registrationIds().get(0), c.firstId);
        EXPECT_EQ(racesRegId(), c.regIdAtOpen);
        // Stamps of another count start over empty.
        EXPECT_EQ(modificationStamps().size(), records);
        EXPECT_EQ(modificationStamps().get(1), c.stamps == records ? "2026-05-01T10:00:00" : "");
        registrationIds().put(2, "R-3");

        frame_->workspace()->CmRaceClose(false, true);
        EXPECT_EQ(registrationIds().size(), 0) << "the closed race's ids are kept";
        const Json::Value saved = readJson(profile);
        EXPECT_EQ(saved["which_online_system_name"].asString(), "RunSignUp");
        EXPECT_EQ(saved["registration_id"].size(), static_cast<Json::ArrayIndex>(std::max(c.idsAtOpen, 3)));
        EXPECT_EQ(saved["registration_id"][2].asString(), "R-3");
        EXPECT_EQ(saved["qv_races_reg_id"].asInt(), c.regIdAtOpen);
        EXPECT_EQ(saved["modified"].size(), static_cast<Json::ArrayIndex>(records));
    }
}

}  // namespace
