/*
 * Snapshots program-wide globals before a test and puts them back after it, so that tests in one
 * program can run in any order. The listener copies settings, folders, online values and installed
 * hooks into one optional snapshot as a test starts, then clears the settings store, the headless
 * UI, the network routing and the temporary folder. When the test ends it writes the snapshot
 * back, sets the race and workspace state to fixed starting values, and looks for files left in
 * the current folder. The end step depends on the snapshot taken at the start.
 */
#include "support/process_state.h"

#include "core/app_globals.h"
#include "ui/base/workspace_state.h"
#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "core/online_session.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/program_parts.h"
#include "listing/listing_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "messaging/ftp_client.h"
#include "platform/http_request.h"
#include "platform/settings_store.h"
#include "racedb/delimited_import.h"
#include "racedb/entry_records.h"
#include "racedb/entry_rules.h"
#include "racedb/event_definitions.h"
#include "racedb/field_def.h"
#include "racedb/master.h"
#include "racedb/race_parts.h"
#include "racedb/race_windows.h"
#include "racedb/update_rules.h"
#include "server/server_windows.h"
#include "support/loopback_socket.h"
#include "support/scoped_install.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

namespace {

namespace fs = std::filesystem;

// One test's snapshot. Settings and strings are held as copies; the hooks are plain pointers to
// whatever was installed, not owned here, and may be null.
struct Saved {
    ProgramSettings settings;
    std::string homePath, commandLineRace, startupListing, raceFolder, raceName;
    std::vector<std::string> online;
    fs::path currentFolder;
    int64_t internalTimer = 0;
    // The hooks that program start-up fills; a test fills those it needs.
    ProgramParts* parts = nullptr;
    RaceParts* raceParts = nullptr;
    RaceWindows* raceWindows = nullptr;
    ServerWindows* serverWindows = nullptr;
    ListingWindows* listingWindows = nullptr;
    ListingOutputs* listingOutputs = nullptr;
    EntryRuleSettings ruleSettings;
};

// Walked in this order both to save and to restore, so Saved::online[i] belongs to
// onlineValues[i]. A new online value added here is covered by both loops.
std::string* onlineValues[] = {&signInLogin,          &signInPassword,   &eventbriteToken,  &eventbriteOrganizationId,
                               &getMeRegisteredToken, &rtrtSessionAppId, &rtrtSessionToken, &tfrrsClientKey,
                               &tfrrsSessionId};

// GoogleTest calls the start hook before it constructs the test's fixture and the end hook after
// it destroys it, so what a fixture installs or undoes itself falls between the two.
class ProcessState : public ::testing::EmptyTestEventListener {
public:
    explicit ProcessState(const fs::path& root) : currentFolder_(root / "cwd"), temporaryFolder_(root / "tmp") {}

private:
    void OnTestStart(const ::testing::TestInfo&) override {
        Saved s;
        s.settings = Settings;
        s.homePath = homePath;
        s.commandLineRace = commandLineRace;
        s.startupListing = startupListing;
        s.raceFolder = raceFolder;
        s.raceName = raceName;
        for (const std::string* v : onlineValues) s.online.push_back(*v);
        // The error-code overloads keep a file system failure from throwing out of the listener;
        // the code is shared by the calls below and not examined.
        std::error_code ec;
        s.currentFolder = fs::current_path(ec);
        s.internalTimer = internalTimer.load();
        s.parts = programPartsSlot().installed();
        s.raceParts = racePartsSlot().installed();
        s.raceWindows = raceWindowsSlot().installed();
        s.serverWindows = serverWindowsSlot().installed();
        s.listingWindows = listingWindowsSlot().installed();
        s.listingOutputs = listingOutputsSlot().installed();
        s.ruleSettings = entryRuleSettings();
        // Stored before anything is reset, so the end step gets the values from before this test.
        saved_ = std::move(s);

        // An empty settings store in the folder the test main made for this program.
        setRegistryStoreForTesting(nullptr);
        // The folder is made and the old file removed before the load, so that the load finds no
        // values from an earlier test.
        platform::SettingsStore& store = platform::SettingsStore::user();
        fs::create_directories(store.path().parent_path(), ec);
        fs::remove(store.path(), ec);
        store.load(true);
        ui::HeadlessUi::instance().reset();
        // The services' published addresses are the defaults now: a request that names any host
        // but this machine goes to a closed local port, so no test reaches the internet. This
        // machine's network address stays itself: a test's stand-in may listen there.
        std::vector<std::string> connectTo = {"localhost::localhost:", "127.0.0.1::127.0.0.1:"};
        // For a local address A the entry reads A::A:, in the form of the two above; with no such
        // address nothing is added.
        if (const std::string own = otherLocalAddress(); !own.empty()) connectTo.push_back(own + "::" + own + ":");
        // The catch-all names no host, so it comes last, after the entries that let this machine's
        // own names through.
        connectTo.push_back("::127.0.0.1:9");
        platform::setTestConnectTo(std::move(connectTo));

        // Cleared at the start as well, since a run that broke off would not have reached the
        // removal at the end.
        fs::remove_all(temporaryFolder_, ec);
        fs::create_directories(temporaryFolder_, ec);
        ::setenv("TMPDIR", temporaryFolder_.c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        // Without a snapshot there is nothing to restore.
        if (!saved_) return;
        Saved& s = *saved_;
        Settings = s.settings;
        homePath = s.homePath;
        commandLineRace = s.commandLineRace;
        startupListing = s.startupListing;
        raceFolder = s.raceFolder;
        raceName = s.raceName;
        for (size_t i = 0; i < std::size(onlineValues); ++i) *onlineValues[i] = s.online[i];
        std::error_code ec;
        fs::current_path(s.currentFolder, ec);
        internalTimer.store(s.internalTimer);
        programPartsSlot().install(s.parts);
        racePartsSlot().install(s.raceParts);
        raceWindowsSlot().install(s.raceWindows);
        serverWindowsSlot().install(s.serverWindows);
        listingWindowsSlot().install(s.listingWindows);
        listingOutputsSlot().install(s.listingOutputs);
        entryRuleSettings() = s.ruleSettings;
        // Set to FTP's standard control port, not to a saved value.
        FtpClient::setControlPortForTesting(21);
        // The main window's view of the race, as at the start (a test that opened a race
        // through it closes it).
        RaceState& race = raceState();
        race.raceOpen = false;
        race.registrationPlatform = 0;
        race.onlineSystem = 0;
        race.sync = {};
        WorkspaceState& client = workspaceState();
        client.enterOpen = client.browseOpen = client.listingsOpen = client.designerOpen = false;
        // Taken from a freshly made WorkspaceState, so the defaults stay defined in one place.
        client.autoRunIntervals = WorkspaceState().autoRunIntervals;
        client.intervalChoicePending = client.eventChoicePending = client.allEventsChosen = false;
        autoRunList.clear();
        autoRunBusy = false;
        cellEditorOpen.store(false);
        setRegistryStoreForTesting(nullptr);
        ui::HeadlessUi::instance().reset();
        saved_.reset();

        // Runs before the result is printed, so a failure here counts for the test.
        std::string left;
        // Each leftover is named and removed in the same pass, so one test's files are not blamed
        // on the next.
        for (const auto& entry : fs::directory_iterator(currentFolder_, ec)) {
            left += " " + entry.path().filename().string();
            fs::remove_all(entry.path(), ec);
        }
        if (!left.empty()) ADD_FAILURE() << "the test left files in the current folder:" << left;
        fs::remove_all(temporaryFolder_, ec);
    }

    fs::path currentFolder_;
    fs::path temporaryFolder_;
    std::optional<Saved> saved_;
};

}  // namespace

::testing::TestEventListener* newProcessStateListener(const fs::path& root) { return new ProcessState(root); }

}  // namespace qvtest
