/*
 * Checks the settings file and the registry-style calls on top of it. Store tests set values,
 * flush them and read the file back through a second SettingsStore or as raw text, so that memory
 * alone cannot satisfy them. Registry tests install a local store with setRegistryStoreForTesting,
 * work between openRegKey and closeRegKey, and uninstall it at the end. Failure cases check that
 * the old file, or the caller's variable, keeps its content.
 */
#include "core/registry.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

using platform::RegKind;
using platform::RegValue;
using platform::SettingsStore;

namespace {

// The hand-edited file below spells this key in another case, so finding its values through this
// constant also shows that key names match without regard to case.
constexpr const char* kKey = "Software\\Calverd Software\\Quoravel";

TEST(SettingsStore, RoundTripsAllKindsThroughTheFile) {
    qvtest::TempDir dir;
    auto file = dir / "settings.reg";
    {
        // The block ends this store before the next one loads, so what is read back can only have
        // come from the file.
        SettingsStore store(file);
        store.set(kKey, "Log Level", RegValue::dword(5));
        store.set(kKey, "Auto save results", RegValue::binary(std::string(1, '\1')));
        store.set(kKey, "External Editor", RegValue::text("C:\\x \"quoted\"\tcaf\xE9"));
        // Kind and data are separate: this value is a Dword holding one byte, not four. Both must
        // survive as they are, without widening the data or changing the kind.
        RegValue oneByte;
        oneByte.kind = RegKind::Dword;
        oneByte.data = "R";
        store.set(kKey, "J-chip Initial character", oneByte);
        ASSERT_TRUE(store.flush());
    }
    SettingsStore again(file);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.badLines(), 0);
    EXPECT_EQ(again.get(kKey, "log level"), RegValue::dword(5));
    EXPECT_EQ(again.get(kKey, "AUTO SAVE RESULTS")->data, std::string(1, '\1'));
    EXPECT_EQ(again.get(kKey, "External Editor")->data, "C:\\x \"quoted\"\tcaf\xE9");
    EXPECT_EQ(again.get(kKey, "J-chip Initial character")->kind, RegKind::Dword);
    EXPECT_EQ(again.get(kKey, "J-chip Initial character")->data, "R");
    // The file itself is UTF-8 and names the kinds.
    std::string text = qvtest::readFile(file);
    EXPECT_NE(text.find("\"Log Level\"=dword:00000005"), std::string::npos);
    EXPECT_NE(text.find("caf\xC3\xA9"), std::string::npos);
    // Only the user may read it: it holds service credentials.
    auto perms = std::filesystem::status(file).permissions();
    // Masking with all group and other bits leaves none only if every one of them is off; the
    // owner's bits are not looked at.
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(SettingsStore, TextsKeepEveryByteThroughSaves) {
    std::string everyByte;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. The text gets quotes, backslashes, line ends and NUL, all of which could break a
    // line-based file.
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    struct Case {
        const char* name;
        std::string key, valueName, text;
    };
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D, so plain conversion to
    // UTF-8 could lose them. Strings with a NUL inside are given their length, since the
    // constructor would otherwise stop at the NUL: "Na\0me\x81" is 6 bytes.
    const Case cases[] = {
        {"NUL in a text", kKey, "Header", std::string("a\0b", 3)},
        {"bytes without a character", kKey, "Header", "x\x81y\x8D\x8F\x90\x9Dz"},
        {"every byte", kKey, "Header", everyByte},
        {"NUL and 0x81 in a name", kKey, std::string("Na\0me\x81", 6), "text"},
        {"0x81 and 0x9D in a key", "Software\\Q\x81\x9D", "Header", "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        auto file = dir / "settings.reg";
        {
            SettingsStore store(file);
            store.set(c.key, c.valueName, RegValue::text(c.text));
            ASSERT_TRUE(store.flush());
        }
        const std::string firstSave = qvtest::readFile(file);
        // Two more rounds of load and save must give the same bytes as the first save; an escape
        // that was itself escaped again would make the file grow each time.
        for (int save = 0; save < 2; ++save) {
            SettingsStore again(file);
            ASSERT_TRUE(again.load());
            EXPECT_EQ(again.badLines(), 0);
            ASSERT_EQ(again.valueNames(c.key), std::vector<std::string>{c.valueName});
            EXPECT_EQ(again.get(c.key, c.valueName), RegValue::text(c.text));
            // Adding a value and removing it again leaves the content as it was loaded, so the
            // save that follows has to match the first.
            again.set(c.key, "Touched", RegValue::dword(static_cast<uint32_t>(save)));
            again.remove(c.key, "Touched");
            ASSERT_TRUE(again.flush());
            EXPECT_EQ(qvtest::readFile(file), firstSave);
        }
    }
}

TEST(SettingsStore, ReadsHandEditedFileAndSkipsBadLines) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir / "settings.reg",
                      "; edited by hand\n"
                      "[software\\calverd software\\QUORAVEL]\r\n"
                      "\"Timer_1\"=\"RFID\"\n"
                      "\"COM_1\"=dword:00000003\n"
                      "\"broken\"=dword:3\n"
                      "no quotes=1\n"
                      "\"Baud\"=hex:80,25,00,00\n");
    SettingsStore store(dir / "settings.reg");
    ASSERT_TRUE(store.load());
    // The two bad lines are the dword with one digit instead of eight and the name without quotes.
    // The comment, the line ending in CR LF and the hex line do not count.
    EXPECT_EQ(store.badLines(), 2);
    EXPECT_EQ(store.get(kKey, "timer_1")->data, "RFID");
    EXPECT_EQ(store.get(kKey, "Com_1"), RegValue::dword(3));
    EXPECT_EQ(store.get(kKey, "BAUD")->kind, RegKind::Binary);
    EXPECT_FALSE(store.get(kKey, "broken"));
}

