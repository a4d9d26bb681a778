// The resizable selection dialog: its controls follow the edges by their rules when it is
// made larger, and it cannot be made smaller than its first size.

#include "support/wx_test_env.h"

#include "ui/base/select_list_dialog.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <chrono>
#include <wx/listbox.h>

namespace {

class ResizableDialogTest : public qvtest::WxTest {
protected:
    // Top-level sizes reach the window manager and come back: pump a while.
    static void settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
            pump(1);
            wxMilliSleep(10);
        }
    }
};

TEST_F(ResizableDialogTest, ControlsFollowTheEdgesAndTheFirstSizeIsTheSmallest) {
    wxArrayString rows;
    rows.Add("5K");
    rows.Add("10K");
    auto* dialog = new SelectListDialog(nullptr, "Select event", rows);
    dialog->Show();
    settle();
    ASSERT_TRUE(dialog->layoutReady());
    const wxSize first = dialog->GetSize();
    EXPECT_EQ(dialog->GetMinSize(), first);
    wxWindow* prompt = dialog->FindWindow(SelectListDialog::ID_PROMPT);
    wxWindow* list = dialog->FindWindow(SelectListDialog::ID_LIST);
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
    const wxRect p0 = prompt->GetRect(), l0 = list->GetRect(), o0 = ok->GetRect(), c0 = cancel->GetRect();
    const wxSize client0 = dialog->GetClientSize();

    dialog->SetSize(first.x + 120, first.y + 80);
    settle();
    const wxSize client1 = dialog->GetClientSize();
    const int dx = client1.x - client0.x, dy = client1.y - client0.y;
    ASSERT_GT(dx, 0);
    ASSERT_GT(dy, 0);
    // The prompt and the list grow in width, the list in height too.
    EXPECT_EQ(prompt->GetRect(), wxRect(p0.x, p0.y, p0.width + dx, p0.height));
    EXPECT_EQ(list->GetRect(), wxRect(l0.x, l0.y, l0.width + dx, l0.height + dy));
    // OK moves down only; Cancel keeps its distance from the bottom-right corner.
    EXPECT_EQ(ok->GetRect(), wxRect(o0.x, o0.y + dy, o0.width, o0.height));
    EXPECT_EQ(cancel->GetRect(), wxRect(c0.x + dx, c0.y + dy, c0.width, c0.height));

    // Smaller than the first size it does not go; the controls return to their places.
    dialog->SetSize(first.x - 100, first.y - 100);
    settle();
    EXPECT_GE(dialog->GetSize().x, first.x);
    EXPECT_GE(dialog->GetSize().y, first.y);
    dialog->SetSize(first);
    settle();
    EXPECT_EQ(list->GetRect(), l0);
    EXPECT_EQ(dialog->selection(), 0);
    dialog->Destroy();
    settle();
}

}  // namespace
