// The workstation's settings: the key QVServer uses, with the workstation's own values, 4
// device rows, texts of 127 characters at most, "Auto enable timer" for the current run only,
// and the values that belong to QVServer left as they are.

#include "core/registry.h"
#include "core/settings.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::RegValue;
using platform::SettingsStore;

// Each test gets its own settings store, a file in a temporary folder, and runs as the
// workstation. LoadSettings fills the one global Settings, so whatever a test leaves there would
// reach later tests if TearDown did not load again.
class WorkstationSettings : public ::testing::Test {
protected:
    void SetUp() override {
        setRegistryStoreForTesting(&store);
        setSettingsProgram(SettingsProgram::Workstation);
    }
    // The program and the store are put back before LoadSettings, so the reload fills Settings as
    // the server reads it and no longer from this fixture's store, which is destroyed next.
    void TearDown() override {
        setSettingsProgram(SettingsProgram::Server);
        setRegistryStoreForTesting(nullptr);
        LoadSettings();
    }
    void put(const std::string& name, RegValue value) { store.set(kProgramKey, name, std::move(value)); }
    std::optional<RegValue> stored(const std::string& name) { return store.get(kProgramKey, name); }

    // Must stay above store, whose initialiser uses dir. Members are destroyed in reverse order,
    // so the store also goes before the folder object does.
    qvtest::TempDir dir;
    SettingsStore store{dir / "settings.reg"};
};

TEST_F(WorkstationSettings, StoredValuesAreReadTheWorkstationsWay) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, RegValue>> values;
        std::function<void(const ProgramSettings&)> check;
    };
    const std::vector<Case> cases = {
        {"nothing stored",
         {},
         [](const ProgramSettings& s) {
             EXPECT_EQ(s.timerPort, 1);
             EXPECT_EQ(s.timerDevice, 9);
             EXPECT_EQ(s.timerBaud, 9600);
             EXPECT_EQ(s.pushButtonLanes, "*");
             for (int row = 0; row < kWorkstationDeviceRows; ++row) EXPECT_EQ(s.deviceRows[row].port, 0) << row;
             EXPECT_FALSE(s.autoSaveResults);
             EXPECT_EQ(s.screenRows, 25);
             EXPECT_EQ(s.lapDifference, 10);
             EXPECT_EQ(s.chipFields, 1);
         }},
        {"its own values",
         {{"Screen rows", RegValue::dword(40)},
          {"Lap difference", RegValue::dword(30)},
          {"Number of chip fields", RegValue::dword(0)},
          {"Backward compatibility", RegValue::binary("\x01")},
          {"Auto save results", RegValue::binary("\x01")}},
         [](const ProgramSettings& s) {
             EXPECT_EQ(s.screenRows, 40);
             EXPECT_EQ(s.lapDifference, 30);
             EXPECT_EQ(s.chipFields, 1) << "0 chip fields reads as 1";
             EXPECT_TRUE(s.backwardCompatibility);
             EXPECT_TRUE(s.autoSaveResults);
         }},
        {"texts and QVServer's values",
         {{"Save results dir", RegValue::text(std::string(128, 'r'))},
          {"Save entries dir", RegValue::text(std::string(127, 'e'))},
          {"Bandit number", RegValue::text(" 99 ")},
          {"COM_5", RegValue::dword(7)},
          {"ETS_1", RegValue::binary(std::string(1, '\0'))},
          {"Warn on delete", RegValue::binary(std::string(1, '\0'))}},
         [](const ProgramSettings& s) {
             // The two texts lie on either side of the limit: 127 characters are kept whole, while
             // 128 leave the setting empty instead of being cut to 127.
             EXPECT_EQ(s.saveResultsDir, "") << "a text of 128 characters is not taken";
             EXPECT_EQ(s.saveEntriesDir, std::string(127, 'e'));
             EXPECT_EQ(s.banditNumber, " 99 ") << "taken as it stands";
             // Index 4 is the row of COM_5. Its stored 7 is passed over, so the port stays at 0,
             // as with nothing stored.
             EXPECT_EQ(s.deviceRows[4].port, 0) << "the fifth row is QVServer's";
             // ETS_1 holds a zero byte, yet the first row still counts as started.
             EXPECT_TRUE(s.deviceRows[0].started) << "no enable flag of its own";
             EXPECT_TRUE(s.warnOnDelete) << "QVServer's value";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so the values of the case before are removed first; otherwise
        // the 40 screen rows of the second case would still be stored during the third.
        for (const std::string& name : store.valueNames(kProgramKey)) store.remove(kProgramKey, name);
        for (const auto& [name, value] : c.values) put(name, value);
        LoadSettings();
        c.check(Settings);
    }
}

TEST_F(WorkstationSettings, ExitWritesItsValuesAndLeavesQVServersAlone) {
    put("Auto enable timer", RegValue::binary("\x01"));
    put("Language", RegValue::text("Spanish"));
    put("TCP server port", RegValue::dword(5000));
    // The zero byte is built with a length because the literal "\0" converted to a std::string
    // would be empty, not one byte long.
    put("Warn on delete", RegValue::binary(std::string(1, '\0')));
    put("ADJUST_DAY_1", RegValue::dword(3));
    LoadSettings();
    // The stored flag has to load as true, or setting it to false below would change nothing and
    // the later checks would prove little.
    ASSERT_TRUE(Settings.autoEnableTimer);
    // Changed in Preferences for this run only.
    Settings.autoEnableTimer = false;
    Settings.french = true;
    Settings.tcpServerPort = 6000;
    Settings.warnOnDelete = true;
    ASSERT_TRUE(SaveSettings(true));

    // Still the 1 stored at the start, although the setting was false in memory when it was saved.
    EXPECT_EQ(stored("Auto enable timer"), RegValue::binary("\x01"));
    EXPECT_EQ(stored("Language"), RegValue::text("Spanish"));
    EXPECT_EQ(stored("TCP server port"), RegValue::dword(5000)) << "the link's own setting";
    EXPECT_EQ(stored("Warn on delete"), RegValue::binary(std::string(1, '\0')));
    EXPECT_EQ(stored("ADJUST_DAY_1"), RegValue::dword(3));
    // The counterpart to the values left alone: this one was changed in memory and never put in
    // the store, so it shows that the save did write.
    EXPECT_EQ(stored("French"), RegValue::binary("\x01"));
    // None of these was put in the store by the test, so finding them means the save wrote them.
    // COM_4 is the last of the four device rows.
    for (const char* name : {"Screen rows", "Lap difference", "Number of chip fields", "Backward compatibility", "COM_4"})
        EXPECT_TRUE(stored(name).has_value()) << name;
    // Also never put in the store, so a value here could only come from the save. COM_5 would be a
    // fifth row.
    for (const char* name : {"COM_5", "ETS_1", "Auto login", "Page number top"})
        EXPECT_FALSE(stored(name).has_value()) << name;
    LoadSettings();
    EXPECT_TRUE(Settings.autoEnableTimer) << "the next start reads the previous value";
}

}  // namespace
