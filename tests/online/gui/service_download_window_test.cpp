// Online > GetMeRegistered > Download registrations with real keys: the download dialog, the
// pages from the stand-in HTTPS service on the worker, one mapping question answered by keys,
// the entrants in the data file and the stamp kept for the next incremental run.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "../download_race_helpers.h"
#include "../stand_in_helpers.h"
#include "core/instants.h"
#include "core/online_session.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/race_online_clients.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/online/download_dialog.h"
#include "ui/racedb/selection_windows.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <wx/listbox.h>

namespace {

class ServiceFieldChooser : public RaceWindows {
public:
    ImportFieldChoice chooseImportField(const std::string& header, FieldDef* form) override {
        asked.push_back(header);
        return chooseImportFieldWithDialog(header, form);
    }
    std::vector<std::string> asked;
};

// Full download in the dialog, then the second field (registration_id) for the question.
class ServiceDownloadKeys : public wxTimer {
public:
    ServiceDownloadKeys() { Start(100); }
    ~ServiceDownloadKeys() override { Stop(); }
    bool choseDownload = false;
    bool mapped = false;

private:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            const bool download = dynamic_cast<DownloadDialog*>(dialog) != nullptr;
            const bool chooser = dynamic_cast<ColumnChoiceWindow*>(dialog) != nullptr;
            if ((!download || choseDownload) && (!chooser || mapped)) continue;
            if (!download && !chooser) continue;
            if (++seen_ % 10 == 1) qvtest::focusForKeys(*dialog);
            if (!qvtest::holdsKeys(*dialog)) return;
            seen_ = 0;
            if (download) {
                choseDownload = true;
                qvtest::pressKeys("Return");
            } else {
                mapped = true;
                auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(ColumnChoice::IDC_LIST));
                if (list) list->SetFocus();
                qvtest::pressKeys("Home Down Return");
            }
            return;
        }
    }
    int seen_ = 0;
};

void keepServiceSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(writeRegString(name, value));
    closeRegKey();
}

class ServiceDownloadWindowTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::writeFile(raceDir() / "GetMeRegisteredEvent.txt",
                          R"({"data":{"events":[{"id":"77","name":"Gmr Run","begins":"2026-10-01"}]}})");
        // The id is asked; the names are the fields' own.
        qvtest::writeFile(raceDir() / "GetMeRegistered_fields_mapping.ini", "last_modified_date=\r\n");
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        getMeRegisteredToken.clear();
        if (openRegKey()) {
            for (const char* name : {"GetMeRegistered base URL", "Online CA file"}) deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
};

TEST_F(ServiceDownloadWindowTest, DownloadRegistrationsWritesTheEntrantsAndKeepsTheStamp) {
    ServiceFieldChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    Json::Value pages = qvtest::standInAnswer("GET", "/v1.0/events/77/registrants", Json::Value());
    pages["service_pages"]["service"] = "getmeregistered";
    pages["service_pages"]["count"] = 3;
    pages["service_pages"]["first_id"] = 500;
    pages["service_pages"]["token"] = "gmr-win-tok";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({pages}));
    ASSERT_TRUE(standIn.started());
    keepServiceSetting("GetMeRegistered base URL", standIn.baseUrl("/v1.0/"));
    keepServiceSetting("Online CA file", standIn.caFile());
    getMeRegisteredToken = "gmr-win-tok";

    command(CM_ONLINE_SYSTEM_GET_ME_REGISTERED);
    pump();
    ASSERT_TRUE(enabled(CM_GET_ME_REGISTERED_DOWNLOAD));
    ServiceDownloadKeys keys;
    command(CM_GET_ME_REGISTERED_DOWNLOAD);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& box : headless().boxes())
                if (box.text.rfind("Done. Total downloaded", 0) == 0) return true;
            return false;
        },
        30000))
        << "no end of the download; dialog " << keys.choseDownload << " question " << keys.mapped;
    EXPECT_EQ(headless().boxes().back().text, "Done. Total downloaded: 3");
    EXPECT_EQ(chooser.asked, std::vector<std::string>{"id"});

    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    ASSERT_EQ(stored.size(), 5u);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const auto& e = stored[static_cast<size_t>(i + 1)];
        EXPECT_EQ(e.registrationId, std::to_string(500 + i));
        EXPECT_EQ(e.firstName, "First" + std::to_string(i));
        EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
    }
    // The greatest last modified date is the next run's stamp.
    const std::string stamp = unixToIsoUtc(1700000003).substr(0, 19);
    EXPECT_NE(qvtest::readFile(raceDir() / "GetMeRegistered.ini").find(stamp), std::string::npos)
        << qvtest::readFile(raceDir() / "GetMeRegistered.ini");
}

}  // namespace
