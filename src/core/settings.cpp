#include "core/settings.h"

#include "core/registry.h"
#include "platform/settings_store.h"
#include "core/device_keys.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

ProgramSettings Settings;

namespace {

// What LoadSettings found; empty when the store could not be opened, so that the next save
// writes everything.
std::optional<ProgramSettings> savedCopy;

// The longest text the store can hand back (its read buffer is 256 bytes with the NUL).
constexpr size_t kStoredTextLimit = 255;

bool storedAsText(const char* name) {
    auto value = registryStore().get(kProgramKey, name);
    return value && value->kind == platform::RegKind::String;
}

// Flags and characters are one byte; true when the value was there.
bool readByte(const char* name, unsigned char& field) { return !storedAsText(name) && readRegByte(name, field); }

void readFlag(const char* name, bool& field) {
    unsigned char byte = field ? 1 : 0;
    if (readByte(name, byte)) field = byte != 0;
}

void readInt(const char* name, int& field) {
    if (!storedAsText(name)) readRegDword(name, field);
}

// readRegString takes texts only; a secret's text may be in the secret store, not the file.
bool readText(const char* name, std::string& field, size_t maxLength) {
    std::string text;
    if (!readRegString(name, text) || text.size() > maxLength) return false;
    field = std::move(text);
    return true;
}

// A device is stored as its key in the device table; an unknown or missing key is Time Machine.
void readDevice(const char* name, int& code) {
    std::string key;
    int found = readText(name, key, kStoredTextLimit) ? deviceCodeOfKey(key) : -1;
    code = found >= 0 ? found : kDefaultDeviceCode;
}

void writeDevice(const char* name, int& code) {
    if (code < 0 || code > kHighestDeviceCode) code = kDefaultDeviceCode;
    const char* key = deviceKeyOfCode(code);
    writeRegString(name, key ? key : deviceKeyOfCode(kDefaultDeviceCode));
}

void writeFlag(const char* name, bool value) { writeRegByte(name, value ? 1 : 0); }
void writeInt(const char* name, int value) { writeRegDword(name, static_cast<uint32_t>(value)); }

std::string rowName(const char* base, int row) { return std::string(base) + "_" + std::to_string(row + 1); }

SettingsProgram program = SettingsProgram::Server;

bool workstation() { return program == SettingsProgram::Workstation; }

int deviceRows() { return workstation() ? kWorkstationDeviceRows : kDeviceRowCount; }

// A text value: the workstation takes 127 characters at most.
bool readSetting(const char* name, std::string& field, size_t maxLength) {
    return readText(name, field, workstation() ? std::min(maxLength, kWorkstationTextLength) : maxLength);
}

// The user's language from the locale environment (the first of LC_ALL, LC_MESSAGES, LANG set).
int userLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* locale = std::getenv(variable);
        if (!locale || !*locale) continue;
        std::string_view code(locale);
        code = code.substr(0, code.find_first_of("_.@"));
        if (code == "es") return LANGUAGE_SPANISH;
        if (code == "fr") return LANGUAGE_FRENCH;
        if (code == "pt") return LANGUAGE_PORTUGUESE;
        if (code == "ja") return LANGUAGE_JAPANESE;
        return LANGUAGE_ENGLISH;
    }
    return LANGUAGE_ENGLISH;
}

const char* languageText(int language) {
    switch (language) {
    case LANGUAGE_FRENCH: return "French";
    case LANGUAGE_SPANISH: return "Spanish";
    case LANGUAGE_PORTUGUESE: return "Portuguese";
    case LANGUAGE_JAPANESE: return "Japanese";
    default: return "English";
    }
}

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void setSettingsProgram(SettingsProgram p) { program = p; }

SettingsProgram settingsProgram() { return program; }

