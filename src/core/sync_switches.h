#pragma once
// The sync-with-server switches of the online services and their marker files. A switch that
// is on makes the main loop run its service's download once a minute; it survives a restart
// through an empty marker file in the race folder, and the user is asked at race open whether
// to keep it on. A switch turns on only for a service whose download the program carries
// out: one that would show "on" while nothing syncs is refused. UI thread.

#include "core/installed.h"
#include "core/race_state.h"

// In the order the switches are restored at race open and their downloads run.
enum class SyncService { CtLive, RunSignUp, Results, ZapEvent, Xact, Rtrt };
inline constexpr SyncService kSyncServices[] = {SyncService::CtLive,   SyncService::RunSignUp, SyncService::Results,
                                                SyncService::ZapEvent, SyncService::Xact,      SyncService::Rtrt};

struct SyncServiceInfo {
    const char* name;        // for messages
    const char* markerFile;  // in the race folder
    const char* question;    // asked at race open while the marker file exists
    int platform;            // the registration platform the switch sets; 0 none
};
const SyncServiceInfo& syncServiceInfo(SyncService service);

bool& syncSwitch(SyncService service);
void clearSyncSwitches();

// Whether the program carries out the service's sync download. The online part that builds a
// download says so at start-up; none does until then.
bool syncDownloadAvailable(SyncService service);
void setSyncDownloadAvailable(SyncService service, bool available);

// The marker file of the open race.
std::string syncMarkerPath(SyncService service);
// Brings the marker file in line with the switch: created empty when on, removed when off.
// False when it could not be created or removed.
bool updateSyncMarker(SyncService service);

enum class SyncToggle { On, Off, Refused };
// Flips the switch and its marker file. Turning on a service whose download is not available
// is refused with a message; the switch and the file stay as they were.
SyncToggle toggleSyncSwitch(SyncService service);

// Work of the online part that restoring and toggling start, installed by the program's
// wiring; the defaults sign in nowhere.
class SyncSignIn {
public:
    virtual ~SyncSignIn() = default;
    // Signs in to the service (credential dialog) when a switch is kept on at race open.
    virtual void signIn(SyncService) {}
    // Signs in with the stored credentials when the results-service switch is turned on.
    virtual void signInStored() {}
};
Installed<SyncSignIn>& syncSignInSlot();
inline SyncSignIn& syncSignIn() { return syncSignInSlot().get(); }

// At race open: each switch whose marker file exists is offered with its question. A
// service whose download is not available stays off and its file is kept for a program that
// can sync. Then the files follow the switches (except ChronoTrack Live and Xact, whose files
// stay until toggled).
void restoreSyncSwitches();

// At race close: the marker files of RunSignUp, ZapEvent, Xact and ChronoTrack Live follow
// their switches (those of services that cannot sync here are left alone).
void saveSyncMarkers();
