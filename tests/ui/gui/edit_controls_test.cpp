// The program's own edit box, cell editor and key button, with real keys: the box's editing
// keys, Insert with its status pane and Enter's two commands to the owner; the cell editor's
// keys as commands and its flag; characters typed on a key button go to its parent.

#include "support/gui/real_keys_helpers.h"

#include "core/main_loop.h"
#include "core/ui_host.h"
#include "support/wx_test_env.h"
#include "ui/base/cell_editor.h"
#include "ui/base/edit_box.h"
#include "ui/base/key_button.h"

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <vector>

namespace {

// The owner: records the commands and typed characters that reach it.
class Owner : public wxPanel {
public:
    explicit Owner(wxWindow* parent) : wxPanel(parent) {
        // Each id gets its own binding, so a menu command with another id is not recorded. Ids are
        // kept in order of arrival, which lets a test compare the whole list.
        for (int id : {EditBox::kCmEnter, EditBox::kCmUp, EditBox::kCmDown, EditBox::kCmEditCancelled})
            Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); }, id);
        // Bound without an id, so it hears whichever key button sits on this panel: the int is the
        // character, the extra long the id of the button.
        Bind(EVT_BUTTON_CHAR, [this](wxCommandEvent& e) { typed.push_back({e.GetInt(), e.GetExtraLong()}); });
    }
    std::vector<int> commands;
    std::vector<std::pair<int, long>> typed;
};

class EditControlsWithRealKeysTest : public qvtest::WxTest {
protected:
    void SetUp() override {
        // The host is one object for the whole program: without the reset, a pane text left by an
        // earlier test could satisfy a check.
        ui::HeadlessUi::instance().reset();
        frame_ = new wxFrame(nullptr, wxID_ANY, "Edit controls", wxDefaultPosition, wxSize(500, 300));
        owner_ = new Owner(frame_);
        frame_->Show();
        pump();
    }
    void TearDown() override {
        // wx deletes a destroyed frame from the event loop, so the pump is what frees it, together
        // with the owner and the controls on it.
        frame_->Destroy();
        pump();
    }
    // Keys into the control, once it has the focus; returns once the program has taken them.
    void press(wxWindow& target, const std::string& keys) {
        qvtest::focusForKeys(*frame_);
        target.SetFocus();
        ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(target) && wxWindow::FindFocus() == &target; }))
            << "no focus for " << keys;
        EXPECT_TRUE(qvtest::pressKeysAndWait(keys)) << keys << " did not reach the program";
    }

    wxFrame* frame_ = nullptr;
    Owner* owner_ = nullptr;
};

TEST_F(EditControlsWithRealKeysTest, EditBoxGrowsWithRightTogglesInsertAndSendsTwoCommandsOnEnter) {
    auto* box = new EditBox(owner_, wxID_ANY, wxEmptyString, wxPoint(10, 10), wxSize(200, 24), 23);
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Insert), "OVR") << "a box starts in overwrite";
    // The letters leave the caret at 2; each Right then finds it at the end and adds one blank, so
    // it stops at 4.
    press(*box, "a b Right Right");
    EXPECT_EQ(box->GetValue(), "ab  ") << "Right at the end appends a blank";
    EXPECT_EQ(box->caretPos(), 4);
    press(*box, "Home BackSpace Insert");
    EXPECT_EQ(box->GetValue(), "ab  ") << "Backspace at position 0 changes nothing";
    EXPECT_TRUE(box->insertMode());
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Insert), "INS");
    // In "ab  " End puts the caret at 4 and z makes "ab  z"; two Lefts bring it back to 3, where
    // Delete takes the second blank.
    press(*box, "End z Left Left Delete");
    EXPECT_EQ(box->GetValue(), "ab z") << "End, Left and Delete edit in the box";
    press(*box, "Return");
    // The order counts: the cancel command comes before the Enter command. The exact list also
    // shows that the editing keys before it sent the owner nothing.
    EXPECT_EQ(owner_->commands, (std::vector<int>{EditBox::kCmEditCancelled, EditBox::kCmEnter}));
}

TEST_F(EditControlsWithRealKeysTest, CellEditorHandsItsKeysToTheGridAndHoldsTheFlagWhileOpen) {
    struct Case {
        const char* keys;
        int command;
    } const cases[] = {
        {"Return", EditBox::kCmEnter},
        {"Up", EditBox::kCmUp},
        {"Down", EditBox::kCmDown},
        {"Escape", EditBox::kCmEditCancelled},
    };
    for (const Case& c : cases) {
        owner_->commands.clear();
        // The weak reference turns null if the editor is destroyed while its key is handled, so
        // close() below is called only on one that still exists.
        wxWeakRef<CellEditor> cell(new CellEditor(owner_, "", wxPoint(10, 40), wxSize(100, 24), 4));
        EXPECT_TRUE(cellEditorOpen.load()) << c.keys;
        press(*cell, "1 2 3 4");
        EXPECT_EQ(cell->GetValue(), "123") << "a limit of 4 takes 3 characters";
        press(*cell, c.keys);
        EXPECT_EQ(owner_->commands, std::vector<int>{c.command}) << c.keys;
        if (cell) cell->close();
        // Checked before the pump, so the flag has to be down already and may not wait for a later
        // deletion of the window.
        EXPECT_FALSE(cellEditorOpen.load()) << c.keys;
        pump();
    }
}

TEST_F(EditControlsWithRealKeysTest, ALetterTypedOnAKeyButtonGoesToItsParent) {
    auto* button = new KeyButton(owner_, 999, "Go", wxPoint(10, 80), wxSize(60, 30));
    int clicks = 0;
    owner_->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; }, 999);
    press(*button, "x");
    ASSERT_EQ(owner_->typed.size(), 1u);
    EXPECT_EQ(owner_->typed[0].first, 'x');
    EXPECT_EQ(owner_->typed[0].second, 999);
    EXPECT_EQ(clicks, 0) << "a letter does not press the button";
    // The same button takes this key as a click, which arrives at the owner under id 999.
    press(*button, "space");
    EXPECT_EQ(clicks, 1) << "a press acts like the key of its id";
}

}  // namespace
