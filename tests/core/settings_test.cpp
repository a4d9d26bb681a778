/*
 * Checks how the program's settings travel between the global Settings, the registry calls and a
 * store file. A test points the registry at a file in a temporary folder, loads, edits fields and
 * saves, then reads the file through a second store so that only what reached the disk counts.
 * LoadSettings also keeps a copy of what it loaded; an unforced save compares with that copy and
 * writes only when something differs. Settings and the locale variables are shared by the whole
 * process, so tests set the ones they depend on first.
 */
#include "core/registry.h"
#include "core/settings.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using platform::RegKind;
using platform::RegValue;
using platform::SettingsStore;

namespace {

namespace fs = std::filesystem;

// The registry pointed at a store file of a temporary folder for one test.
class ScopedStore {
public:
    // The registry is given a pointer to the member, not a store of its own, so this object must
    // live as long as the registry calls that use it. The member is built before the body runs, so
    // the pointer is good from the start.
    explicit ScopedStore(fs::path file) : store_(std::move(file)) { setRegistryStoreForTesting(&store_); }
    // The registry lets go of the store before the member is destroyed, since members go after the
    // destructor's body.
    ~ScopedStore() { setRegistryStoreForTesting(nullptr); }
    const fs::path& file() const { return store_.path(); }

private:
    SettingsStore store_;
};

// Sets all three variables in each call, so neither the machine's locale nor an earlier test's
// shows through. A null or empty value removes the variable.
void setLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    auto set = [](const char* name, const char* value) {
        if (value && *value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
}

// What LoadSettings gives without stored values: the defaults and the year of today.
ProgramSettings defaultsOfToday(int language) {
    ProgramSettings expected;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900. For 2031 it is 131, which gives a two-digit year of 31 and a
    // century of 2000.
    expected.currentYear2 = (local.tm_year + 1900) % 100;
    expected.currentCentury = (local.tm_year + 1900) / 100 * 100;
    expected.language = language;
    return expected;
}

// A flag is stored as binary data of one byte with the value 0 or 1, not as the digit's character.
RegValue flag(int on) { return RegValue::binary(std::string(1, static_cast<char>(on))); }
RegValue dword(uint32_t v) { return RegValue::dword(v); }
RegValue text(const std::string& s) { return RegValue::text(s); }

// Every value a save writes, in the order it writes them, with the defaults' values.
std::vector<std::pair<std::string, RegValue>> defaultValuesInSaveOrder() {
    // The order of this list is part of the check: expectEveryValueWritten compares it with the
    // order of the names in the file. A new setting has to be entered at the place where the save
    // writes it.
    std::vector<std::pair<std::string, RegValue>> v = {
        {"COM", dword(1)}, {"Timer", text("TIMEMACH")}, {"Baud", dword(9600)}, {"Lane", text("*")}};
    // The names count rows from 1 while deviceRows counts from 0, so "COM_1" belongs to
    // deviceRows[0]. Eight rows of eight values give 64 entries.
    for (int n = 1; n <= 8; ++n) {
        std::string d = std::to_string(n);
        v.insert(v.end(), {{"COM_" + d, dword(0)},
                           {"TCP_" + d, dword(0)},
                           {"ADJUST_DAY_" + d, dword(0)},
                           {"TCP server address_" + d, text("")},
                           {"Timer_" + d, text("TIMEMACH")},
                           {"Baud_" + d, dword(9600)},
                           {"Lane_" + d, text("*")},
                           {"ETS_" + d, flag(1)}});
    }
    // This value has the integer kind but holds a single byte, so it is put together by hand
    // instead of through dword().
    RegValue jChip;
    jChip.kind = RegKind::Dword;
    jChip.data = "R";
    v.insert(v.end(), {{"New switch", flag(1)},
                       {"Auto enable timer", flag(0)},
                       {"Auto login", flag(0)},
                       {"Push button COM", dword(1)},
                       {"Auto refresh", flag(0)},
                       {"Instant results", flag(0)},
                       {"Not found added", flag(0)},
                       {"Merge mode", flag(0)},
                       {"Show selects", flag(0)},
                       {"Show names", flag(1)},
                       {"Auto increment bibs", flag(1)},
                       {"Save ASCII bibs", flag(0)},
                       {"Maximum difference", dword(2)},
                       {"Auto save results", flag(1)},
                       {"Auto save counts", dword(5)},
                       {"HTML char width", dword(0)},
                       {"TCP server port", dword(0)},
                       {"Device poll budget", dword(40)},
                       {"Device queue limit", dword(1000000)},
                       {"Debug", dword(0)},
                       {"Lock keyboard", flag(0)},
                       {"Save results dir", text("")},
                       {"Save entries dir", text("")},
                       {"Bandit number", text("0")},
                       {"Default font", text("Courier New")},
                       {"Save all results", flag(1)},
                       {"Fractional times", flag(1)},
                       {"Print merge errors", flag(0)},
                       {"No merge popup", flag(0)},
                       {"Time from TM enter", flag(0)},
                       {"Browse search field", dword(1)},
                       {"Show missing chips", flag(0)},
                       {"F9 clears fields", flag(1)},
                       {"French", flag(0)},
                       {"Listings beep", flag(0)},
                       {"Type ahead", flag(1)},
                       {"Enter same as Tab", flag(0)},
                       {"Printer dialog", flag(0)},
                       {"Pop-up for duplicates", flag(1)},
                       {"Use record number in Enter-Edit", flag(1)},
                       {"ChampionChip auto-load", flag(0)},
                       {"Use AMB bib", flag(0)},
                       {"J-Chip file loading", flag(0)},
                       {"Must arm to delete", flag(0)},
                       {"Check for record changed", flag(1)},
                       {"Active validate", flag(0)},
                       {"Page number top", flag(1)},
                       {"Edit res both", flag(0)},
                       {"Editor insert mode", flag(0)},
                       {"Warn on delete", flag(1)},
                       {"J-chip Initial character", jChip},
                       {"External Editor", text("xdg-open")},
                       {"Language", text("English")}});
    return v;
}

void expectEveryValueWritten(const fs::path& file) {
    // A store of its own reads the file afresh, so values that the saving store merely holds in
    // memory cannot pass.
    SettingsStore written(file);
    ASSERT_TRUE(written.load());
    auto expected = defaultValuesInSaveOrder();
    std::vector<std::string> names;
    for (const auto& [name, value] : expected) {
        names.push_back(name);
        EXPECT_EQ(written.get(kProgramKey, name), value) << name;
    }
    // The loop above finds missing or wrong values; comparing the whole list also finds extra
    // names and a changed order.
    EXPECT_EQ(written.valueNames(kProgramKey), names);
}

TEST(Settings, EmptyStoreGivesTheDefaultsAndOnlyAForcedSaveWritesThem) {
    qvtest::TempDir dir;
    ScopedStore store(dir / "settings.reg");
    setLocale(nullptr, nullptr, "en_GB.UTF-8");
    // A value that is not the default, to show that loading from an empty store resets fields left
    // over from before.
    Settings.debug = 5;
    LoadSettings();
    EXPECT_TRUE(Settings == defaultsOfToday(LANGUAGE_ENGLISH));

    // Nothing differs from the copy taken at load, so the save reports false and does not even
    // create the file.
    EXPECT_FALSE(SaveSettings(false));
    EXPECT_FALSE(fs::exists(store.file()));

    EXPECT_TRUE(SaveSettings(true));
    expectEveryValueWritten(store.file());
}

// A UNIX socket where the store file should be: it exists but cannot be opened, even by root.
void makeUnopenableFile(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address has room for a short path only, and the terminator must fit too; a longer path
    // would be cut and the socket made elsewhere.
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // Binding creates the entry in the file system, and closing the descriptor leaves it there.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(Settings, StoreThatCannotBeOpenedKeepsTheDefaultsAndTheNextSaveWritesEverything) {
    qvtest::TempDir dir;
    {
        // An earlier load left a copy equal to what the failed load gives.
        ScopedStore empty(dir / "empty.reg");
        // This locale gives English, the language a failed load ends with, so the copy left here
        // matches the later settings in every field.
        setLocale(nullptr, nullptr, "C");
        LoadSettings();
    }
    // Spanish here would show in Settings.language if the failed load still looked at the locale.
    setLocale(nullptr, nullptr, "es_ES.UTF-8");
    {
        makeUnopenableFile(dir / "settings.reg");
        ScopedStore unopenable(dir / "settings.reg");
        LoadSettings();
    }
    // The language is not looked up either.
    EXPECT_TRUE(Settings == defaultsOfToday(LANGUAGE_ENGLISH));

    ScopedStore store(dir / "other.reg");
    // Unforced, and the settings equal the copy of the earlier load. The save can write everything
    // only if the failed load has made that copy count no longer.
    EXPECT_TRUE(SaveSettings(false));
    expectEveryValueWritten(store.file());
}

// Changes fields of each kind, saves, and loads them back through a second store. Texts at their
// full length and the highest device code are among them, so a limit that is one too small shows.
TEST(Settings, RoundTripThroughTheStoreFile) {
    qvtest::TempDir dir;
    setLocale(nullptr, nullptr, "pt_BR.UTF-8");
    ProgramSettings edited;
    {
        ScopedStore store(dir / "settings.reg");
        LoadSettings();
        ProgramSettings& s = Settings;
        s.timerDevice = 25;
        s.timerBaud = 4800;
        s.timerPort = 3;
        s.pushButtonPort = 6;
        s.pushButtonLanes = "E";
        for (int row = 0; row < kDeviceRowCount; ++row) {
            DeviceRowSettings& r = s.deviceRows[row];
            // Row 0 gets code 0 and rows 1 to 7 get 38 to 44, which ends at the highest code.
            r.device = row == 0 ? 0 : 37 + row;  // "727", then Orvane Club ... BlueBox
            r.port = 10000 + row;
            r.baud = 115200;
            r.tcp = row % 2;
            r.adjustDay = 1;
            // Rows 0, 3 and 6 are off and the others on, so a row read from its neighbour's value
            // is likely to show.
            r.started = row % 3 != 0;
            // Row 7 takes the longest address, and below it the longest lanes text, that the
            // fields accept.
            r.hostAddress = row == 7 ? std::string(kHostAddressLength, 'h') : "10.0.0." + std::to_string(row);
            r.lanes = row == 7 ? std::string(kLanesLength, '9') : "Event(TM)";
        }
        s.saveResultsDir = "/srv/results/";
        s.saveEntriesDir = "/srv/entries/";
        s.externalEditor = "gedit";
        s.banditNumber = "9999";
        s.autoSaveCounts = 900;
        s.maxSelectDifference = 5;
        s.htmlCharWidth = 8;
        s.browseSearchField = 3;
        s.tcpServerPort = 5500;
        s.debug = 1;
        s.autoSaveResults = false;
        s.autoEnableTimer = true;
        s.showNames = false;
        s.useAmbBib = true;
        s.pageNumberTop = false;
        s.editorInsertMode = true;
        s.editResultsMode = EDIT_RESULTS_BOTH;
        s.jChipInitial = 'J';
        s.defaultFont = std::string(kFontNameLength, 'F');
        EXPECT_TRUE(SaveSettings(false));
        // The copy taken at load stays, so a second save writes again.
        EXPECT_TRUE(SaveSettings(false));
        // Copied after the saves, because a save may correct a field in place, as it does with
        // device codes out of range.
        edited = Settings;
    }
    ScopedStore reopened(dir / "settings.reg");
    // Cleared first, so that the edited values can come only from the file.
    Settings = ProgramSettings{};
    LoadSettings();
    EXPECT_TRUE(Settings == edited);
    // The locale is still the Portuguese one set at the top of the test.
    EXPECT_EQ(Settings.language, LANGUAGE_PORTUGUESE);
    EXPECT_EQ(Settings.deviceRows[7].device, 44);
    EXPECT_EQ(Settings.deviceRows[7].hostAddress.size(), kHostAddressLength);
    // A load followed by no edit leaves nothing to save.
    EXPECT_FALSE(SaveSettings(false));
}

struct StoredValueCase {
    const char* what;
    const char* name;
    std::optional<RegValue> stored;  // nullopt: not in the store
    // Called after LoadSettings, so it reads the field as loaded and not as it was when the table
    // was built.
    std::function<std::string()> loaded;
    std::string expected;
};

TEST(Settings, ValuesOfTheWrongKindOrTooLongCountAsAbsent) {
    RegValue oneByteInteger;
    oneByteInteger.kind = RegKind::Dword;
    oneByteInteger.data = "J";
    const ProgramSettings& s = Settings;
    auto str = [](int v) { return std::to_string(v); };
    // A refused value leaves the default: 9 for a device, "*" for lanes. Value names match in any
    // case, so "baud_2" is found, but device keys do not: "RFID" gives 34 while "rfid" counts as
    // unknown. A text one character too long is dropped whole, not cut to fit.
    const StoredValueCase cases[] = {
        {"unknown device key", "Timer_3", text("NOT_A_DEVICE"), [&] { return str(s.deviceRows[2].device); }, "9"},
        {"device key in another case", "Timer_4", text("rfid"), [&] { return str(s.deviceRows[3].device); }, "9"},
        {"known device key", "Timer_1", text("RFID"), [&] { return str(s.deviceRows[0].device); }, "34"},
        {"row-0 device key", "Timer", text("AMB"), [&] { return str(s.timerDevice); }, "25"},
        {"flag stored as 4 bytes", "Auto enable timer", dword(1), [&] { return str(s.autoEnableTimer); }, "0"},
        {"default-on flag as 4 bytes", "Show names", dword(0), [&] { return str(s.showNames); }, "1"},
        {"flag stored as text", "Warn on delete", text("0"), [&] { return str(s.warnOnDelete); }, "1"},
        {"integer stored as text", "COM_1", text("3"), [&] { return str(s.deviceRows[0].port); }, "0"},
        {"300-character folder", "Save results dir", text(std::string(300, 'x')), [&] { return s.saveResultsDir; }, ""},
        {"lanes longer than the field", "Lane_2", text(std::string(kLanesLength + 1, '1')),
         [&] { return s.deviceRows[1].lanes; }, "*"},
        {"font longer than the field", "Default font", text(std::string(kFontNameLength + 1, 'f')),
         [&] { return s.defaultFont; }, "Courier New"},
        {"address as long as the field", "TCP server address_8", text(std::string(kHostAddressLength, 'a')),
         [&] { return s.deviceRows[7].hostAddress; }, std::string(kHostAddressLength, 'a')},
        {"started off", "ETS_5", flag(0), [&] { return str(s.deviceRows[4].started); }, "0"},
        {"started absent", "ETS_6", std::nullopt, [&] { return str(s.deviceRows[5].started); }, "1"},
        {"edit results both", "Edit res both", flag(1), [&] { return str(s.editResultsMode); }, "3"},
        {"bandit number with blanks", "Bandit number", text("  42  "), [&] { return s.banditNumber; }, "42"},
        {"baud in another case", "baud_2", dword(19200), [&] { return str(s.deviceRows[1].baud); }, "19200"},
        {"push button port in another case", "Push button COM", dword(4), [&] { return str(s.pushButtonPort); }, "4"},
        {"J-chip initial as a 1-byte integer", "J-chip Initial character", oneByteInteger,
         [&] { return std::string(1, s.jChipInitial); }, "J"},
        {"keypad access code set by hand", "Keypad access code", text("8675309"), [&] { return s.keypadAccessCode; },
         "8675309"},
    };
    qvtest::TempDir dir;
    {
        SettingsStore file(dir / "settings.reg");
        for (const auto& c : cases)
            if (c.stored) file.set(kProgramKey, c.name, *c.stored);
        // The file must be on disk before the second store opens it below.
        ASSERT_TRUE(file.flush());
    }
    ScopedStore store(dir / "settings.reg");
    LoadSettings();
    for (const auto& c : cases) EXPECT_EQ(c.loaded(), c.expected) << c.what;
}

// Every reader of the program key, not only LoadSettings: a value of another kind is not there.
TEST(Settings, RegistryReadsTakeOnlyValuesOfTheirKind) {
    // Names the registry call a case goes through; the switch below turns it into the call.
    enum Reader { Byte, Dword, Text, Binary };
    struct Case {
        const char* what;
        RegValue stored;
        Reader reader;
        bool found;
    };
    // Some refused values hold bytes the reader could have used: binary 07 00 00 00 is 7 in
    // little-endian order, and 0x41414141 spells AAAA. Only the kind can turn them away.
    const Case cases[] = {
        {"integer as integer", RegValue::dword(7), Dword, true},
        {"text as integer", RegValue::text("7"), Dword, false},
        {"binary as integer", RegValue::binary(std::string("\x07\0\0\0", 4)), Dword, false},
        {"text as text", RegValue::text("seven"), Text, true},
        {"integer as text", RegValue::dword(0x41414141), Text, false},
        {"binary as text", RegValue::binary("seven"), Text, false},
        {"binary as byte", RegValue::binary("\x01"), Byte, true},
        {"text as byte", RegValue::text("1"), Byte, false},
        {"binary as binary", RegValue::binary("abc"), Binary, true},
        {"text as binary", RegValue::text("abc"), Binary, false},
        {"integer as binary", RegValue::dword(7), Binary, false},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same name, so a value left by the case before cannot be what is
        // found.
        registryStore().set(kProgramKey, "Kind test", c.stored);
        bool found = false;
        switch (c.reader) {
        case Byte: {
            unsigned char b = 0;
            found = readRegByte("Kind test", b);
            break;
        }
        case Dword: {
            uint32_t v = 0;
            found = readRegDword("Kind test", v);
            break;
        }
        case Text: {
            std::string t;
            found = readRegString("Kind test", t);
            break;
        }
        case Binary: {
            char buffer[16];
            // Passes the room in the buffer, far more than the three bytes of "abc", so a refusal
            // here is not about size.
            uint32_t size = sizeof buffer;
            found = readRegBinary("Kind test", buffer, size);
            break;
        }
        }
        EXPECT_EQ(found, c.found) << c.what;
    }
}

struct LanguageCase {
    // A null pointer in these three fields means that the variable is not set.
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int language;
    const char* saved;
};

TEST(Settings, LanguageComesFromTheLocaleAndIsSavedAsText) {
    // LC_ALL wins over LC_MESSAGES, and that over LANG: with fr, es and ja set together the result
    // is French. The language part must match as a whole, so "esperanto" is not taken for "es" and
    // falls back to English.
    const LanguageCase cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", LANGUAGE_JAPANESE, "Japanese"},
        {nullptr, nullptr, "es_MX.UTF-8", LANGUAGE_SPANISH, "Spanish"},
        {nullptr, nullptr, "fr_CA", LANGUAGE_FRENCH, "French"},
        {nullptr, nullptr, "pt", LANGUAGE_PORTUGUESE, "Portuguese"},
        {nullptr, nullptr, "C", LANGUAGE_ENGLISH, "English"},
        {nullptr, nullptr, nullptr, LANGUAGE_ENGLISH, "English"},
        {"fr_FR.UTF-8", "es_ES.UTF-8", "ja_JP", LANGUAGE_FRENCH, "French"},
        {nullptr, "es_ES@euro", "fr_FR", LANGUAGE_SPANISH, "Spanish"},
        {nullptr, nullptr, "esperanto", LANGUAGE_ENGLISH, "English"},
    };
    qvtest::TempDir dir;
    ScopedStore store(dir / "settings.reg");
    for (const auto& c : cases) {
        // Null names are replaced by empty text, since a null pointer must not be added to a
        // std::string.
        std::string what = std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "") +
                           " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "") + " LANG=" + (c.lang ? c.lang : "");
        setLocale(c.lcAll, c.lcMessages, c.lang);
        // From the second case on the file holds the language saved by the case before, such as
        // Japanese when the locale says Spanish. The locale must win over that text.
        LoadSettings();
        EXPECT_EQ(Settings.language, c.language) << what;
        // Forced, because right after a load an unforced save finds nothing changed and returns
        // false.
        ASSERT_TRUE(SaveSettings(true)) << what;
        SettingsStore written(store.file());
        EXPECT_EQ(written.get(kProgramKey, "Language"), text(c.saved)) << what;
    }
}

