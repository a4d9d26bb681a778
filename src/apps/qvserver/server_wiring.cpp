#include "apps/qvserver/server_wiring.h"

#include "apps/qvserver/listing_printing.h"

#include "core/app_services.h"
#include "core/client_hooks.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/sync_switches.h"
#include "core/ui_host.h"
#include "listing/announcer_hand_offs.h"
#include "listing/ftp_hand_off.h"
#include "listing/message_hand_off.h"
#include "listing/gui/column_placeholder_dialog.h"
#include "listing/gui/display_windows.h"
#include "listing/gui/listing_window.h"
#include "listing/listing_online_hooks.h"
#include "listing/prt_ctl.h"
#include "listing/scheduled_listings.h"
#include "listing/run_listing_file.h"
#include "messaging/ftp_thread.h"
#include "messaging/message_senders.h"
#include "messaging/sms_api.h"
#include "online/gui/active_dialog.h"
#include "online/frontend/race_persistent_agent.h"
#include "racedb/data_entry.h"
#include "racedb/entry_rules.h"
#include "racedb/event_definitions.h"
#include "racedb/gui/selection_windows.h"
#include "racedb/journal_recovery.h"
#include "racedb/master.h"
#include "racedb/read_journal.h"
#include "racedb/race_auto_save.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "server/server_hooks.h"
#include "timing/chip_converter.h"
#include "timing/chip_status.h"
#include "timing/device_rows.h"
#include "timing/location_events.h"
#include "timing/read_arrival.h"
#include "timing/read_replay.h"
#include "ui/client.h"
#include "ui/server_keyboard.h"
#include "ui/listing_output.h"
#include "ui/instant_print_delivery.h"
#include "ui/main_frame.h"

#include <wx/app.h>

namespace {

// The device rows: polled by the main loop, and as soon as a device thread queues data, and
// started with the race when "Auto enable timer" is on.
void connectTimingDevices() {
    mainLoop().hooks.pollDevices = [](long tick) { pollDeviceRows(tick); };
    mainLoop().hooks.takeQueuedReads = pollQueuedReads;
    // The loop runs on the UI thread: queued reads are stored there at once, after the
    // window's waiting events (a poll that spent its budget wakes it again).
    setReadsQueuedWake([] {
        if (wxTheApp) wxTheApp->CallAfter([] { (void)mainLoop().takeQueuedReads(); });
    });
    mainLoop().hooks.readerProgress = chipStatusText;
    ClientHooks& hooks = clientHooks();
    hooks.stopDevices = stopDeviceRows;
    hooks.deviceRowCount = [] { return deviceRows().size(); };
    hooks.loadChipConverter = [] { loadChipConverter(); };
    installDeviceEventHooks();
    masterHooks().startDevices = [](Master&) { startSavedDeviceRows(); };
    // The read journal: a fresh one starts with the rows' unfinished reads, and the reads of
    // one left by an unclean end go back through stand-ins of their rows.
    setJournalCarry(unfinishedDeviceReads);
    putBackReadsHook() = putBackJournalledReads;
}

// Listings: the start-up listing when a race opens, the main loop's auto-run listings, and
// the listings the Listings window schedules (timed, incremental prints and uploads).
void connectListings() {
    masterHooks().runStartupListing = [](Master&, const std::string& listing) { runListingForOpenRace(listing); };
    mainLoop().hooks.runAutoRunFile = [](const std::string& file) { runListingForOpenRace(file); };
    ScheduledListings& scheduled = scheduledListings();
    scheduled.run = [](const std::string& file, std::unique_ptr<PrtCtl> record) {
        return runListingForOpenRace(file, std::move(record));
    };
    scheduled.platform = currentOnlinePlatform;
    mainLoop().hooks.scheduledListings = [] { scheduledListings().runDue(); };
    ClientHooks& hooks = clientHooks();
    hooks.clearScheduledListings = [] { scheduledListings().clear(); };
    hooks.setAutoRunInterval = [](int seconds) { scheduledListings().setInterval(seconds); };
    hooks.setAutoRunEvent = [](EventResults& event) { scheduledListings().setEvent(event); };
    hooks.setAutoRunAllEvents = [] { scheduledListings().setAllEvents(); };
}

// FTP sessions: listing runs start and close them.
void connectFtpSessions() {
    FtpSessionHooks& ftp = ftpSessionHooks();
    ftp.start = startFtpSession;
    ftp.close = closeFtpSession;
}

// E-mail and text messages: listing runs hand their output to the sender threads.
EmailSettings emailSettingsOf(const PrtCtl& prt) {
    EmailSettings settings;
    settings.server = prt.emailServer;
    settings.port = prt.emailPort;
    settings.from = prt.emailFrom;
    settings.subject = prt.emailSubject;
    settings.user = prt.emailUserId;
    settings.password = prt.emailPassword;
    settings.apiKey = prt.emailApiKey;
    settings.cc = prt.emailCc;
    settings.bcc = prt.emailBcc;
    settings.attach = prt.emailAttach;
    settings.attachmentPath = prt.attachmentPath;
    return settings;
}

MessageHandOff handOffOf(const SenderHandOff& handOff) { return {handOff.accepted, handOff.message}; }

void connectMessageSenders() {
    MessageHandOffHooks& hooks = messageHandOffHooks();
    hooks.mailToAddresses = [](const PrtCtl& prt, const std::string& output, const std::string& listing) {
        EmailSettings settings = emailSettingsOf(prt);
        std::string body;
        // With EMAIL ATTACHMENT naming a file, the output is the body; otherwise the output
        // is attached, or without the attach flag it is the body.
        if (!prt.attachmentName.empty()) body = output;
        else settings.attachmentPath = output;
        return handOffOf(mailListingOutput(std::move(settings), prt.emailTo, body, listing));
    };
    hooks.mailPerRecord = [](const PrtCtl& prt, const std::string& output, const std::string& listing) {
        return handOffOf(mailListingRecords(emailSettingsOf(prt), output, listing));
    };
    hooks.textPerRecord = [](const PrtCtl&, const std::string& output, const std::string& listing) {
        return handOffOf(textListingRecords(output, listing));
    };
    // The announcer's looked-up runners go to the same threads.
    AnnouncerHandOffHooks& announcer = announcerHandOffHooks();
    announcer.sendTexts = [](int record, const std::string& text,
                             const std::vector<std::string>& numbers) -> std::optional<std::string> {
        SenderHandOff handOff = textToNumbers(record, text, numbers, "Announcer");
        if (handOff.accepted) return std::nullopt;
        return handOff.message;
    };
    announcer.sendMail = [](int record, const std::string& body, const std::string& address,
                            const PrtCtl& prt) -> std::optional<std::string> {
        SenderHandOff handOff = mailToAddress(emailSettingsOf(prt), record, address, {body}, "Announcer");
        if (handOff.accepted) return std::nullopt;
        return handOff.message;
    };
}

// The announcer's first text message asks for the gateway account when none is stored.
void askSmsLoginOnFirstText() {
    AnnouncerHandOffHooks& announcer = announcerHandOffHooks();
    announcer.sendTexts = [send = announcer.sendTexts](int record, const std::string& text,
                                                       const std::vector<std::string>& numbers) {
        static bool asked = false;
        if (!asked) {
            asked = true;
            SMSAPI api;
            if (!api.readLogin()) {
                ActiveDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "SMS Registration");
                dialog.Execute();
            }
        }
        return send(record, text, numbers);
    };
}

