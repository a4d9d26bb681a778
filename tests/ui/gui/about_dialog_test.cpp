/*
 * Checks the about box through its control ids, first shown modeless to read its labels, then run
 * modally to see that OK ends it with wxID_OK.
 */
#include "support/wx_test_env.h"
#include "ui/base/about_dialog.h"

#include <gtest/gtest.h>

#include <wx/wx.h>

namespace {

// The test process's running wx application.
class AboutDialogTest : public qvtest::WxTest {
protected:
    // The placeholder makes an absent control fail the comparison, even where the expected label
    // is empty.
    static wxString labelOf(wxWindow* dialog, int id) {
        wxWindow* control = dialog->FindWindow(id);
        return control ? control->GetLabel() : wxString("<missing>");
    }
};

TEST_F(AboutDialogTest, ShowsProductVersionAndCopyright) {
    auto* dialog = new AboutDlg(nullptr);
    dialog->Show();
    wxYield();
    EXPECT_EQ(dialog->GetId(), AboutDlg::IDD_ABOUT);
    EXPECT_EQ(dialog->GetTitle(), "About QVW");
    EXPECT_EQ(labelOf(dialog, AboutDlg::IDC_VERSION), wxString("Quoravel Version " QV_VERSION_TEXT " 2024.02.07"));
    EXPECT_TRUE(labelOf(dialog, AboutDlg::IDC_COPYRIGHT).StartsWith("Copyright"));
    EXPECT_EQ(labelOf(dialog, AboutDlg::IDC_SPECIAL_BUILD), "");
    // The version line is wide enough to be read whole.
    wxWindow* version = dialog->FindWindow(AboutDlg::IDC_VERSION);
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version->GetSize().GetWidth(), version->GetBestSize().GetWidth());
    dialog->Destroy();
    wxYield();
}

TEST_F(AboutDialogTest, OkClosesTheBox) {
    AboutDlg dialog(nullptr);
    // ShowModal blocks, so the click is queued beforehand and delivered by the dialog's own event
    // loop; without it the test would never return.
    dialog.CallAfter([&dialog] {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog.FindWindow(wxID_OK));
        dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
}

}  // namespace
