// The main loop's work on the open race as QVServer wires it: auto save and the automatic
// loading of chip files; a listing's output shown in the editor the settings name; every
// back end a listing can hand its output or a window to, installed.

#include "apps/part_check.h"
#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/sync_switches.h"
#include "core/app_globals.h"
#include "core/program_parts.h"
#include "core/race_state.h"
#include "core/line_list.h"
#include "core/main_loop.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "listing/listing_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "racedb/results_store.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "ui/listing/listing_output.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

void run(MainLoop& loop, int count) {
    for (int i = 0; i < count; ++i) {
        long t = loop.tickCount();
        loop.tick({10, static_cast<int>(t / 5 / 60 % 60), static_cast<int>(t / 5 % 60)});
        loop.finishJobs();
    }
}

// The sample race open in a folder of its own, with QVServer's hooks in the loop.
class SampleRace : public qvtest::SampleRaceTest {
protected:
    void SetUp() override {
        wireServerEngine();
        SampleRaceTest::SetUp();
    }
    void TearDown() override {
        SampleRaceTest::TearDown();
        Settings.autoSaveResults = false;
        Settings.championChipAutoLoad = false;
        Settings.saveEntriesDir.clear();
    }

    MainLoop& loop() {
        // A fresh loop; the program's parts are installed.
        return loop_;
    }

    MainLoop loop_;
};

TEST_F(SampleRace, AutoSaveWritesTheResultsAndCopiesTheDataFileOnItsPeriod) {
    Settings.autoSaveResults = true;
    Settings.autoSaveCounts = 5;
    Settings.saveEntriesDir = (race_ / "backup").string();
    fs::create_directory(race_ / "backup");
    MainLoop& loop = this->loop();
    run(loop, 1);  // tick 0 saves
    EXPECT_EQ(qvtest::readFile(race_ / "backup" / "sample.dta"), qvtest::readFile(race_ / "sample.DTA"));

    const std::string before = qvtest::readFile(race_ / "5K.FN2");
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_NE(fiveK, nullptr);
    ASSERT_EQ(fiveK->setFin(7), kResultsOk);
    run(loop, 4);  // ticks 1 to 4
    EXPECT_EQ(qvtest::readFile(race_ / "5K.FN2"), before);
    run(loop, 1);  // tick 5
    std::string after = qvtest::readFile(race_ / "5K.FN2");
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after.substr(before.size()), std::string("\x07\x00", 2));
}

// The file's inode: a result file that is written again is a new file.
ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// As shipped, a change is in its event's files within a second (5 ticks), and an event that
// did not change is not written again.
TEST_F(SampleRace, AsShippedAChangedEventIsSavedWithinASecondAndNoOther) {
    MainLoop& loop = this->loop();
    run(loop, 1);
    const ino_t tenK[] = {inodeOf(race_ / "10K.FN2"), inodeOf(race_ / "10K.TM4")};
    ASSERT_NE(tenK[0], 0u);
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_NE(fiveK, nullptr);
    ASSERT_EQ(fiveK->setTime(360000), kResultsOk);
    ASSERT_EQ(fiveK->setFin(7), kResultsOk);
    run(loop, 5);
    const std::string fins = qvtest::readFile(race_ / "5K.FN2");
    ASSERT_GE(fins.size(), 2u);
    EXPECT_EQ(fins.substr(fins.size() - 2), std::string("\x07\x00", 2));
    EXPECT_EQ(inodeOf(race_ / "10K.FN2"), tenK[0]);
    EXPECT_EQ(inodeOf(race_ / "10K.TM4"), tenK[1]);
    EXPECT_FALSE(fs::exists(race_ / "Start.FN2"));
}

TEST_F(SampleRace, AutoLoadChipFilesAreReadAndRemovedEveryThirdTick) {
    Settings.championChipAutoLoad = true;
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_NE(fiveK, nullptr);
    qvtest::writeFile(race_ / "mat.txt", "no read here\r\n");
    fiveK->chipFiles = std::make_shared<LineList>(raceFolder + "mat.txt");
    fiveK->chipAutoLoad = 1;
    MainLoop& loop = this->loop();
    run(loop, 1);  // tick 0 loads
    EXPECT_FALSE(fs::exists(race_ / "mat.txt"));
    qvtest::writeFile(race_ / "mat.txt", "no read here\r\n");
    run(loop, 2);
    EXPECT_TRUE(fs::exists(race_ / "mat.txt"));
    run(loop, 1);  // tick 3
    EXPECT_FALSE(fs::exists(race_ / "mat.txt"));
}

