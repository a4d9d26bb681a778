// The Active menus in the running main window: the registration download with the test tree's
// libqvam.so, handed what was typed into the credential dialog (Cancel ends the command);
// Create Event against the stand-in's Active service and View results online of its record.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "online/clients/active_library.h"
#include "core/app_globals.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "core/settings.h"
#include "online/clients/active_works_events.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "racedb/record_store.h"
#include "ui/base/command_ids.h"
#include "ui/base/child.h"
#include "ui/main_frame.h"
#include "ui/online/active_dialog.h"
#include "ui/racedb/enter_window.h"
#include "ui/base/workspace_state.h"
#include "ui/workspace.h"

#include "online_window_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qvtest::ModalAnswers;

class ActiveCommandsTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        savedHome_ = homePath;
        homePath = QV_FAKE_QVAM_DIR;
        unloadActiveLibraryForTesting();
        ::setenv("QV_FAKE_QVAM_CALLS", (fakeDir_ / "calls.txt").c_str(), 1);
        ::setenv("QV_FAKE_QVAM_RECORDS", (fakeDir_ / "records.bin").c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"QV_FAKE_QVAM_CALLS", "QV_FAKE_QVAM_RECORDS", "QV_FAKE_QVAM_RESULT"}) ::unsetenv(name);
        unloadActiveLibraryForTesting();
        homePath = savedHome_;
        closeRaceOnlineClients();
        raceState().registrationPlatform = 0;
        qvtest::clearServiceKeys();
        if (openRegKey()) {
            for (const char* name : {"Active login", "Active password"}) (void)deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
    std::string libraryCalls() const {
        std::ifstream in(fakeDir_ / "calls.txt");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    static int raceRecords() {
        int records = 0, live = 0;
        EXPECT_EQ(recordStore().count(records, live), RecordStatus::Ok);
        return records;
    }
    qvtest::TempDir fakeDir_;
    std::string savedHome_;
};

// Types the login and password into the credential dialog and presses its OK button.
ModalAnswers::Answer typedLogin(const std::string& login, const std::string& password) {
    return [login, password](wxDialog& d) {
        auto& dialog = dynamic_cast<ActiveDialog&>(d);
        EXPECT_EQ(dialog.GetTitle(), "Active Registration");
        dialog.loginEdit()->SetValue(login);
        dialog.passwordEdit()->SetValue(password);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.GetEventHandler()->ProcessEvent(ok);
    };
}

TEST_F(ActiveCommandsTest, ManualDownloadPassesTheTypedLoginAndCancelEndsIt) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(enabled(CM_ACTIVE_DOWNLOAD_MANUAL));
    std::string image;
    ASSERT_EQ(recordStore().read(1, image), RecordStatus::Ok);
    std::ofstream(fakeDir_ / "records.bin", std::ios::binary) << image << image << image;
    const int before = raceRecords();

    // Cancel in the dialog: the library is not called.
    {
        ModalAnswers cancel({[](wxDialog& d) { d.EndModal(wxID_CANCEL); }});
        command(CM_ACTIVE_DOWNLOAD_MANUAL);
        EXPECT_EQ(cancel.answered(), 1);
    }
    EXPECT_EQ(libraryCalls(), "");
    EXPECT_TRUE(headless().boxes().empty());

    {
        ModalAnswers typing({typedLogin("ann@example.org", "s3cret")});
        command(CM_ACTIVE_DOWNLOAD_MANUAL);
        EXPECT_EQ(typing.answered(), 1);
    }
    EXPECT_EQ(libraryCalls(), "ann@example.org\ts3cret\t" + (raceDir() / "sample").string() + "\t<null>\t<null>\n");
    EXPECT_EQ(raceRecords() - before, 3);
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Active registration download completed.\nRegistrations downloaded: 3");

    // With a stored login the download asks nothing; a refusal is told and reloads nothing.
    ::setenv("QV_FAKE_QVAM_RESULT", "28", 1);
    command(CM_ACTIVE_DOWNLOAD_AUTO);
    ASSERT_EQ(headless().boxes().size(), 2u);
    EXPECT_EQ(headless().boxes()[1].text, "Active Registration error:\nInvalid login.");
    EXPECT_EQ(raceRecords() - before, 3);
}

