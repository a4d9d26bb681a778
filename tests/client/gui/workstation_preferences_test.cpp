// The workstation's Preferences with real keys: its form offers the options, the external
// editor and the font only, and OK stores what was typed in the settings the two programs
// share.

#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "support/gui/real_keys_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/base/command_ids.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

namespace {

using qvtest::ModalAnswers;

// The chosen settings program is state of the whole process, so each test loads the workstation's
// settings and the teardown goes back to the server's. Without that, later tests in the same
// process would read and store the workstation's.
class WorkstationPreferencesWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        setSettingsProgram(SettingsProgram::Workstation);
        LoadSettings();
    }
    void TearDown() override {
        setSettingsProgram(SettingsProgram::Server);
        LoadSettings();
    }
};

TEST_F(WorkstationPreferencesWithRealKeys, OnlyTheWorkstationsChoicesAreOfferedAndOkStoresThem) {
    Settings.externalEditor = "gedit";
    std::vector<std::string> checkBoxes;
    // Starts as true so that a form that never opens fails the check below instead of passing it.
    bool serverPartsShown = true;
    ModalAnswers answers({[&](wxDialog& d) {
        serverPartsShown = wxWindow::FindWindowByName("serverPort", &d) || wxWindow::FindWindowByName("bandit", &d) ||
                           d.FindWindowByLabel("Language");
        // Only direct children of the dialog are walked, so a check box moved into a nested panel
        // would drop out of the count of 17.
        for (wxWindow* w : d.GetChildren())
            if (auto* box = dynamic_cast<wxCheckBox*>(w)) checkBoxes.push_back(box->GetLabel().ToStdString());
        // The string names one key per word, so four key presses replace "gedit" with "kate".
        ModalAnswers::typeInto("editor", "k a t e")(d);
        ASSERT_TRUE(qvtest::pressKeysAndWait("Return"));
    }});
    auto* frame = makeWorkstationWindow(ConnectStart{});
    wxCommandEvent command(wxEVT_MENU, CM_PREFERENCES);
    frame->ProcessWindowEvent(command);
    frame->Destroy();
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_FALSE(serverPartsShown);
    EXPECT_EQ(checkBoxes.size(), 17u);
    EXPECT_NE(std::find(checkBoxes.begin(), checkBoxes.end(), "Must arm to delete or clear"), checkBoxes.end());
    EXPECT_EQ(std::find(checkBoxes.begin(), checkBoxes.end(), "Auto login"), checkBoxes.end());
    EXPECT_EQ(Settings.externalEditor, "kate");
    // Read back through the registry functions, because Settings alone could hold "kate" without
    // anything having been stored.
    std::string stored;
    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(readRegString("External Editor", stored));
    (void)closeRegKey();
    EXPECT_EQ(stored, "kate");
}

}  // namespace