void LoadSettings() {
    Settings = ProgramSettings{};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int year = local.tm_year + 1900;
    Settings.currentYear2 = year % 100;
    Settings.currentCentury = year / 100 * 100;

    if (!openRegKey()) {
        savedCopy.reset();
        return;
    }
    ProgramSettings& s = Settings;
    if (workstation()) s.autoSaveResults = false;
    readInt("COM", s.timerPort);
    readInt("Push Button COM", s.pushButtonPort);
    readDevice("Timer", s.timerDevice);
    readInt("BAUD", s.timerBaud);
    readSetting("Lane", s.pushButtonLanes, kLanesLength);
    readInt("Push Button COM", s.pushButtonPort);
    for (int row = 0; row < deviceRows(); ++row) {
        DeviceRowSettings& r = s.deviceRows[row];
        readInt(rowName("COM", row).c_str(), r.port);
        readInt(rowName("TCP", row).c_str(), r.tcp);
        if (!workstation()) readInt(rowName("ADJUST_DAY", row).c_str(), r.adjustDay);
        readSetting(rowName("TCP Server Address", row).c_str(), r.hostAddress, kHostAddressLength);
        readDevice(rowName("Timer", row).c_str(), r.device);
        readInt(rowName("BAUD", row).c_str(), r.baud);
        readSetting(rowName("Lane", row).c_str(), r.lanes, kLanesLength);
        if (!workstation()) readFlag(rowName("ETS", row).c_str(), r.started);
    }
    readSetting("Save results dir", s.saveResultsDir, kFolderPathLength);
    readSetting("Save entries dir", s.saveEntriesDir, kFolderPathLength);
    readSetting("External Editor", s.externalEditor, kFolderPathLength);
    readSetting("Bandit number", s.banditNumber, kBanditNumberLength);
    readInt("Auto save counts", s.autoSaveCounts);
    readInt("Maximum difference", s.maxSelectDifference);
    readInt("HTML char width", s.htmlCharWidth);
    readInt("Browse search field", s.browseSearchField);
    readInt("TCP server port", s.tcpServerPort);
    readInt("Device poll budget", s.devicePollBudgetMs);
    readInt("Device queue limit", s.deviceQueueLimit);
    int debug = s.debug;
    readInt("Debug", debug);
    s.debug = debug;
    readFlag("Auto save results", s.autoSaveResults);
    readFlag("Auto enable timer", s.autoEnableTimer);
    readFlag("New switch", s.newSwitch);
    readFlag("Auto refresh", s.autoRefresh);
    readFlag("Use record number in Enter-Edit", s.useRecordNumberInEnterEdit);
    readFlag("Instant results", s.instantResults);
    readFlag("Not found added", s.notFoundAdded);
    readFlag("Merge mode", s.mergeMode);
    readFlag("Show selects", s.showSelects);
    readFlag("Show names", s.showNames);
    readFlag("Save ASCII bibs", s.saveAsciiBibs);
    readFlag("Auto increment bibs", s.autoIncrementBibs);
    readFlag("Lock keyboard", s.lockKeyboard);
    readFlag("Save all results", s.saveAllResults);
    readFlag("Fractional times", s.fractionalTimes);
    readFlag("Print merge errors", s.printMergeErrors);
    readFlag("No merge popup", s.noMergePopup);
    readFlag("Time from TM enter", s.timeFromTmEnter);
    // "French" is an old value nothing uses, and "Language" is written only.
    readFlag("Enter same as Tab", s.enterSameAsTab);
    readFlag("Show missing chips", s.showMissingChips);
    readFlag("F9 clears fields", s.f9ClearsFields);
    readFlag("ChampionChip auto-load", s.championChipAutoLoad);
    readFlag("Printer dialog", s.printerDialog);
    readFlag("Pop-up for duplicates", s.popupForDuplicates);
    readFlag("Must arm to delete", s.mustArmToDelete);
    if (!workstation()) readFlag("Warn on delete", s.warnOnDelete);
    readFlag("Listings beep", s.listingsBeep);
    readFlag("Type ahead", s.typeAhead);
    if (!workstation()) readFlag("Auto login", s.autoLogin);
    readFlag("Active validate", s.activeValidate);
    readFlag("Check for record changed", s.checkForRecordChanged);
    readFlag("Use AMB bib", s.useAmbBib);
    readFlag("J-Chip file loading", s.jChipFileLoading);
    if (!workstation()) readFlag("Page number top", s.pageNumberTop);
    readFlag("Editor insert mode", s.editorInsertMode);
    if (unsigned char editBoth = 0; readByte("Edit res both", editBoth))
        s.editResultsMode = editBoth ? EDIT_RESULTS_BOTH : EDIT_RESULTS_NONE;
    if (auto initial = static_cast<unsigned char>(s.jChipInitial); readByte("J-chip Initial character", initial))
        s.jChipInitial = static_cast<char>(initial);
    readSetting("Default font", s.defaultFont, kFontNameLength);
    readSetting("Keypad access code", s.keypadAccessCode, kAccessCodeLength);
    if (workstation()) {
        readInt("Screen rows", s.screenRows);
        readInt("Lap difference", s.lapDifference);
        readInt("Number of chip fields", s.chipFields);
        if (s.chipFields < 1) s.chipFields = 1;
        readFlag("Backward compatibility", s.backwardCompatibility);
        readFlag("French", s.french);
    }
    closeRegKey();

    s.language = userLanguage();
    // The workstation takes the bandit number as it stands.
    if (!workstation()) s.banditNumber = trimBlanks(s.banditNumber);
    savedCopy = Settings;
}

