#pragma once
// The program settings: one process-wide record loaded from the settings store at start
// (LoadSettings) and written back when changed (SaveSettings), plus run-time fields that the
// race's update rules and menu toggles set.
//
// Threads: Settings belongs to the UI thread. It loads and saves the settings, reloads the
// race's rules, answers the menus and polls the device rows, so the read formats and the
// read processing read Settings directly. Any other thread (device connections, listeners,
// push buttons, file senders, workers) reads only the fields of type SharedSetting, which
// are atomic; whatever else such a thread needs it is handed when it starts (PBThread's
// event and switch kind), asks the poll for (runOnPollThread), or reads from a snapshot
// that the UI thread publishes (the race values of the update rules, RuleValues in
// racedb/update_rules.h). A field that a worker thread starts to read becomes a
// SharedSetting or part of such a snapshot.

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

// A field that threads other than the UI thread read. It copies, assigns and compares like
// its value, so that ProgramSettings stays a plain value type.
template <typename T>
class SharedSetting {
public:
    explicit SharedSetting(T value = T{}) : value_(value) {}
    SharedSetting(const SharedSetting& other) : value_(other.get()) {}
    SharedSetting& operator=(const SharedSetting& other) {
        set(other.get());
        return *this;
    }
    SharedSetting& operator=(T value) {
        set(value);
        return *this;
    }
    operator T() const { return get(); }
    T get() const { return value_.load(std::memory_order_relaxed); }
    void set(T value) { value_.store(value, std::memory_order_relaxed); }
    bool operator==(const SharedSetting& other) const { return get() == other.get(); }

private:
    std::atomic<T> value_;
};

// Longest texts the fields hold. A stored text longer than its field counts as absent.
inline constexpr size_t kLanesLength = 23;         // "Lane", "Lane_%d"
inline constexpr size_t kHostAddressLength = 47;   // "TCP server address_%d"
inline constexpr size_t kFolderPathLength = 511;   // "Save results dir", "Save entries dir", "External Editor"
inline constexpr size_t kBanditNumberLength = 15;  // "Bandit number"
inline constexpr size_t kFontNameLength = 31;      // "Default font"
inline constexpr size_t kAccessCodeLength = 15;    // "Keypad access code"
// Texts set by the race's update rules.
inline constexpr size_t kRaceNameLength = 79;
inline constexpr size_t kRaceCategoryLength = 15;
inline constexpr size_t kRaceDateLength = 15;
inline constexpr size_t kRaceTimeLength = 15;
inline constexpr size_t kRaceCityLength = 23;
inline constexpr size_t kRaceStateProvinceLength = 23;
inline constexpr size_t kRaceCountryLength = 15;
inline constexpr size_t kRaceTimeZoneLength = 23;
inline constexpr size_t kSmsProviderLength = 41;
inline constexpr size_t kSmsApiKeyLength = 15;
inline constexpr size_t kSmsFromPhoneLength = 47;

// The eight lines of the external-timer dialog.
inline constexpr int kDeviceRowCount = 8;

enum ProgramLanguage {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_FRENCH = 1,
    LANGUAGE_SPANISH = 2,
    LANGUAGE_PORTUGUESE = 3,
    LANGUAGE_JAPANESE = 4,
};

// Results-editor mode (EDIT RESULTS; "Edit res both" on is EDIT_RESULTS_BOTH).
enum EditResultsMode {
    EDIT_RESULTS_NONE = 0,
    EDIT_RESULTS_BIBS = 1,
    EDIT_RESULTS_TIMES = 2,
    EDIT_RESULTS_BOTH = 3,
    EDIT_RESULTS_NEITHER = 4,
};