// The workers that use the open race stop, and are waited for, before its data is freed,
// however they were started: the device rows, the FTP session of listings and the e-mail and
// text-message senders.
void connectRaceStoppers() {
    masterHooks().raceOpened = [](Master& race) {
        race.addStopper("device rows", stopDeviceRows);
        race.addStopper("FTP session", stopFtpSession);
        race.addStopper("message senders", stopMessageSenders);
    };
}

// The open race's periodic saving and chip-file loading.
void connectRaceUpkeep() {
    mainLoop().hooks.autoSave = autoSaveRace;
    mainLoop().hooks.loadAutoChipFiles = loadAutoChipFiles;
}

// The multi-user server: started with the race when "TCP server port" is set, stopped before
// the race is freed; the main window shows its connections.
void connectServer() {
    MasterHooks& hooks = masterHooks();
    hooks.startServer = [](Master& race) { startRaceServer(race, Settings.tcpServerPort); };
    hooks.serverInfo = []() -> std::optional<RaceSession::ServerInfo> {
        MasterServer* server = raceServer();
        if (!server) return std::nullopt;
        return RaceSession::ServerInfo{server->port(), server->hostName()};
    };
    hooks.serverClientCount = [] {
        MasterServer* server = raceServer();
        return server ? server->clientCount() : -1;
    };
    hooks.purgeServer = [] {
        if (MasterServer* server = raceServer()) server->purge();
    };
}

// The sync switches of the online services: restored from their marker files when a race
// opens, written back when it closes.
void connectSyncSwitches() {
    ClientHooks& hooks = clientHooks();
    hooks.restoreSyncSwitches = restoreSyncSwitches;
    hooks.closeOnlineServices = saveSyncMarkers;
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
    connectMessageSenders();
    connectRaceStoppers();
    connectRaceUpkeep();
    connectServer();
    connectSyncSwitches();
}

void wireServerProgram() {
    wireServerEngine();
    // Listings print and preview through the printouts, and write their PDF output.
    wireListingPrinting();
    // The Listings window shows the runs' progress and flashes its scheduled listings.
    listingWindowHooks().showProgress = [](const std::string& text) {
        if (ListingWindow* window = ListingWindow::openWindow()) window->showProgress(text);
    };
    mainLoop().hooks.refreshListings = ListingWindow::refreshListingWindow;
    // A local run's results document asks what its new column headings stand for; its
    // browsers open in the main window.
    listingWindowHooks().askPlaceholder = askPlaceholderWithDialog;
    listingWindowHooks().browseListing = Client::BrowseListing;
    listingWindowHooks().browseDuplicates = Client::BrowseDuplicates;
    // Listings open the announcer and the live-results board.
    installDisplayHooks();
    askSmsLoginOnFirstText();
    // A read from an unmapped location asks which event it belongs to, in a window that holds
    // up nothing (its reads wait); an imported column that names no field asks for its field.
    eventHooks().ask = [](const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) {
        ui::uiHost().ask(question, std::move(slot));
    };
    importFieldChooser() = chooseImportFieldWithDialog;
    // The race's name and date from its rules go into the main window's caption.
    entryRuleHooks().setCaption = showMainCaption;
    // A client's keystrokes go to the window that has the keyboard focus.
    serverHooks().typeKey = typeKeyFromClient;
    // A client's instant print is produced on the server and goes where its template says.
    serverHooks().deliverInstantPrint = deliverClientInstantPrint;
    // Finished listings go to the editor, the browser, a COM port's device row or a TCP
    // destination.
    connectListingOutput();
    // The instant-print keys of the data-entry window mail and copy the entrant's text.
    dataEntryHooks().instantPrint = [](const std::string& name, int place, int record) {
        instantPrintAndDeliver(name, place, record);
    };
}