// The library writes into the data file: the data-entry window and the database browser,
// which hold records, are closed before it runs.
TEST_F(ActiveCommandsTest, DownloadClosesTheRecordViewsBeforeTheLibraryWrites) {
    workspace_->OpenRace(form());
    qvtest::writeSetting("Active login", "ann@example.org");
    qvtest::writeSetting("Active password", "s3cret");
    std::string image;
    ASSERT_EQ(recordStore().read(1, image), RecordStatus::Ok);
    std::ofstream(fakeDir_ / "records.bin", std::ios::binary) << image << image;
    command(CM_ENTER_EDIT_NAMES);
    command(CM_BROWSE_DATABASE);
    ASSERT_TRUE(waitFor([&] { return workspaceState().enterOpen && workspaceState().browseOpen; }));
    auto captions = [&] {
        std::vector<std::string> out;
        for (const Child* child : frame_->children())
            if (!child->IsBeingDeleted()) out.push_back(child->caption());
        return out;
    };
    ASSERT_EQ(captions().size(), 2u);

    command(CM_ACTIVE_DOWNLOAD_MANUAL);
    EXPECT_TRUE(waitFor([&] { return !workspaceState().enterOpen && !workspaceState().browseOpen; }));
    EXPECT_EQ(EnterWindow::current(), nullptr);
    EXPECT_EQ(captions(), std::vector<std::string>{});
    EXPECT_NE(libraryCalls(), "");
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Active registration download completed.\nRegistrations downloaded: 2");
}

TEST_F(ActiveCommandsTest, CreateEventKeepsTheServicesRecordAndViewOpensItsPage) {
    qvtest::ServiceStandIn service(Json::Value(Json::arrayValue));
    ASSERT_TRUE(service.started());
    qvtest::writeSetting("ActiveWorks base URL", service.baseUrl("/rest/"));
    qvtest::writeSetting("Online CA file", service.caFile());
    qvtest::writeSetting("ActiveWorks token", "aw-window-token");
    qvtest::ServiceKeyLines() << kActiveApplicationIdKey << "=417\n";
    workspace_->OpenRace(form());
    const ProgramSettings saved = Settings;
    Settings.raceName = "Sample 5-K";
    Settings.raceDate = "09/01/2025";
    Settings.dateFormat = 5;
    ASSERT_TRUE(enabled(CM_ACTIVE_WORKS_CREATE_EVENT));
    command(CM_ACTIVE_WORKS_CREATE_EVENT);
    ASSERT_TRUE(waitFor([&] { return fs::exists(raceDir() / kActiveEventFile); }))
        << (headless().boxes().empty() ? "" : headless().boxes()[0].text);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(qvtest::requestHeader(service.requests()[0], "Proxy-Authorization"), "Token aw-window-token");
    EXPECT_EQ(service.requests()[0]["json"]["externalId"].asString(), "Sample5K");
    EXPECT_EQ(loadActiveEvent()["externalId"].asString(), "Sample5K");
    Settings = saved;

    // View results online opens the saved record's address in the desktop's browser.
    const fs::path bin = fakeDir_ / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" << (bin / "out.tmp").string()
                                    << "\"\nmv \"" << (bin / "out.tmp").string() << "\" \"" << (bin / "out").string()
                                    << "\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    command(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE);
    const bool opened = waitFor([&] { return fs::exists(bin / "out"); }, 5000);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(opened) << "no page was opened";
    std::ifstream in(bin / "out");
    std::string page;
    std::getline(in, page);
    EXPECT_EQ(page, loadActiveEvent()["url"].asString());
    EXPECT_EQ(raceState().registrationPlatform, 3);
}

}  // namespace