// One line of the external-timer dialog; line n (0..7) is stored under the names ending "_<n+1>".
struct DeviceRowSettings {
    int device = 9;           // "Timer_%d": device code, stored as the device table's key
    int port = 0;             // "COM_%d": COM port or TCP port; 0 turns the line off
    int baud = 9600;          // "BAUD_%d" (written "Baud_%d")
    int tcp = 0;              // "TCP_%d": 1 when the line uses TCP
    int adjustDay = 0;        // "ADJUST_DAY_%d"
    bool started = true;      // "ETS_%d": Start (true) or Stop
    std::string hostAddress;  // "TCP Server Address_%d" (written "TCP server address_%d")
    std::string lanes = "*";  // "Lane_%d": "*", "Event(TM)" or an event number

    bool operator==(const DeviceRowSettings&) const = default;
};

struct ProgramSettings {
    // --- Stored in the settings store ---
    // The single timer of older set-ups: "Timer", "BAUD" (written "Baud"), "COM".
    int timerDevice = 9;
    int timerBaud = 9600;
    int timerPort = 1;
    std::array<DeviceRowSettings, kDeviceRowCount> deviceRows{};
    int pushButtonPort = 1;             // "Push Button COM" (written "Push button COM")
    std::string pushButtonLanes = "*";  // "Lane"

    std::string saveResultsDir;               // "Save results dir": results also go here
    std::string saveEntriesDir;               // "Save entries dir": data-file backups also go here
    std::string externalEditor = "xdg-open";  // "External Editor": opens text files
    std::string banditNumber = "0";           // "Bandit number": unregistered runner number
    int autoSaveCounts = 5;                   // "Auto save counts": 200 ms ticks between results saves; 0 off
    int maxSelectDifference = 2;              // "Maximum difference": seconds, for selects
    int htmlCharWidth = 0;                    // "HTML char width"
    int browseSearchField = 1;                // "Browse search field"
    int tcpServerPort = 0;                    // "TCP server port": 0 runs no multi-user server
    int devicePollBudgetMs = 40;              // "Device poll budget": ms of a 200 ms tick spent taking device reads
    int deviceQueueLimit = 1000000;           // "Device queue limit": lines a device row's connections may hold waiting
    SharedSetting<int> debug{0};              // "Debug": non-zero makes DebugLog write Debug.txt (any thread)

    bool autoSaveResults = true;             // "Auto save results"
    bool autoEnableTimer = false;            // "Auto enable timer": start device rows when a race opens
    bool newSwitch = true;                   // "New switch"
    bool autoRefresh = false;                // "Auto refresh"
    bool useRecordNumberInEnterEdit = true;  // "Use record number in Enter-Edit"
    bool instantResults = false;             // "Instant results"
    bool notFoundAdded = false;              // "Not found added"
    bool mergeMode = false;                  // "Merge mode"
    bool showSelects = false;                // "Show selects"
    bool showNames = true;                   // "Show names"
    bool saveAsciiBibs = false;              // "Save ASCII bibs"
    bool autoIncrementBibs = true;           // "Auto increment bibs"
    bool lockKeyboard = false;               // "Lock keyboard"
    bool saveAllResults = true;              // "Save all results"
    bool fractionalTimes = true;             // "Fractional times"
    bool printMergeErrors = false;           // "Print merge errors"
    bool noMergePopup = false;               // "No merge popup"
    bool timeFromTmEnter = false;            // "Time from TM enter"
    int language = LANGUAGE_ENGLISH;         // from the user's language; written as "Language"
    bool enterSameAsTab = false;             // "Enter same as Tab"
    bool showMissingChips = false;           // "Show missing chips"
    bool f9ClearsFields = true;              // "F9 clears fields"
    bool championChipAutoLoad = false;       // "ChampionChip auto-load"
    bool printerDialog = false;              // "Printer dialog"
    bool popupForDuplicates = true;          // "Pop-up for duplicates"
    bool mustArmToDelete = false;            // "Must arm to delete"
    bool warnOnDelete = true;                // "Warn on delete"
    bool listingsBeep = false;               // "Listings beep"
    bool typeAhead = true;                   // "Type ahead"
    bool autoLogin = false;                  // "Auto login"
    bool activeValidate = false;             // "Active validate"
    bool checkForRecordChanged = true;       // "Check for record changed"
    bool useAmbBib = false;                  // "Use AMB bib": bib id instead of chip id
    bool jChipFileLoading = false;           // "J-Chip file loading"
    bool pageNumberTop = true;               // "Page number top": false puts it at the bottom
    bool editorInsertMode = false;           // "Editor insert mode"
    // "Edit res both" stores whether this is EDIT_RESULTS_BOTH; EDIT RESULTS sets it too.
    int editResultsMode = EDIT_RESULTS_NONE;
    char jChipInitial = 'R';                  // "J-chip Initial character"
    std::string defaultFont = "Courier New";  // "Default font"
    std::string keypadAccessCode;  // "Keypad access code" as the timer set it (read only; never logged)
    // Stored by the workstation only.
    int screenRows = 25;                 // "Screen rows"
    bool backwardCompatibility = false;  // "Backward compatibility"
    bool french = false;                 // "French"