struct DeviceSaveCase {
    const char* what;
    // Returns a reference, so the same function serves to set the code before the save and to read
    // it afterwards.
    std::function<int&()> field;
    int code;
    const char* name;
    const char* savedKey;
    int codeAfterSave;
};

TEST(Settings, DeviceCodesAreSavedAsTheirKeys) {
    ProgramSettings& s = Settings;
    // Codes 50 and -3 lie outside the range that ends at 44: they are saved as TIMEMACH and become
    // 9 in memory. Code 32 is inside the range but has no key, so TIMEMACH is saved while the
    // field keeps 32. Code 0 is a device like the others, not a sign for none.
    const DeviceSaveCase cases[] = {
        {"row 0 above the highest code", [&]() -> int& { return s.timerDevice; }, 50, "Timer", "TIMEMACH", 9},
        {"negative code", [&]() -> int& { return s.deviceRows[0].device; }, -3, "Timer_1", "TIMEMACH", 9},
        {"code without an entry", [&]() -> int& { return s.deviceRows[1].device; }, 32, "Timer_2", "TIMEMACH", 32},
        {"highest code", [&]() -> int& { return s.deviceRows[2].device; }, 44, "Timer_3", "BLUEBOX", 44},
        {"code 0", [&]() -> int& { return s.deviceRows[3].device; }, 0, "Timer_4", "727", 0},
    };
    qvtest::TempDir dir;
    ScopedStore store(dir / "settings.reg");
    LoadSettings();
    // Each case has a field of its own, so all codes can be set first and one save covers them.
    for (const auto& c : cases) c.field() = c.code;
    ASSERT_TRUE(SaveSettings(false));
    SettingsStore written(store.file());
    for (const auto& c : cases) {
        EXPECT_EQ(written.get(kProgramKey, c.name), text(c.savedKey)) << c.what;
        EXPECT_EQ(c.field(), c.codeAfterSave) << c.what;
    }
}

TEST(Settings, SaveReportsAStoreThatCannotBeWritten) {
    qvtest::TempDir dir;
    // A plain file stands where the store's folder should be, so nothing can be created beneath
    // it, whatever rights the user has.
    qvtest::writeFile(dir / "not-a-folder", "x");
    ScopedStore store(dir / "not-a-folder" / "settings.reg");
    LoadSettings();
    // An unforced save also returns false when nothing has changed; forcing it leaves the failed
    // write as the reason.
    EXPECT_FALSE(SaveSettings(true));
}

}  // namespace
