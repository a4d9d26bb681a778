// The per-service state files of a race: what each service writes and what it reads back,
// the events' choices, and the listing condition of the last upload.

#include "core/race_paths.h"
#include "online/downloads/service_init_data.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string initFileText(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ServiceInitDataFiles : public ::testing::Test {
protected:
    void SetUp() override { raceFolder = race_.path().string() + "/"; }
    void TearDown() override { raceFolder.clear(); }
    qvtest::TempDir race_;
};

TEST_F(ServiceInitDataFiles, EachServiceReadsBackWhatItsTableSays) {
    struct Case {
        const char* name;
        int code;
        const char* file;
        std::string lastDownload;  // read back (the reader's own value was "old")
        std::string lastUpload;
        int regStart;
        std::vector<bool> selected;  // of the two events, read back
    };
    const Case cases[] = {
        {"RTRT keeps both stamps", 8, "RTRT.ini", "d-1", "u-1", 0, {false, false}},
        {"ESEO reads back its download position only", 21, "ESEO.ini", "old", "", 42, {false, false}},
        {"TheDriven writes lasta and reads its position", 12, "TheDriven.ini", "old", "", 0, {false, false}},
        {"RunSignUp keeps all four", 9, "RunSignUp.ini", "old", "u-1", 42, {true, false}},
        {"Pellmark keeps lasta and the choices", 15, "Pellmark.ini", "d-1", "", 0, {true, false}},
        {"ZapEvent keeps its position", 14, "ZapEvent.ini", "old", "", 42, {false, false}},
        {"imATHLETE keeps when its last whole run began", 16, "imATHLETE.ini", "d-1", "", 0, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceInitData written{"d-1", c.code == 8 || c.code == 9 || c.code == 21 ? "u-1" : "", 42, 7, 0, 0};
        std::vector<InitDataEvent> events{{"5K", 3, 4, true}, {"10K", 5, 6, false}};
        ASSERT_TRUE(saveInitData(c.code, written, events));
        EXPECT_TRUE(fs::exists(race_.path() / c.file));

        ServiceInitData read{"old", "", 0, 0, 0, 0};
        std::vector<InitDataEvent> back{{"5K"}, {"10K"}};
        readInitData(c.code, read, back);
        EXPECT_EQ(read.lastDownload, c.lastDownload);
        EXPECT_EQ(read.lastUpload, c.lastUpload);
        EXPECT_EQ(read.regStart, c.regStart);
        EXPECT_EQ(read.previousRegStart, read.regStart);
        EXPECT_EQ(back[0].selected, c.selected[0]);
        EXPECT_EQ(back[1].selected, c.selected[1]);
        if (c.code == 9) {
            EXPECT_EQ(back[1].regStart, 5);
            EXPECT_EQ(back[1].regUnixTime, 6);
        }
        fs::remove(race_.path() / "upload_last_modified.txt");
    }
}

TEST_F(ServiceInitDataFiles, TheUploadConditionAndTheDefaultsOfAnEmptyEventList) {
    ServiceInitData data;
    data.regStart = -5;
    ASSERT_TRUE(saveInitData(18, data, {}));
    EXPECT_FALSE(fs::exists(race_.path() / "upload_last_modified.txt")) << "written without an upload";
    ServiceInitData back;
    std::vector<InitDataEvent> events{{"5K"}, {"10K"}};
    readInitData(18, back, events);
    EXPECT_EQ(back.regStart, 0) << "a negative position is kept as 0";
    // A saved empty event list chooses every event.
    EXPECT_TRUE(events[0].selected && events[1].selected);

    data.lastUpload = "2026-05-01T10:00:00";
    ASSERT_TRUE(saveInitData(18, data, {}));
    EXPECT_EQ(initFileText(race_.path() / "upload_last_modified.txt"), "GT                  2026-05-01T10:00:00\n");

    // A missing file keeps the defaults.
    ServiceInitData none;
    none.lastDownload = "kept?";
    readInitData(16, none, events);
    EXPECT_EQ(none.lastDownload, "");
}

}  // namespace