bool SaveSettings(bool force) {
    if (!force && savedCopy && Settings == *savedCopy) return false;
    if (!openRegKey()) return false;
    ProgramSettings& s = Settings;
    writeInt("COM", s.timerPort);
    writeDevice("Timer", s.timerDevice);
    writeInt("Baud", s.timerBaud);
    writeRegString("Lane", s.pushButtonLanes);
    for (int row = 0; row < deviceRows(); ++row) {
        DeviceRowSettings& r = s.deviceRows[row];
        writeInt(rowName("COM", row).c_str(), r.port);
        writeInt(rowName("TCP", row).c_str(), r.tcp);
        if (!workstation()) writeInt(rowName("ADJUST_DAY", row).c_str(), r.adjustDay);
        writeRegString(rowName("TCP server address", row).c_str(), r.hostAddress);
        writeDevice(rowName("Timer", row).c_str(), r.device);
        writeInt(rowName("Baud", row).c_str(), r.baud);
        writeRegString(rowName("Lane", row).c_str(), r.lanes);
        if (!workstation()) writeFlag(rowName("ETS", row).c_str(), r.started);
    }
    writeFlag("New switch", s.newSwitch);
    if (!workstation()) {
        writeFlag("Auto enable timer", s.autoEnableTimer);
        writeFlag("Auto login", s.autoLogin);
    }
    writeInt("Push button COM", s.pushButtonPort);
    writeFlag("Auto refresh", s.autoRefresh);
    writeFlag("Instant results", s.instantResults);
    writeFlag("Not found added", s.notFoundAdded);
    writeFlag("Merge mode", s.mergeMode);
    writeFlag("Show selects", s.showSelects);
    writeFlag("Show names", s.showNames);
    writeFlag("Auto increment bibs", s.autoIncrementBibs);
    writeFlag("Save ASCII bibs", s.saveAsciiBibs);
    writeInt("Maximum difference", s.maxSelectDifference);
    writeFlag("Auto save results", s.autoSaveResults);
    writeInt("Auto save counts", s.autoSaveCounts);
    writeInt("HTML char width", s.htmlCharWidth);
    if (!workstation()) writeInt("TCP server port", s.tcpServerPort);
    writeInt("Device poll budget", s.devicePollBudgetMs);
    writeInt("Device queue limit", s.deviceQueueLimit);
    writeInt("Debug", s.debug);
    writeFlag("Lock keyboard", s.lockKeyboard);
    writeRegString("Save results dir", s.saveResultsDir);
    writeRegString("Save entries dir", s.saveEntriesDir);
    writeRegString("Bandit number", s.banditNumber);
    writeRegString("Default font", s.defaultFont);
    writeFlag("Save all results", s.saveAllResults);
    writeFlag("Fractional times", s.fractionalTimes);
    writeFlag("Print merge errors", s.printMergeErrors);
    writeFlag("No merge popup", s.noMergePopup);
    writeFlag("Time from TM enter", s.timeFromTmEnter);
    writeInt("Browse search field", s.browseSearchField);
    writeFlag("Show missing chips", s.showMissingChips);
    writeFlag("F9 clears fields", s.f9ClearsFields);
    writeFlag("French", workstation() && s.french);
    writeFlag("Listings beep", s.listingsBeep);
    writeFlag("Type ahead", s.typeAhead);
    writeFlag("Enter same as Tab", s.enterSameAsTab);
    writeFlag("Printer dialog", s.printerDialog);
    writeFlag("Pop-up for duplicates", s.popupForDuplicates);
    writeFlag("Use record number in Enter-Edit", s.useRecordNumberInEnterEdit);
    writeFlag("ChampionChip auto-load", s.championChipAutoLoad);
    writeFlag("Use AMB bib", s.useAmbBib);
    writeFlag("J-Chip file loading", s.jChipFileLoading);
    writeFlag("Must arm to delete", s.mustArmToDelete);
    writeFlag("Check for record changed", s.checkForRecordChanged);
    writeFlag("Active validate", s.activeValidate);
    if (!workstation()) writeFlag("Page number top", s.pageNumberTop);
    writeFlag("Edit res both", s.editResultsMode == EDIT_RESULTS_BOTH);
    writeFlag("Editor insert mode", s.editorInsertMode);
    if (!workstation()) writeFlag("Warn on delete", s.warnOnDelete);
    writeRegChar("J-chip Initial character", s.jChipInitial);
    writeRegString("External Editor", s.externalEditor);
    if (workstation()) {
        writeInt("Screen rows", s.screenRows);
        writeInt("Lap difference", s.lapDifference);
        writeInt("Number of chip fields", s.chipFields);
        writeFlag("Backward compatibility", s.backwardCompatibility);
    } else {
        writeRegString("Language", languageText(s.language));
    }
    // The saved copy stays as loaded: later saves write again while Settings differs from it.
    return closeRegKey();
}