TEST_F(SampleRace, SyncMarkersOfServicesThatCannotSyncSurviveOpeningAndClosing) {
    // Every service syncs in this program now; one taken out shows that a service whose sync
    // download is missing asks nothing, keeps its switch off and leaves its file.
    struct Unavailable {
        Unavailable() { setSyncDownloadAvailable(SyncService::CtLive, false); }
        ~Unavailable() { setSyncDownloadAvailable(SyncService::CtLive, true); }
    } unavailable;
    const fs::path marker = race_.dir().path() / "CTLiveSyncWithServer.txt";
    qvtest::writeFile(marker, "");
    raceState().sync.ctLive = true;
    ASSERT_NE(programPartsSlot().installed(), nullptr);
    programParts().restoreSyncSwitches();
    EXPECT_FALSE(raceState().sync.ctLive);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    programParts().closeOnlineServices();
    EXPECT_TRUE(fs::exists(marker));
}

TEST(ServerWiring, OutputToEditorStartsTheEditorOfTheSettingsOnTheWholePath) {
    ServerListingOutputs outputs({.printouts = true, .desktop = true});
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir here(dir.path());
    const fs::path seen = dir.path() / "seen.txt";
    const fs::path editor = dir.path() / "editor.sh";
    qvtest::writeFile(editor, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + seen.string() + ".part\" && mv \"" +
                                  seen.string() + ".part\" \"" + seen.string() + "\"\n");
    fs::permissions(editor, fs::perms::owner_all);
    const std::string kept = Settings.externalEditor;
    Settings.externalEditor = editor.string();
    EXPECT_TRUE(listingOutputs().toEditor("QVTMP$$$.TXT"));
    Settings.externalEditor = kept;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(seen) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(seen)) << "the editor did not start within 20 s";
    EXPECT_EQ(qvtest::readFile(seen), (dir.path() / "QVTMP$$$.TXT").string());
}

// The start-up check names each part the program needs that is not installed, on the
// standard error; their number.
int reportMissingParts() {
    const std::vector<std::string> missing = missingProgramParts();
    for (const std::string& name : missing) std::fprintf(stderr, "not installed: %s\n", name.c_str());
    std::fflush(stderr);
    return static_cast<int>(missing.size());
}

// The program installs every interface it needs, each operation through which a listing
// hands its output, a window opens or the main loop works; one left out would make a listing
// write or show nothing. Before the wiring the check finds them missing, and the program
// would not start. The wiring installs window parts, so it runs in a child process of its own.
TEST(ServerWiringDeathTest, TheStartUpCheckFindsEveryPartInstalled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (startUpCheck("QVServer", missingProgramParts()) != kPartsMissingExit) std::_Exit(2);
            wireServerProgram();
            std::_Exit(reportMissingParts() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "QVServer: the start-up left out ProgramParts");
}

// The check names the operations through which the race's opening and closing reach its
// online profile, the owner's statistics and the sync commands, and the race's mapping-file
// question: a later move that drops one stops the program at start instead of going unseen.
TEST(ServerWiring, TheStartUpCheckCoversTheRacesOnlineAndSyncParts) {
    const std::vector<PartCheck> checks = programPartChecks();
    for (const char* name : {"ProgramParts.loadOnlineProfile", "ProgramParts.saveOnlineProfile",
                             "ProgramParts.sendRaceStatistics", "ProgramParts.runsSyncCommands",
                             "ProgramParts.syncCommand", "DeviceRaceParts.keepMappingFileAtOpen"})
        EXPECT_TRUE(std::any_of(checks.begin(), checks.end(),
                                [&](const PartCheck& check) { return std::string(check.name) == name; }))
            << name << " is not checked";
}

}  // namespace
