#include "racedb/listing_output_files.h"

#include "core/app_globals.h"
#include "core/race_paths.h"
#include "platform/file_access.h"
#include "platform/settings_store.h"
#include "racedb/written_files.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The extensions of what a listing writes.
constexpr std::string_view kOutputExtensions[] = {".txt", ".csv", ".tsv", ".htm", ".html",
                                                  ".pdf", ".json", ".xml", ".gru"};

// Files of those extensions that the race, its services and the server keep in the race
// folder. A file named after the race (its form, data, rules and their companions) is the
// race's too.
constexpr std::string_view kKeptFiles[] = {
    "QVClients.xml", "QVRoles.xml", "Events.xml", "error_log.txt", "raceInfo.txt", "IgnoredRawChipReads.txt",
    "sms_config.txt", "upload_last_modified.txt", "Debug.txt", "RunSignUpRace.txt", "RunSignUpRaces.txt",
    "RunSignUpJsonUpload.txt", "RunSignupSyncWithServer.txt", "PellmarkResultSets.txt", "PellmarkMapping.txt",
    "PellmarkRace.txt", "PellmarkRaces.txt", "CTLiveUpload.txt", "CTLiveRaces.txt", "CTLiveEvent.txt",
    "CTLiveEventMetaColumns.txt", "CTLiveSyncWithServer.txt", "CTLiveError.txt", "CTLiveConfig.xml",
    "ctlive_external_return.txt", "ctlive_results_return.txt", "tfrrs_response.txt", "TFRRSMeets.txt",
    "TFRRSMeet.txt", "RTRTMetadata.txt", "RTRTPutRegistrations.txt", "RTRTSyncWithServer.txt", "RTRTEvents.txt",
    "RTRTEvent.txt", "ActiveWorksRace.txt", "ActiveWorksRaces.txt", "ActiveWorksResultsRace.txt",
    "imATHLETERaces.txt", "imATHLETERace.txt", "ZapEventSyncWithServer.txt", "ZapEventEvents.txt",
    "ZapEventEvent.txt", "XactSyncWithServer.txt", "XactConfig.xml", "TheDrivenRaces.txt", "TheDrivenRace.txt",
    "SignMeUpRaces.txt", "SignMeUpRace.txt", "RaceItRaceStartID.xml", "RaceItEvent.xml", "RaceItConfig.xml",
    "RaceEntryRaces.txt", "RaceEntryRace.txt", "QuoravelResultsSyncWithServer.txt", "MyLapsRaces.txt",
    "MyLapsRace.txt", "GetMeRegisteredEvents.txt", "GetMeRegisteredEvent.txt", "EventbriteEvents.txt",
    "EventbriteEvent.txt", "ESEORaces.txt", "ESEORace.txt", "RunSignUpResultSets.txt", "XactEvent.txt",
    "XactEvents.txt", "XactVersion.txt", "PellmarkTranslatorMapping.txt", "ChronoTrackLiveState.txt",
    "MergeProb.txt", "BugSplatAdditionalFile.txt", "permission_test.txt", "races.json", "race.json"};

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && platform::equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool beginsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string commonFolder() { return (fs::path(homePath.empty() ? "." : homePath) / "Common").string(); }

// The record of listing outputs of the folder (race or Common) the real path lies in.
std::optional<WrittenFiles> outputsRecordOf(const std::string& real) {
    for (const std::string& folder : {raceFolder, commonFolder()})
        if (!folder.empty() && platform::realPathInside(folder, real)) return WrittenFiles(folder, kListingOutputsRecord);
    return std::nullopt;
}

}  // namespace

bool isListingOutputName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    bool output = false;
    for (std::string_view extension : kOutputExtensions) output = output || endsWithNoCase(fileName, extension);
    if (!output || fileName.size() < 5) return false;
    if (!raceName.empty() && beginsWithNoCase(fileName, raceName + ".")) return false;
    // A listing's finish-line video set-up.
    if (endsWithNoCase(fileName, ".VideoSetUp.txt")) return false;
    for (std::string_view kept : kKeptFiles)
        if (platform::equalsNoCase(fileName, kept)) return false;
    return true;
}

std::optional<std::string> pathInsideRaceOrCommon(const std::string& path) {
    if (path.empty() || raceFolder.empty()) return std::nullopt;
    fs::path p(path);
    if (p.is_relative()) p = fs::path(raceFolder) / p;
    const std::string named = platform::resolveExistingPath(p.lexically_normal().string());
    for (const std::string& folder : {raceFolder, commonFolder()}) {
        std::optional<fs::path> inside = platform::realPathInside(folder, named);
        if (!inside) continue;
        std::error_code error;
        fs::path root(folder);
        if (!root.has_filename()) root = root.parent_path();
        return (fs::weakly_canonical(root, error) / *inside).string();
    }
    return std::nullopt;
}

std::optional<std::string> workstationOutputPath(const std::string& path) {
    std::optional<std::string> real = pathInsideRaceOrCommon(path);
    if (!real || !isListingOutputName(*real)) return std::nullopt;
    // A folder of that name is no file to write.
    std::error_code error;
    if (fs::is_directory(*real, error)) return std::nullopt;
    return real;
}

std::optional<std::string> workstationOutputTarget(const std::string& path, bool& others) {
    others = false;
    std::optional<std::string> real = workstationOutputPath(path);
    if (!real) return std::nullopt;
    std::error_code error;
    if (!fs::exists(*real, error)) return real;
    std::optional<WrittenFiles> record = outputsRecordOf(*real);
    if (record && record->wroteIt(*real)) return real;
    others = true;
    return std::nullopt;
}

void noteListingOutputs(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::optional<std::string> real = pathInsideRaceOrCommon(path);
        if (!real || !isListingOutputName(*real)) continue;
        if (std::optional<WrittenFiles> record = outputsRecordOf(*real)) (void)record->note({*real});
    }
}
