#include "online/downloads/active_registration_download.h"

#include "online/clients/active_library.h"
#include "core/dates.h"
#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/settings.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "racedb/record_store.h"

#include <cstdio>

namespace {

constexpr size_t kCredentialLength = 31;
constexpr size_t kPathLength = 63;

using DownloadRegistrationsFn = int (*)(const char*, const char*, const char*, const char*, const char*);

struct ResultText {
    int code;
    const char* text;
};

constexpr ResultText kResultTexts[] = {
    {1, "Server URL is missing from config file."},
    {3, "User information is missing."},
    {4, "Missing Date Range"},
    {9, "Can't Compile XML."},
    {12, "Unable to transfer XML document."},
    {13, "Unknown Error From Server."},
    {14, "No Registrations to download."},
    {15, "Bad path1 to .frm or .dta file."},
    {18, "The user cancelled the request."},
    {19, "The server returned an error."},
    {20, "Internet communication failed."},
    {21, "Unknown error from server."},
    {23, "Error saving registration to database."},
    {25, "Error creating internal objects."},
    {28, "Invalid login."},
    {29, "Missing ActiveCF.xml configuration file."},
    {102, "Could not find Event ID."},
    {4007, "File open failed."},
};

// The race date as month, day and two-digit year; "01/01/00" when the race has none.
std::string libraryDate() {
    const std::string iso = toIsoDate(Settings.raceDate, Settings.dateFormat);
    int year = 0, month = 0, day = 0;
    if (std::sscanf(iso.c_str(), "%d-%d-%d", &year, &month, &day) != 3 || month == 0) return "01/01/00";
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
    return text;
}

int recordCount() {
    int records = 0, live = 0;
    if (recordStore().count(records, live) != RecordStatus::Ok) return 0;
    return records;
}

}  // namespace

std::optional<ActiveDownloadArguments> activeDownloadArguments(ActiveDownloadMode mode, const std::string& login,
                                                               const std::string& password) {
    ActiveDownloadArguments args;
    args.login = login.substr(0, kCredentialLength);
    args.password = password.substr(0, kCredentialLength);
    args.racePath = raceFilePath();
    if (args.racePath.size() > kPathLength) {
        warningBox("Active Registration error:\n%s", "The race's folder path is too long for the Active library.");
        return std::nullopt;
    }
    if (mode == ActiveDownloadMode::Automatic) {
        args.raceName = Settings.raceName;
        args.raceDate = libraryDate();
    }
    return args;
}

std::string activeResultText(int code) {
    char text[256];
    for (const ResultText& r : kResultTexts)
        if (r.code == code) {
            std::snprintf(text, sizeof text, "Active Registration error:\n%s", r.text);
            return text;
        }
    std::snprintf(text, sizeof text, "Active registration error: %i", code);
    return text;
}

bool runActiveDownload(ActiveDownloadMode mode, const std::string& login, const std::string& password,
                       const std::function<void()>& beforeWriting) {
    if (loadActiveLibrary()) return false;  // the loader told why
    const std::optional<ActiveDownloadArguments> args = activeDownloadArguments(mode, login, password);
    if (!args) return false;
    if (beforeWriting) beforeWriting();
    const auto download = reinterpret_cast<DownloadRegistrationsFn>(activeLibrary().DownloadRegistrations);
    const int before = recordCount();
    DebugLog("runActiveDownload: mode %d", static_cast<int>(mode));
    const int result = download(args->login.c_str(), args->password.c_str(), args->racePath.c_str(),
                                args->raceName ? args->raceName->c_str() : nullptr,
                                args->raceDate ? args->raceDate->c_str() : nullptr);
    if (result != 0) {
        DebugLog("runActiveDownload: result %d", result);
        warningBox("%s", activeResultText(result).c_str());
        return false;
    }
    RecordEngine* database = raceDatabase().mainDatabase();
    if (!database || recordStore().reloadKeys(*database) != RecordStatus::Ok || !reloadRaceAfterImport())
        DebugLog("runActiveDownload: the race did not reload");
    infoBox("Active registration download completed.\nRegistrations downloaded: %d", recordCount() - before);
    return true;
}