    // --- Run-time only ---
    int dateFormat = 1;      // DATE FORMAT, 1..8
    int currentYear2 = 0;    // last two digits of the year at load
    int currentCentury = 0;  // the year at load rounded down to hundreds
    int enterFontColor = 6;  // ENTER FONT COLOR
    int enterBgColor = 1;    // ENTER BG COLOR
    int resultsFontColor = 6;
    int resultsBgColor = 1;
    int chipFields = 1;          // CHIP FIELDS; stored by the workstation ("Number of chip fields")
    int lapDifference = 10;      // LAP DIFFERENCE, seconds; stored by the workstation ("Lap difference")
    int registrationSystem = 0;  // the current online registration system

    std::string raceName;      // RACE NAME
    std::string raceCategory;  // RACE CATEGORY
    std::string raceDate;      // RACE DATE as given, with its packed date, Julian day and year
    int racePackedDate = 0;
    int raceJulianDay = 0;
    int raceYear = 0;
    std::string raceTime;           // RACE TIME
    std::string raceCity;           // RACE CITY
    std::string raceStateProvince;  // RACE STATE PROVINCE
    std::string raceCountry;        // RACE COUNTRY
    std::string raceTimeZone;       // RACE TIME ZONE
    std::string smsProvider;        // SMS PROVIDER
    std::string smsApiKey;          // SMS API KEY
    std::string smsFromPhone;       // SMS FROM PHONE
    // Field numbers named by the update rules.
    int dateOfBirthField = 0;  // DATE OF BIRTH FIELD, BIRTH DATE FIELD
    int ageField = 0;
    int usatAgeField = 0;
    int monthField = 0;
    int dayField = 0;
    int yearField = 0;
    int smsPrefixField = 0;
    int modifiedField = 0;
    bool testSite = false;      // TEST SITE: online services use their test sites
    bool noSmsWarning = false;  // NO SMS WARNING
    int runSignUpInclude = 0;   // RUNSIGNUP INCLUDE

    bool operator==(const ProgramSettings&) const = default;
};

extern ProgramSettings Settings;

// Whose settings the block holds. The workstation (QVClient) shares the key with QVServer but
// keeps 4 device rows without "ADJUST_DAY_%d" and "ETS_%d", a few values of its own ("Screen
// rows", "Lap difference", "Number of chip fields", "Backward compatibility", "French"), texts
// of 127 characters at most, "Auto save results" off by default, "Auto enable timer" read but
// never written, and leaves "Auto login", "Page number top", "Warn on delete", "Language" and
// "TCP server port" (its link's, client_settings.h) to QVServer.
enum class SettingsProgram { Server, Workstation };
void setSettingsProgram(SettingsProgram program);
SettingsProgram settingsProgram();
inline constexpr int kWorkstationDeviceRows = 4;
inline constexpr size_t kWorkstationTextLength = 127;

// Fills Settings with the defaults and then the stored values. A stored value of the wrong
// kind, too long for its field or of a size its field cannot take keeps the default.
void LoadSettings();
// Writes every stored setting. Without force, writes only when Settings differs from what
// LoadSettings found; returns false when nothing was written or the store could not be saved.
bool SaveSettings(bool force);
