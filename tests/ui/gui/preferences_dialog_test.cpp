// Tools/Preferences as a person uses it: the minutes typed into the auto-save box and OK
// reach the settings file, and the next start reads them back; Cancel changes nothing.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/settings.h"
#include "platform/settings_store.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

namespace {

using qvtest::ModalAnswers;

class PreferencesWithRealKeysTest : public qvtest::MainWindowTest {};

TEST_F(PreferencesWithRealKeysTest, OkWritesTheSettingsAndARestartReadsThemBack) {
    struct Case {
        const char* name;
        const char* box;
        std::string keys;
        int autoSaveCounts;  // afterwards, in memory and after a restart
        int serverPort;
    };
    Settings.autoSaveCounts = 4500;
    Settings.tcpServerPort = 4000;
    ASSERT_TRUE(SaveSettings(true));
    const Case cases[] = {
        {"unchanged keeps 15 minutes", "autoSave", "Return", 4500, 4000},
        {"2.5 minutes", "autoSave", "2 period 5 Return", 750, 4000},
        {"cancelled", "autoSave", "9 Escape", 750, 4000},
        {"port 0: no server", "serverPort", "0 Return", 750, 0},
        {"not a number stores 0", "serverPort", "x y Return", 750, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswers answers({ModalAnswers::typeInto(c.box, c.keys)});
        command(CM_PREFERENCES);
        EXPECT_EQ(answers.answered(), 1);
        EXPECT_FALSE(answers.timedOut());
        EXPECT_EQ(Settings.autoSaveCounts, c.autoSaveCounts);
        Settings.autoSaveCounts = -1;
        Settings.tcpServerPort = -1;
        platform::SettingsStore::user().load(true);
        LoadSettings();
        EXPECT_EQ(Settings.autoSaveCounts, c.autoSaveCounts);
        EXPECT_EQ(Settings.tcpServerPort, c.serverPort);
    }
}

}  // namespace
