// Tools > "Chip options" of the workstation's main window, chosen with real keys: where chip
// reads go, Bib ID against Chip ID and Auto Load, each with its check mark.

#include "core/settings.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "timing/chip_read_routing.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/base/command_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// Drives the menu with typed keys and compares two global stores, Settings and chipReadMode, with
// the check marks the menu bar shows. SetUp copies both globals and opens the window, the test
// walks a table of key presses over that one window, and TearDown puts the globals back so that
// later tests see them unchanged. The rows run in order and each starts from the state the row
// before it left.
class ClientChipOptionsWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        saved_ = Settings;
        savedMode_ = chipReadMode;
        // No server: the options need no race.
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", 0, "", 10});
        frame->Show();
    }
    void TearDown() override {
        // Destroy() on a top-level window only queues the deletion, so events are pumped before
        // the globals are restored.
        if (frame) frame->Destroy();
        pump();
        Settings = saved_;
        chipReadMode = savedMode_;
    }
    bool checked(int id) {
        // IsChecked reads the mark stored in the item; the update events sent here first bring
        // that mark in line with the options.
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame->GetMenuBar()->IsChecked(id);
    }

    qvtest::ScopedCacheFolder cache;
    // Turns null by itself if the window goes during the test, so TearDown does not destroy it
    // twice.
    wxWeakRef<MainFrame> frame;
    ProgramSettings saved_;
    int savedMode_ = 0;
};

TEST_F(ClientChipOptionsWithRealKeys, EachItemSetsItsOptionAndItsCheckMark) {
    chipReadMode = CHIP_TO_RESULTS;
    Settings.useAmbBib = false;
    Settings.championChipAutoLoad = false;
    const int modeItems[] = {CM_CHIP_TO_RESULTS, CM_CHIP_INSERT_AUTO_SAVE, CM_CHIP_INSERT_MANUAL_SAVE,
                             CM_CHIP_TO_KEYBOARD, CM_CHIP_TO_KEYBOARD_AND_RESULTS};
    struct Case {
        const char* name;
        int downs;  // from "&Auto Load", the first item
        int mode;   // the chip-read mode after it
        bool bibId, autoLoad;
        int checkedMode;  // the one mode item with the mark
    };
    // Each row gives the whole state expected, so an item that disturbs another option fails too.
    // "To results" comes fifth because the test starts in that mode and an early press would prove
    // nothing. Auto Load toggles: the same keys turn it on, then off.
    const Case cases[] = {
        {"Chip to keyboard AND results", 5, CHIP_TO_KEYBOARD_AND_RESULTS, false, false, CM_CHIP_TO_KEYBOARD_AND_RESULTS},
        {"Chip to keyboard", 4, CHIP_TO_KEYBOARD, false, false, CM_CHIP_TO_KEYBOARD},
        {"Insert Chip - Manual save", 3, CHIP_INSERT_MANUAL, false, false, CM_CHIP_INSERT_MANUAL_SAVE},
        {"Insert Chip - Auto save", 2, CHIP_INSERT_AUTO, false, false, CM_CHIP_INSERT_AUTO_SAVE},
        {"To results", 1, CHIP_TO_RESULTS, false, false, CM_CHIP_TO_RESULTS},
        {"Bib ID", 6, CHIP_TO_RESULTS, true, false, CM_CHIP_TO_RESULTS},
        {"Chip ID", 7, CHIP_TO_RESULTS, false, false, CM_CHIP_TO_RESULTS},
        {"Auto Load on", 0, CHIP_TO_RESULTS, false, true, CM_CHIP_TO_RESULTS},
        {"Auto Load off", 0, CHIP_TO_RESULTS, false, false, CM_CHIP_TO_RESULTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::focusForKeys(*frame);
        ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
        // File, Tools, its last item "&Chip options", then the item.
        std::string keys = "F10 Right Right Right Up Right";
        for (int i = 0; i < c.downs; ++i) keys += " Down";
        qvtest::pressKeys(keys + " Return");
        // The keys take effect through the event loop, so all three values are polled together.
        EXPECT_TRUE(waitUntil(
            [&] {
                return chipReadMode == c.mode && Settings.useAmbBib == c.bibId &&
                       Settings.championChipAutoLoad == c.autoLoad;
            },
            10s))
            << "mode " << chipReadMode << ", Bib ID " << Settings.useAmbBib << ", Auto Load "
            << Settings.championChipAutoLoad;
        // Exactly one of the five mode items may carry the mark; the Bib ID row, for instance,
        // still expects it on CM_CHIP_TO_RESULTS.
        for (int id : modeItems) EXPECT_EQ(checked(id), id == c.checkedMode) << "item " << id;
        EXPECT_EQ(checked(CM_CHIP_BIB_ID), c.bibId);
        EXPECT_EQ(checked(CM_CHIP_CHIP_ID), !c.bibId);
        EXPECT_EQ(checked(CM_CHIP_AUTO_LOAD), c.autoLoad);
    }
}

}  // namespace
