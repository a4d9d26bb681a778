/*
 * Keeps the open race's single location mapping, which the devices reach through ClientRaceParts.
 * The fetch only brings the file; the load then replaces the mapping according to the fetch's
 * status.
 */
#include "client/core/client_race_parts.h"

#include "client/core/remote_race_files.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/message_boxes.h"

namespace {
constexpr const char* kMappingFile = "events_mapping.ini";
std::unique_ptr<Dictionary> mapping;
}  // namespace

// Null before the first load and after the race closes; a pointer held across either a load or a
// free dangles.
Dictionary* ClientRaceParts::locationMapping() { return mapping.get(); }

FileStatus fetchClientLocationMapping(RemoteRaceFiles& files) { return files.fetch(kMappingFile); }

void loadClientLocationMapping(RemoteRaceFiles& files, FileStatus status) {
    if (status != FileStatus::Ok) DebugLog("loadClientLocationMapping: %s %s", kMappingFile, fileStatusText(status));
    const std::string path = files.localPath(kMappingFile);
    if (status == FileStatus::Ok) {
        mapping = std::make_unique<Dictionary>(path);
        return;
    }
    // A mapping the server lacks is not read from an older copy.
    mapping = std::make_unique<Dictionary>();
    // The empty mapping is still given the work copy's path.
    mapping->setFileName(path);
}

void freeClientLocationMapping() { mapping.reset(); }

// The text goes through "%s" so that a percent sign in it is not read as a format. An answer is
// always returned: true for 'Y', false for anything else.
std::optional<bool> ClientRaceParts::keepMappingFileAtOpen(const std::string& asked) {
    return yesNoBox("%s", asked.c_str()) == 'Y';
}
