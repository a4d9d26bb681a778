// The sync switches of the online services: what race open makes of a marker file, what a
// toggle does to the switch and the file, and the refusal of a service this program cannot
// sync (the switch never shows "on" while nothing syncs).

#include "core/race_paths.h"
#include "core/sync_switches.h"
#include "core/ui_host.h"
#include "core/race_state.h"
#include "support/scoped_install.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Records the sign-ins that restoring and toggling start.
class RecordedSyncSignIns : public SyncSignIn {
public:
    void signIn(SyncService service) override { services.push_back(service); }
    void signInStored() override { ++stored; }
    std::vector<SyncService> services;
    int stored = 0;
};
using ui::BoxAnswer;

class SyncSwitchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless().reset();
        raceFolder = dir_.folder();
        clearSyncSwitches();
        raceState().registrationPlatform = 0;
        for (SyncService s : kSyncServices) setSyncDownloadAvailable(s, false);
    }
    void TearDown() override {
        for (SyncService s : kSyncServices) setSyncDownloadAvailable(s, false);
        clearSyncSwitches();
        raceFolder.clear();
        headless().reset();
    }
    static ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }
    bool marked(SyncService s) const { return fs::exists(dir_.path() / syncServiceInfo(s).markerFile); }
    void mark(SyncService s) { std::ofstream(dir_.path() / syncServiceInfo(s).markerFile).put('\n'); }

    qvtest::TempDir dir_;
};

struct RestoreCase {
    const char* name;
    SyncService service;
    bool available;
    std::optional<BoxAnswer> answer;  // none: no question may be asked
    bool on;
    bool markerAfter;
    int platform;
};

TEST_F(SyncSwitchesTest, RaceOpenAsksOnlyForServicesThatCanSyncAndFollowsTheAnswer) {
    const RestoreCase cases[] = {
        {"Xact that cannot sync keeps its file and stays off", SyncService::Xact, false, std::nullopt, false, true, 0},
        {"RunSignUp that cannot sync keeps its file", SyncService::RunSignUp, false, std::nullopt, false, true, 0},
        {"Xact stays on when the question is cancelled", SyncService::Xact, true, BoxAnswer::Cancel, true, true, 0},
        {"Xact No turns it off and leaves the file", SyncService::Xact, true, BoxAnswer::No, false, true, 0},
        {"RunSignUp Yes keeps it on with its platform", SyncService::RunSignUp, true, BoxAnswer::Yes, true, true, 9},
        {"RunSignUp Cancel turns it off and removes the file", SyncService::RunSignUp, true, BoxAnswer::Cancel, false,
         false, 0},
        {"results service Yes sets its platform", SyncService::Results, true, BoxAnswer::Yes, true, true, 10},
        {"ChronoTrack Live No leaves the file for the next opening", SyncService::CtLive, true, BoxAnswer::No, false,
         true, 0},
        {"RTRT Yes", SyncService::Rtrt, true, BoxAnswer::Yes, true, true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setSyncDownloadAvailable(c.service, c.available);
        syncSwitch(c.service) = !c.on;  // the loader decides, not what was there
        mark(c.service);
        if (c.answer) headless().scriptAnswer(*c.answer);
        RecordedSyncSignIns signIns;
        qvtest::ScopedInstall<SyncSignIn> installed(syncSignInSlot(), signIns);
        const std::vector<SyncService>& signedIn = signIns.services;
        restoreSyncSwitches();
        EXPECT_EQ(syncSwitch(c.service), c.on);
        EXPECT_EQ(marked(c.service), c.markerAfter);
        EXPECT_EQ(raceState().registrationPlatform, c.platform);
        EXPECT_EQ(headless().boxes().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(headless().boxes()[0].text, syncServiceInfo(c.service).question);
        }
        // Services that sign in do so when they are kept on.
        const bool signs = c.on && c.service != SyncService::Xact && c.service != SyncService::CtLive;
        EXPECT_EQ(signedIn.size(), signs ? 1u : 0u);
        // No other service turned on.
        for (SyncService other : kSyncServices) {
            if (other != c.service) {
                EXPECT_FALSE(syncSwitch(other));
            }
        }
    }
}

TEST_F(SyncSwitchesTest, ATogglesOnlyAServiceThatCanSyncAndItsFileFollows) {
    // Nothing can sync: every switch is refused with a message and no file appears.
    for (SyncService s : kSyncServices) {
        headless().reset();
        EXPECT_EQ(toggleSyncSwitch(s), SyncToggle::Refused) << syncServiceInfo(s).name;
        EXPECT_FALSE(syncSwitch(s));
        EXPECT_FALSE(marked(s));
        ASSERT_EQ(headless().boxes().size(), 1u);
        EXPECT_NE(headless().boxes()[0].text.find(syncServiceInfo(s).name), std::string::npos);
    }
    // A service that can sync: on with its file, then off without it.
    setSyncDownloadAvailable(SyncService::Results, true);
    RecordedSyncSignIns signIns;
    qvtest::ScopedInstall<SyncSignIn> installed(syncSignInSlot(), signIns);
    const int& storedSignIns = signIns.stored;
    EXPECT_EQ(toggleSyncSwitch(SyncService::Results), SyncToggle::On);
    EXPECT_TRUE(marked(SyncService::Results));
    EXPECT_EQ(raceState().registrationPlatform, 10);
    EXPECT_EQ(storedSignIns, 1);
    EXPECT_EQ(toggleSyncSwitch(SyncService::Results), SyncToggle::Off);
    EXPECT_FALSE(marked(SyncService::Results));
    EXPECT_EQ(storedSignIns, 1);
}

TEST_F(SyncSwitchesTest, ASwitchTurnsOffEvenWhenItsServiceCanNoLongerSync) {
    setSyncDownloadAvailable(SyncService::Xact, true);
    ASSERT_EQ(toggleSyncSwitch(SyncService::Xact), SyncToggle::On);
    setSyncDownloadAvailable(SyncService::Xact, false);
    EXPECT_EQ(toggleSyncSwitch(SyncService::Xact), SyncToggle::Off);
    EXPECT_FALSE(marked(SyncService::Xact));
}

TEST_F(SyncSwitchesTest, RaceCloseKeepsTheFilesOfServicesThatCannotSync) {
    mark(SyncService::RunSignUp);
    mark(SyncService::ZapEvent);
    setSyncDownloadAvailable(SyncService::ZapEvent, true);
    saveSyncMarkers();
    EXPECT_TRUE(marked(SyncService::RunSignUp));
    EXPECT_FALSE(marked(SyncService::ZapEvent));  // its switch is off
}

}  // namespace