TEST(SettingsStore, AFailedSaveLeavesTheOldFile) {
    qvtest::TempDir dir;
    auto file = dir / "settings.reg";
    qvtest::writeFile(file, "[k]\n\"a\"=\"1\"\n");
    SettingsStore store(file);
    store.set("k", "a", RegValue::text("2"));
    // Make the folder read-only so the temporary file cannot be made.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The result is only stored here; the folder is made writable again before any check, so the
    // later save and the cleanup can work.
    bool wrote = store.flush();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    // Root is not bound by the folder's permission bits, so the save may succeed there and these
    // two checks would not hold.
    if (::geteuid() != 0) {
        EXPECT_FALSE(wrote);
        EXPECT_EQ(qvtest::readFile(file), "[k]\n\"a\"=\"1\"\n");
    }
    // A failed flush must keep the change pending: this second one still has to write "2".
    ASSERT_TRUE(store.flush());
    SettingsStore again(file);
    // There is no explicit load, so get has to read the file by itself.
    EXPECT_EQ(again.get("k", "a")->data, "2");
}

TEST(Registry, ValuesThatDoNotFitTheirReadBufferCountAsAbsent) {
    qvtest::TempDir dir;
    SettingsStore store(dir / "settings.reg");
    setRegistryStoreForTesting(&store);
    ASSERT_TRUE(openRegKey());
    // A dword is four bytes and does not fit the single byte that readRegByte asks for below. For
    // strings, 255 characters are still read and 300 are not.
    EXPECT_TRUE(writeRegDword("Flag as dword", 1));
    EXPECT_TRUE(writeRegString("Long", std::string(300, 'x')));
    EXPECT_TRUE(writeRegString("Limit", std::string(255, 'y')));
    EXPECT_TRUE(writeRegByte("Flag", 1));
    // A starting value that is never stored shows that a refused read leaves the caller's variable
    // alone.
    unsigned char flag = 7;
    EXPECT_FALSE(readRegByte("Flag as dword", flag));
    EXPECT_EQ(flag, 7);
    EXPECT_TRUE(readRegByte("flag", flag));
    EXPECT_EQ(flag, 1);
    std::string text = "unchanged";
    EXPECT_FALSE(readRegString("Long", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(readRegString("Limit", text));
    EXPECT_EQ(text.size(), 255u);
    int missing = 9;
    EXPECT_FALSE(readRegDword("Nothing", missing));
    EXPECT_EQ(missing, 9);
    EXPECT_TRUE(closeRegKey());
    // The bracket wrote the store to its file.
    SettingsStore again(dir / "settings.reg");
    EXPECT_EQ(again.get(kProgramKey, "FLAG")->data, std::string(1, '\1'));
    // The store is a local of this test, so the registry calls must let go of it before it is
    // destroyed.
    setRegistryStoreForTesting(nullptr);
}

}  // namespace

namespace {

TEST(SettingsStore, AnUnreadableFileIsNeverReplaced) {
    qvtest::TempDir dir;
    // A folder where the file should be: it exists but cannot be read as a store.
    std::filesystem::create_directories(dir / "settings.reg");
    SettingsStore store(dir / "settings.reg");
    EXPECT_FALSE(store.load());
    store.set(kKey, "a", RegValue::dword(1));
    // The failed load has to be remembered: a save now would put just the value "a" in place of
    // content that was never read.
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.reg"));
}

TEST(Registry, ValuesOfAnotherKindCountAsAbsent) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir / "settings.reg",
                      "[Software\\Calverd Software\\Quoravel]\n\"COM_1\"=\"3\"\n\"Text\"=dword:00000001\n");
    SettingsStore store(dir / "settings.reg");
    setRegistryStoreForTesting(&store);
    ASSERT_TRUE(openRegKey());
    int port = 0;
    unsigned char flag = 0;
    std::string text = "kept";
    // Kinds are not converted: the text "3" is not read as the number 3, nor the dword 1 as a
    // text.
    EXPECT_FALSE(readRegDword("COM_1", port));
    EXPECT_FALSE(readRegByte("COM_1", flag));
    EXPECT_FALSE(readRegString("Text", text));
    EXPECT_EQ(text, "kept");
    closeRegKey();
    setRegistryStoreForTesting(nullptr);
}

}  // namespace
