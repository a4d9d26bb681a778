#pragma once
// The wired program with the download race open, as the sync-command window tests start: a
// service's settings kept in the store for the test and taken out after it, and the sync
// command run until the data file holds a number of records.

#include "apps/qvserver/server_wiring.h"
#include "core/main_loop.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "core/sync_switches.h"
#include "online/download_race_helpers.h"
#include "online/race_online_clients.h"
#include "support/gui/main_window_helpers.h"
#include "ui/base/please_wait_dialog.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtest {

class SyncCommandTest : public MainWindowTest {
protected:
    // Wires the program and writes the race; the service's own files come in writeServiceFiles.
    void SetUp() override {
        wireServerProgram();
        MainWindowTest::SetUp();
        const auto options = downloadRaceOptions();
        writeFile(raceDir() / "sample.frm", options.form);
        writeFile(raceDir() / "sample.DTA", options.data);
        writeServiceFiles();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
    }
    void TearDown() override {
        mainLoop().finishJobs();
        clearSyncSwitches();
        closeRaceOnlineClients();
        if (openRegKey()) {
            for (const std::string& name : kept_) deleteRegValue(name.c_str());
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
    virtual void writeServiceFiles() = 0;

    // A setting for this test only.
    void keepSetting(const char* name, const std::string& value) {
        kept_.push_back(name);
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString(name, value));
        closeRegKey();
    }

    // Sends the sync command and waits until the data file holds `records`; whether a wait
    // dialog showed meanwhile in `dialogSeen`.
    void runSyncCommand(int commandId, size_t records, bool& dialogSeen) {
        dialogSeen = false;
        command(commandId);
        const std::string data = (raceDir() / "sample.DTA").string();
        ASSERT_TRUE(waitFor(
            [&] {
                for (wxWindow* w : wxTopLevelWindows) dialogSeen |= dynamic_cast<PleaseWaitDialog*>(w) != nullptr;
                return readDownloadedRecords(data).size() >= records;
            },
            30000));
        mainLoop().finishJobs();
    }

private:
    std::vector<std::string> kept_;
};

}  // namespace qvtest
