#include "apps/qvserver/server_wiring.h"

#include "core/app_services.h"
#include "core/client_hooks.h"
#include "core/main_loop.h"
#include "listing/ftp_hand_off.h"
#include "listing/run_listing_file.h"
#include "messaging/ftp_thread.h"
#include "online/frontend/race_persistent_agent.h"
#include "racedb/data_entry.h"
#include "racedb/event_definitions.h"
#include "racedb/gui/selection_windows.h"
#include "racedb/master.h"
#include "racedb/race_auto_save.h"
#include "timing/chip_converter.h"
#include "timing/chip_status.h"
#include "timing/device_rows.h"
#include "timing/location_events.h"
#include "ui/instant_print_delivery.h"

namespace {

// The device rows: polled by the main loop and started with the race when "Auto enable timer"
// is on.
void connectTimingDevices() {
    mainLoop().hooks.pollDevices = [](long tick) { pollDeviceRows(tick); };
    mainLoop().hooks.readerProgress = chipStatusText;
    ClientHooks& hooks = clientHooks();
    hooks.stopDevices = stopDeviceRows;
    hooks.deviceRowCount = [] { return deviceRows().size(); };
    hooks.loadChipConverter = [] { loadChipConverter(); };
    installDeviceEventHooks();
    masterHooks().startDevices = [](Master&) { startSavedDeviceRows(); };
}

// Listings: the start-up listing when a race opens, and the main loop's auto-run listings.
void connectListings() {
    masterHooks().runStartupListing = [](Master&, const std::string& listing) { runListingForOpenRace(listing); };
    mainLoop().hooks.runAutoRunFile = [](const std::string& file) { runListingForOpenRace(file); };
}

// FTP sessions: listing runs start and close them.
void connectFtpSessions() {
    FtpSessionHooks& ftp = ftpSessionHooks();
    ftp.start = startFtpSession;
    ftp.close = closeFtpSession;
}

// The workers that use the open race stop, and are waited for, before its data is freed,
// however they were started: the device rows and the FTP session of listings.
void connectRaceStoppers() {
    masterHooks().raceOpened = [](Master& race) {
        race.addStopper("device rows", stopDeviceRows);
        race.addStopper("FTP session", stopFtpSession);
    };
}

// The open race's periodic saving and chip-file loading.
void connectRaceUpkeep() {
    mainLoop().hooks.autoSave = autoSaveRace;
    mainLoop().hooks.loadAutoChipFiles = loadAutoChipFiles;
}

void addServices() {
    addProgramService({[] { return RacePersistentAgent::CreateInstance(kRacePlatformStoreFile); },
                       [] { RacePersistentAgent::DestroyInstance(); }});
}

}  // namespace

void wireServerEngine() {
    static bool wired = false;
    if (wired) return;
    wired = true;
    addServices();
    connectTimingDevices();
    connectListings();
    connectFtpSessions();
    connectRaceStoppers();
    connectRaceUpkeep();
}

void wireServerProgram() {
    wireServerEngine();
    // A read from an unmapped location asks which event it belongs to; an imported column
    // that names no field asks for its field.
    eventHooks().chooseEvent = chooseEventWithDialog;
    importFieldChooser() = chooseImportFieldWithDialog;
    // The instant-print keys of the data-entry window mail and copy the entrant's text.
    dataEntryHooks().instantPrint = [](const std::string& name, int place, int record) {
        instantPrintAndDeliver(name, place, record);
    };
}
