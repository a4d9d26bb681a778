/*
 * Ties three things together for each online service: its constant row in kInfo, its availability
 * flag and its switch in raceState().sync. Toggling, restoring and saving all go through
 * updateSyncMarker, which turns the switch into the presence or absence of a file in raceFolder,
 * so that folder must be set first. Availability must be announced before a toggle or a restore,
 * because both keep an unavailable service off.
 */
#include "core/sync_switches.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/text_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kKeepRunSignUp = "RunSignUp will be synced with server.\nDo you want this control on?\n";

// Indexed by the numeric value of SyncService, so the rows must keep the order of the enumerators.
// Results has the value 2 and so takes the third row, with platform 10.
const SyncServiceInfo kInfo[] = {
    {"ChronoTrack Live", "CTLiveSyncWithServer.txt",
     "ChronoTrack Live synchronization with\nthe server is ON. Do you want it on?\n", 0},
    {"RunSignUp", "RunSignupSyncWithServer.txt", kKeepRunSignUp, 9},
    {"the results service", "QuoravelResultsSyncWithServer.txt", kKeepRunSignUp, 10},
    {"ZapEvent", "ZapEventSyncWithServer.txt", "ZapEvent will be synced with server.\nDo you want this control on?\n",
     0},
    {"Xact", "XactSyncWithServer.txt", "Xact will be synced with server.\nDo you want this control on?\n", 0},
    {"RTRT", "RTRTSyncWithServer.txt", "RTRT will be synced with server.\nDo you want this control on?\n", 8},
};

bool available_[std::size(kInfo)] = {};

size_t indexOf(SyncService service) { return static_cast<size_t>(service); }

}  // namespace

const SyncServiceInfo& syncServiceInfo(SyncService service) { return kInfo[indexOf(service)]; }

bool& syncSwitch(SyncService service) {
    SyncSwitches& s = raceState().sync;
    switch (service) {
    case SyncService::CtLive: return s.ctLive;
    case SyncService::RunSignUp: return s.runSignUp;
    case SyncService::Results: return s.results;
    case SyncService::ZapEvent: return s.zapEvent;
    case SyncService::Xact: return s.xact;
    case SyncService::Rtrt: break;
    }
    return s.rtrt;
}

void clearSyncSwitches() { raceState().sync = SyncSwitches{}; }

bool syncDownloadAvailable(SyncService service) { return available_[indexOf(service)]; }

void setSyncDownloadAvailable(SyncService service, bool available) { available_[indexOf(service)] = available; }

Installed<SyncSignIn>& syncSignInSlot() {
    static Installed<SyncSignIn> slot;
    return slot;
}

std::string syncMarkerPath(SyncService service) { return raceFolder + syncServiceInfo(service).markerFile; }

// Without a race folder nothing is touched, since the bare file name would point into the working
// directory. Removing a file that does not exist sets no error and counts as success.
bool updateSyncMarker(SyncService service) {
    if (raceFolder.empty()) return false;
    const std::string path = syncMarkerPath(service);
    if (syncSwitch(service)) {
        std::ofstream file(path, std::ios::trunc);
        if (file) return true;
        DebugLog("updateSyncMarker: cannot create %s", path.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::remove(path, error);
    if (!error) return true;
    DebugLog("updateSyncMarker: cannot remove %s", path.c_str());
    return false;
}

SyncToggle toggleSyncSwitch(SyncService service) {
    bool& on = syncSwitch(service);
    const SyncServiceInfo& info = syncServiceInfo(service);
    if (!on && !syncDownloadAvailable(service)) {
        infoBox("Synchronisation with %s is not available in this program:\nthe switch stays off.", info.name);
        return SyncToggle::Refused;
    }
    on = !on;
    if (info.platform) raceState().registrationPlatform = info.platform;
    updateSyncMarker(service);
    // Runs last, when the switch, platform and marker are already set; a marker that could not be
    // written does not undo the toggle.
    if (on && service == SyncService::Results) syncSignIn().signInStored();
    return on ? SyncToggle::On : SyncToggle::Off;
}

void restoreSyncSwitches() {
    for (SyncService service : kSyncServices) {
        bool& on = syncSwitch(service);
        const SyncServiceInfo& info = syncServiceInfo(service);
        const bool marked = exists(syncMarkerPath(service));
        if (!marked) {
            on = false;
        } else if (!syncDownloadAvailable(service)) {
            // The file stays for a program that can sync; this one does not ask.
            on = false;
            // The continue below skips the marker update at the end of the loop, which would see
            // the switch off and delete the file.
            DebugLog("restoreSyncSwitches: %s found, but %s is not synced here", info.markerFile, info.name);
            continue;
        } else {
            const char answer = yesNoCancelBox("%s", info.question);
            // Xact keeps syncing unless told No; the others sync only on Yes.
            on = service == SyncService::Xact ? answer != 'N' : answer == 'Y';
            // The last service kept on decides the platform: with RunSignUp (9) and Rtrt (8) both
            // kept, 8 remains.
            if (on && info.platform) raceState().registrationPlatform = info.platform;
            if (on && service != SyncService::CtLive && service != SyncService::Xact) syncSignIn().signIn(service);
        }
        if (service != SyncService::CtLive && service != SyncService::Xact) updateSyncMarker(service);
    }
}

void saveSyncMarkers() {
    // Without the availability test, a marker that restoreSyncSwitches left in place would be
    // deleted here, because its switch is off.
    for (SyncService service : {SyncService::RunSignUp, SyncService::ZapEvent, SyncService::Xact, SyncService::CtLive})
        if (syncDownloadAvailable(service)) updateSyncMarker(service);
}
