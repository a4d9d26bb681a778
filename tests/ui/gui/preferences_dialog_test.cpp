// Tools/Preferences as a person uses it: the seconds typed into the auto-save box and OK
// reach the settings file, and the next start reads them back; OK with the box untouched
// keeps the period as it was; Cancel changes nothing; a new server port says when it counts.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/settings.h"
#include "platform/settings_store.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/preferences_dialog.h"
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
        const char* note;  // the box after OK, empty for none
    };
    Settings.autoSaveCounts = 5;
    Settings.tcpServerPort = 4000;
    ASSERT_TRUE(SaveSettings(true));
    const Case cases[] = {
        // The period is shown in seconds; OK with it untouched keeps it to the tick, every time.
        {"unchanged keeps one second", "autoSave", "Return", 5, 4000, ""},
        {"unchanged again keeps one second", "autoSave", "Return", 5, 4000, ""},
        {"15 minutes", "autoSave", "9 0 0 Return", 4500, 4000, ""},
        {"unchanged keeps 15 minutes", "autoSave", "Return", 4500, 4000, ""},
        {"2.5 minutes", "autoSave", "1 5 0 Return", 750, 4000, ""},
        {"cancelled", "autoSave", "9 Escape", 750, 4000, ""},
        {"port 0: no server", "serverPort", "0 Return", 750, 0,
         "From the next race opened on, no server is started (TCP port 0)."},
        {"not a number stores 0", "serverPort", "x y Return", 750, 0, ""},
        {"a new port counts from the next race", "serverPort", "5 0 0 0 Return", 750, 5000,
         "From the next race opened on, the server listens on TCP port 5000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless().reset();
        ModalAnswers answers({ModalAnswers::typeInto(c.box, c.keys)});
        command(CM_PREFERENCES);
        EXPECT_EQ(answers.answered(), 1);
        EXPECT_FALSE(answers.timedOut());
        EXPECT_EQ(Settings.autoSaveCounts, c.autoSaveCounts);
        std::string shown;
        for (const auto& box : headless().boxes()) shown += box.text;
        EXPECT_EQ(shown, c.note);
        Settings.autoSaveCounts = -1;
        Settings.tcpServerPort = -1;
        platform::SettingsStore::user().load(true);
        LoadSettings();
        EXPECT_EQ(Settings.autoSaveCounts, c.autoSaveCounts);
        EXPECT_EQ(Settings.tcpServerPort, c.serverPort);
    }
}

TEST(ServerPortNote, SaysWhenTheNewPortCounts) {
    EXPECT_EQ(serverPortNote(4000, 4000, true), "");
    EXPECT_EQ(serverPortNote(4000, 5000, true),
              "From the next race opened on, the server listens on TCP port 5000.\nThe open race's server stays on "
              "port 4000.");
    EXPECT_EQ(serverPortNote(0, 5000, true), "From the next race opened on, the server listens on TCP port 5000.");
}

}  // namespace
