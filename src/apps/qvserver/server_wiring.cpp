#include "apps/qvserver/server_wiring.h"

#include "apps/part_check.h"
#include "core/message_boxes.h"

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/scheduled_run_output.h"

#include "core/app_services.h"
#include "core/debug_log.h"
#include "core/program_parts.h"
#include "core/race_paths.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/sync_switches.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "ui/listing/column_placeholder_dialog.h"
#include "ui/listing/display_windows.h"
#include "ui/listing/listing_window.h"
#include "listing/listing_online_hooks.h"
#include "listing/prt_ctl.h"
#include "listing/scheduled_listings.h"
#include "listing/run_listing_file.h"
#include "messaging/ftp_thread.h"
#include "messaging/message_senders.h"
#include "messaging/sms_api.h"
#include "ui/online/active_dialog.h"
#include "ui/online/online_sign_in.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/uploads/ctlive_entrant_upload.h"
#include "online/uploads/entrant_sync_upload.h"
#include "online/downloads/field_mapping.h"
#include "online/uploads/listing_reports.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "online/uploads/live_results_upload.h"
#include "online/race_statistics.h"
#include "online/uploads/results_upload_listing.h"
#include "online/downloads/ctlive_sync_download.h"
#include "online/downloads/rtrt_sync_download.h"
#include "online/uploads/xact_registrations_upload.h"
#include "online/downloads/xact_sync_download.h"
#include "online/uploads/rtrt_sync_upload.h"
#include "online/downloads/sync_download.h"
#include "online/sync_status.h"
#include "ui/racedb/selection_windows.h"
#include "racedb/master.h"
#include "racedb/race_database.h"
#include "racedb/race_parts.h"
#include "racedb/race_windows.h"
#include "racedb/race_session_from_master.h"
#include "racedb/read_journal.h"
#include "racedb/race_auto_save.h"
#include "racedb/record_text_holders.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "server/server_windows.h"
#include "timing/chip_converter.h"
#include "timing/chip_status.h"
#include "timing/device_labels.h"
#include "timing/device_race_parts.h"
#include "timing/device_rows.h"
#include "timing/read_arrival.h"
#include "timing/sent_reads.h"
#include "ui/base/workspace_host.h"
#include "ui/local_race_host.h"
#include "ui/workspace.h"
#include "ui/server/server_keyboard.h"
#include "core/outside_programs.h"
#include "ui/listing/listing_output.h"
#include "ui/racedb/instant_print_delivery.h"
#include "ui/racedb/screen_controls.h"
#include "ui/main_frame.h"
#include "ui/server_app.h"
#include "ui/timing/keyboard_sink.h"
#include "ui/base/wx_sound_output.h"
#include "ui/base/wx_ui_host.h"

#include <wx/app.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The device rows: polled by the main loop, and as soon as a device thread queues data, and
// started with the race when "Auto enable timer" is on.
void connectTimingDevices() {
    // The loop runs on the UI thread: queued reads are stored there at once, after the
    // window's waiting events (a poll that spent its budget wakes it again).
    setReadsQueuedWake([] {
        if (wxTheApp) wxTheApp->CallAfter([] { (void)mainLoop().takeQueuedReads(); });
    });
    // The read journal: a fresh one starts with the rows' unfinished reads, and the ids of the
    // workstations' reads outlive its saves.
    setJournalCarry(unstoredDeviceReads);
    setJournalLasting(sentReadIdsRecords);
}

// Listings: the start-up listing when a race opens, the main loop's auto-run listings, and
// the listings the Listings window schedules (timed, incremental prints and uploads).
void connectListings() {
    ScheduledListings& scheduled = scheduledListings();
    scheduled.run = [](const std::string& file, std::unique_ptr<PrtCtl> record) {
        // Each run writes a file of its own: a run by hand may write the shared one meanwhile.
        const std::shared_ptr<const std::string> own = ownRunOutput(raceFolder);
        if (!own) return ScheduledRun(record ? record->placesDone : 0);
        std::string output;
        const int places = runListingForOpenRace(file, std::move(record), output, *own);
        return ScheduledRun(places, output, own);
    };
    scheduled.platform = currentOnlinePlatform;
    scheduled.signedIn = [] { return liveUploadSignedIn(currentOnlinePlatform()); };
    scheduled.sendLive = [](const std::string& document, int outputKind) {
        // Kind 13 goes to Pellmark; 7 to the results service or RunSignUp, as chosen.
        return sendLiveResults(outputKind == 13 ? kPlatformPellmark : currentOnlinePlatform(), document);
    };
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

}  // namespace

// The e-mail and text-message senders take the listing runs' output; the announcer's
// looked-up runners go to the same threads.
std::optional<MessageHandOff> ServerEngineOutputs::mailToAddresses(const PrtCtl& prt, const std::string& output,
                                                                   const std::string& listing) {
    EmailSettings settings = emailSettingsOf(prt);
    std::string body;
    // With EMAIL ATTACHMENT naming a file, the output is the body; otherwise the output
    // is attached, or without the attach flag it is the body.
    if (!prt.attachmentName.empty()) body = output;
    else settings.attachmentPath = output;
    return handOffOf(mailListingOutput(std::move(settings), prt.emailTo, body, listing));
}

std::optional<MessageHandOff> ServerEngineOutputs::mailPerRecord(const PrtCtl& prt, const std::string& output,
                                                                 const std::string& listing) {
    return handOffOf(mailListingRecords(emailSettingsOf(prt), output, listing));
}

std::optional<MessageHandOff> ServerEngineOutputs::textPerRecord(const PrtCtl&, const std::string& output,
                                                                 const std::string& listing) {
    return handOffOf(textListingRecords(output, listing));
}

// FTP sessions: listing runs start and close them.
FtpStart ServerEngineOutputs::startFtpSession(const std::vector<FtpCommand>& steps, int loopSeconds) {
    return ::startFtpSession(steps, loopSeconds) ? FtpStart::Started : FtpStart::Busy;
}

void ServerEngineOutputs::closeFtpSession() { ::closeFtpSession(); }

std::optional<std::string> ServerEngineOutputs::sendTexts(int record, const std::string& text,
                                                          const std::vector<std::string>& numbers) {
    SenderHandOff handOff = textToNumbers(record, text, numbers, "Announcer");
    if (handOff.accepted) return std::nullopt;
    return handOff.message;
}

std::optional<std::string> ServerEngineOutputs::sendMail(int record, const std::string& body,
                                                         const std::string& address, const PrtCtl& prt) {
    SenderHandOff handOff = mailToAddress(emailSettingsOf(prt), record, address, {body}, "Announcer");
    if (handOff.accepted) return std::nullopt;
    return handOff.message;
}

// Finished listings go to the editor, the browser, a COM port's device row or a TCP
// destination.
bool DesktopOutputs::toEditor(const std::string& file) {
    openInEditor(file);
    return true;
}

bool DesktopOutputs::toBrowser(const std::string& file) {
    openInBrowser(file);
    return true;
}

bool DesktopOutputs::toCom(const std::string& file, int comPort) {
    sendFileToCom(file, comPort);
    return true;
}

bool DesktopOutputs::toTcp(const std::string& file, std::unique_ptr<platform::TcpSocket>& destination) {
    sendFileToTcp(file, std::move(destination));
    return true;
}

void DesktopOutputs::askForGatewayAccount() {
    static bool asked = false;
    if (asked) return;
    asked = true;
    SMSAPI api;
    if (!api.readLogin()) {
        ActiveDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "SMS Registration");
        dialog.Execute();
    }
}

namespace {

// What the open race starts beside its data.
class ServerRaceParts : public DeviceRaceParts {
public:
    // The mapping file's question is a box of the race open, before the devices start.
    std::optional<bool> keepMappingFileAtOpen(const std::string& asked) override {
        return yesNoBox("%s", asked.c_str()) == 'Y';
    }
    // The workers that use the open race stop, and are waited for, before its data is freed,
    // however they were started: the device rows, the FTP session of listings and the e-mail
    // and text-message senders.
    void raceOpened(Master& race) override {
        race.addStopper("device rows", stopDeviceRows);
        race.addStopper("FTP session", stopFtpSession);
        race.addStopper("message senders", stopMessageSenders);
        race.addStopper("entrant uploads", stopEntrantUploads);
        race.addStopper("report uploads", stopListingReports);
        race.addStopper("results uploads", stopListingResultsUploads);
    }
    // The workstations' read ids outlive the race only in its journal, which the close has
    // written by now.
    void raceClosed() override { forgetSentReadIds(); }
    // A saved entrant goes to each service whose sync switch is on, each in its own document,
    // all on the one entrant-upload worker in order; a deleted record's online registration
    // id is dropped.
    int uploadEntrant(int record) override {
        FieldDef* form = raceDatabase().mainForm();
        int sent = 0;
        if (syncSwitch(SyncService::CtLive)) sent += queueCTLiveEntrant(form, record);
        if (syncSwitch(SyncService::RunSignUp) || syncSwitch(SyncService::Results))
            sent += queueEntrantUpload(resolveUploadForm(form), record);
        if (syncSwitch(SyncService::Xact)) sent += queueXactEntrant(form, record);
        return sent;
    }
    void recordDeleted(int record) override { forgetEntrantRegistration(record); }
    // The events' location mapping is loaded with the race, its question asked before any
    // device starts. The device rows start with the race when "Auto enable timer" is on, the reads of a
    // journal left by an unclean end go back through stand-ins of their rows, the reads a
    // reload of result files would drop are stored again, and the
    // events' locations and chip files are read by the devices' code (DeviceRaceParts).
    // The multi-user server: started with the race when "TCP server port" is set, stopped
    // before the race is freed; the main window shows its connections.
    void startServer(Master& race) override { startRaceServer(race, Settings.tcpServerPort); }
    std::optional<RaceSession::ServerInfo> serverInfo() override {
        MasterServer* server = raceServer();
        if (!server) return std::nullopt;
        const std::shared_ptr<ServerTls>& tls = server->shared().tls;
        return RaceSession::ServerInfo{server->port(), server->hostName(), server->listening(),
                                       tls ? tls->fingerprint() : std::string()};
    }
    int serverClientCount() override {
        MasterServer* server = raceServer();
        return server ? server->clientCount() : -1;
    }
    void purgeServer() override {
        if (MasterServer* server = raceServer()) server->purge();
    }
    // The listing of the startup= option.
    void runStartupListing(Master&, const std::string& listing) override { (void)runListingForOpenRace(listing); }
};

// The work of the program's parts that the main window and the main loop start.
// The online systems (race platform numbers) whose sign-in a sync switch kept on ran at this
// race open: "Auto login" does not ask for them a second time. UI thread.
std::set<int>& signedInAtOpen() {
    static std::set<int> systems;
    return systems;
}

class ServerEngineParts : public ProgramParts {
public:
    // The device rows: polled every tick and as soon as a device thread queues data,
    // stopped when the race closes.
    void loadChipConverter() override { (void)::loadChipConverter(); }
    void pollDevices(long tick) override { pollDeviceRows(tick); }
    bool takeQueuedReads() override { return pollQueuedReads(); }
    std::string readerProgress() override { return chipStatusText(); }
    void stopDevices() override { stopDeviceRows(); }
    int deviceRowCount() override { return static_cast<int>(deviceRows().size()); }
    // The auto-run listings and the listings the Listings window schedules.
    bool runsAutoRunFiles() const override { return true; }
    void runAutoRunFile(const std::string& file) override { (void)runListingForOpenRace(file); }
    void scheduledListings() override { ::scheduledListings().runDue(); }
    void clearScheduledListings() override {
        // A run under way reads the race: its end is awaited, for a while (a run that asks
        // the user waits for this thread, which then goes on without it).
        ::scheduledListings().clear();
        if (!::scheduledListings().waitForRuns(std::chrono::seconds(5)))
            DebugLog("clearScheduledListings: a scheduled run has not ended");
    }
    void setAutoRunInterval(int seconds) override { ::scheduledListings().setInterval(seconds); }
    void setAutoRunEvent(EventResults& event) override { ::scheduledListings().setEvent(event); }
    void setAutoRunAllEvents() override { ::scheduledListings().setAllEvents(); }
    // The open race's periodic saving and chip-file loading.
    void autoSave() override { autoSaveRace(); }
    void loadAutoChipFiles() override { ::loadAutoChipFiles(); }
    // The sync switches of the online services: restored from their marker files when a
    // race opens, written back when it closes.
    void restoreSyncSwitches() override {
        signedInAtOpen().clear();
        ::restoreSyncSwitches();
    }
    // The sync downloads of the switches that are on, on the loop's sync worker.
    bool runsSyncCommands() const override { return true; }
    // Each round's outcome is kept for the status screen and the status bar.
    void syncCommand(int command) override {
        if (command == kSyncRunSignUpDownload) {
            const OnlineService service =
                raceState().sync.runSignUp ? OnlineService::RunSignUp : OnlineService::QuoravelResults;
            recordSyncRound(onlineServiceInfo(service).name, runSyncDownload(service));
        } else if (command == kSyncZapEventDownload) {
            recordSyncRound("ZapEvent", runSyncDownload(OnlineService::ZapEvent));
        } else if (command == kSyncXactDownload) {
            recordSyncRound("Xact", runXactSyncDownload());
        } else if (command == kSyncRtrtDownload) {
            recordSyncRound("RTRT", runRtrtSyncDownload());
        } else if (command == kSyncRtrtUploadChanged) {
            (void)runRtrtSyncUpload();
        } else if (command == kSyncCtLiveDownload) {
            recordSyncRound("ChronoTrack Live", runCTLiveSync());
        }
    }
    // The race statistics at race close (only with the statistics account configured).
    void sendRaceStatistics() override { (void)reportRaceStatisticsAtClose(deviceLabelsInUse()); }
    // Closing the race also drops its online clients and sessions.
    void closeOnlineServices() override {
        saveSyncMarkers();
        closeRaceOnlineClients();
        clearSyncStatus();
    }
    // The race's online profile ("race.ini"): read when a race opens, written and emptied
    // when it closes.
    void loadOnlineProfile() override { loadRaceProfile(true); }
    // The field-mapping file of the race's online system, whose fields data entry stamps.
    std::string mappingFilePath() override { return onlineSystemMappingPath(raceState().onlineSystem); }
    void saveOnlineProfile() override {
        (void)saveRaceProfile();
        clearRaceProfile();
    }
};

// With windows: the Listings window's list and the main window's figures follow the loop;
// "Auto login" runs the sign-in command of the race's online system at race open.
class ServerProgramParts : public ServerEngineParts {
public:
    void refreshListings() override { ListingWindow::refreshListingWindow(); }
    void showRaceFigures() override { Workspace::ShowRaceFiguresOfMainWindow(); }
    void signInOnlineSystem() override {
        if (signedInAtOpen().count(raceState().onlineSystem)) {
            DebugLog("signInOnlineSystem: the race's sync switch signed in to its online system already");
            return;
        }
        Workspace::SignInChosenSystemOfMainWindow();
    }
};

// The windows of local listing runs.
class ServerListingWindows : public ListingWindows {
public:
    // The Listings window shows the runs' progress.
    void showProgress(const std::string& text) override {
        if (ListingWindow* window = ListingWindow::openWindow()) window->showProgress(text);
    }
    // The browsers open in the main window.
    bool browseListing(const std::vector<int>& records) override {
        Workspace::BrowseListing(records);
        return true;
    }
    bool browseDuplicates(const std::vector<int>& records) override {
        Workspace::BrowseDuplicates(records);
        return true;
    }
    // Listings open the announcer and the live-results board.
    bool openAnnouncer(const AnnouncerHandOff& handOff) override {
        openAnnouncerWindow(handOff);
        return true;
    }
    bool openLiveResults(const LiveResultsHandOff& handOff) override {
        openLiveBoardWindow(handOff);
        return true;
    }
    // A results document asks what its new column headings stand for.
    std::optional<std::optional<std::string>> askPlaceholder(const std::string& heading, bool& ignore) override {
        return std::optional<std::optional<std::string>>(std::in_place, askPlaceholderWithDialog(heading, ignore));
    }
};

// What the race's data asks of the windows.
class ServerRaceWindows : public ScreenFieldFocus {
public:
    // The race's name and date from its rules go into the main window's caption.
    void setCaption(const std::string& caption) override { showMainCaption(caption); }
    // A record that the rules failed to update opens in the data-entry window.
    void openEntry(int record) override { Workspace::OpenEnterOfMainWindow(record); }
    // The instant-print keys of the data-entry window mail and copy the entrant's text.
    void instantPrint(const std::string& templateName, int place, int record) override {
        (void)instantPrintAndDeliver(templateName, place, record);
    }
    // An imported column that names no field asks for its field.
    ImportFieldChoice chooseImportField(const std::string& headerText, FieldDef* form) override {
        return chooseImportFieldWithDialog(headerText, form);
    }
    // A read from an unmapped location asks which event it belongs to, in a window that holds
    // up nothing (its reads wait).
    bool askAboutLocation(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override {
        ui::uiHost().ask(question, std::move(slot));
        return true;
    }
};

// What the server asks of the windows.
class ServerProgramWindows : public ServerWindows {
public:
    // A client's keystrokes go to the window that has the keyboard focus.
    bool typeKey(char c) override { return typeKeyFromClient(c); }
    // A client's instant print is produced on the server and goes where its template says.
    void deliverInstantPrint(const InstantPrintResult& result) override { deliverClientInstantPrint(result); }
};

// The window side of the lower layers, installed while the application runs.
class ServerProgramHosts : public ProgramHosts {
public:
    void install() override {
        ui::installUiHost(&WxUiHost::instance());
        platform::installSoundOutput(&WxSoundOutput::instance());
        session_ = std::make_unique<MasterRaceSession>();
        installRaceSession(session_.get());
        installDeviceUi(&WxDeviceUi::instance());
    }
    void remove() override {
        installDeviceUi(nullptr);
        installRaceSession(nullptr);
        session_.reset();
        ui::installUiHost(nullptr);
        platform::installSoundOutput(nullptr);
    }

private:
    // Made with the hosts and freed with them, while the program's services still run.
    std::unique_ptr<MasterRaceSession> session_;
};

// A sync switch kept on at race open signs in to its service; the results-service switch
// turned on signs in with the stored login.
class ServerSyncSignIn : public SyncSignIn {
public:
    void signIn(SyncService service) override {
        const OnlineService online = service == SyncService::RunSignUp  ? OnlineService::RunSignUp
                                     : service == SyncService::Results  ? OnlineService::QuoravelResults
                                     : service == SyncService::ZapEvent ? OnlineService::ZapEvent
                                                                        : OnlineService::Rtrt;
        // RunSignUp and the results service share one login.
        signedInAtOpen().insert(onlinePlatformOf(online));
        if (online == OnlineService::RunSignUp || online == OnlineService::QuoravelResults) {
            signedInAtOpen().insert(onlinePlatformOf(OnlineService::RunSignUp));
            signedInAtOpen().insert(onlinePlatformOf(OnlineService::QuoravelResults));
        }
        (void)signInToService(wxTheApp->GetTopWindow(), online);
    }
    void signInStored() override {
        (void)signInWithStoredLogin(wxTheApp->GetTopWindow(), OnlineService::QuoravelResults);
    }
};

void addServices() {
    installRecordTextHolders(&registrationIds(), &modificationStamps());
    addProgramService({[] { return RacePersistentAgent::CreateInstance(kRacePlatformStoreFile); },
                       [] { RacePersistentAgent::DestroyInstance(); }});
}

}  // namespace

namespace {

// The engine's parts beside the listing outputs, which each wiring installs once for itself.
void wireEngineParts() {
    static ServerEngineParts parts;
    programPartsSlot().install(&parts);
    static ServerRaceParts race;
    racePartsSlot().install(&race);
    // The sync downloads syncCommand carries out: their switches may be turned on.
    for (SyncService s :
         {SyncService::RunSignUp, SyncService::Results, SyncService::ZapEvent, SyncService::Rtrt, SyncService::CtLive,
          SyncService::Xact})
        setSyncDownloadAvailable(s, true);
    static bool wired = false;
    if (wired) return;
    wired = true;
    addServices();
    connectTimingDevices();
    connectListings();
}

}  // namespace

void wireServerEngine() {
    wireEngineParts();
    // The engine's outputs alone: no printouts, no desktop programs.
    static ServerListingOutputs outputs({});
    listingOutputsSlot().install(&outputs);
}

void wireServerProgram() {
    wireEngineParts();
    static ServerProgramParts parts;
    programPartsSlot().install(&parts);
    static ServerListingWindows windows;
    listingWindowsSlot().install(&windows);
    static ServerRaceWindows raceWindows;
    raceWindowsSlot().install(&raceWindows);
    static ServerProgramWindows serverWindows;
    serverWindowsSlot().install(&serverWindows);
    // Listings print and preview through the printouts, and open the desktop's programs.
    static ServerListingOutputs outputs({.printouts = true, .desktop = true});
    listingOutputsSlot().install(&outputs);
    static ServerSyncSignIn syncSignIns;
    syncSignInSlot().install(&syncSignIns);
    // The main window runs the race here.
    installWorkspaceHost(&localRaceHost());
}

ProgramHosts& serverProgramHosts() {
    static ServerProgramHosts hosts;
    return hosts;
}

std::vector<PartCheck> programPartChecks() {
    const bool parts = installedAs<ServerProgramParts>(programPartsSlot());
    const auto* listing = dynamic_cast<ServerListingOutputs*>(listingOutputsSlot().installed());
    const bool outputs = listing && listing->whole();
    const bool windows = installedAs<ServerListingWindows>(listingWindowsSlot());
    const bool race = installedAs<ServerRaceParts>(racePartsSlot());
    const bool serverWindows = installedAs<ServerProgramWindows>(serverWindowsSlot());
    const bool raceWindows = installedAs<ServerRaceWindows>(raceWindowsSlot());
    const bool syncSignIns = installedAs<ServerSyncSignIn>(syncSignInSlot());
    return {
        {"ProgramParts", parts},
        QV_PART(ServerProgramParts, ProgramParts, loadChipConverter),
        QV_PART(ServerProgramParts, ProgramParts, pollDevices),
        QV_PART(ServerProgramParts, ProgramParts, takeQueuedReads),
        QV_PART(ServerProgramParts, ProgramParts, readerProgress),
        QV_PART(ServerProgramParts, ProgramParts, stopDevices),
        QV_PART(ServerProgramParts, ProgramParts, deviceRowCount),
        QV_PART(ServerProgramParts, ProgramParts, runsAutoRunFiles),
        QV_PART(ServerProgramParts, ProgramParts, runAutoRunFile),
        QV_PART(ServerProgramParts, ProgramParts, scheduledListings),
        QV_PART(ServerProgramParts, ProgramParts, clearScheduledListings),
        QV_PART(ServerProgramParts, ProgramParts, setAutoRunInterval),
        QV_PART(ServerProgramParts, ProgramParts, setAutoRunEvent),
        QV_PART(ServerProgramParts, ProgramParts, setAutoRunAllEvents),
        QV_PART(ServerProgramParts, ProgramParts, autoSave),
        QV_PART(ServerProgramParts, ProgramParts, loadAutoChipFiles),
        QV_PART(ServerProgramParts, ProgramParts, restoreSyncSwitches),
        QV_PART(ServerProgramParts, ProgramParts, runsSyncCommands),
        QV_PART(ServerProgramParts, ProgramParts, syncCommand),
        QV_PART(ServerProgramParts, ProgramParts, loadOnlineProfile),
        QV_PART(ServerProgramParts, ProgramParts, saveOnlineProfile),
        QV_PART(ServerProgramParts, ProgramParts, sendRaceStatistics),
        QV_PART(ServerProgramParts, ProgramParts, closeOnlineServices),
        QV_PART(ServerProgramParts, ProgramParts, mappingFilePath),
        QV_PART(ServerProgramParts, ProgramParts, signInOnlineSystem),
        QV_PART(ServerProgramParts, ProgramParts, refreshListings),
        QV_PART(ServerProgramParts, ProgramParts, showRaceFigures),
        {"ListingOutputs", outputs},
        QV_PART(ServerListingOutputs, ListingOutputs, preview),
        QV_PART(ServerListingOutputs, ListingOutputs, toEditor),
        QV_PART(ServerListingOutputs, ListingOutputs, toBrowser),
        QV_PART(ServerListingOutputs, ListingOutputs, toCom),
        QV_PART(ServerListingOutputs, ListingOutputs, toTcp),
        QV_PART(ServerListingOutputs, ListingOutputs, toPdf),
        QV_PART(ServerListingOutputs, ListingOutputs, print),
        QV_PART(ServerListingOutputs, ListingOutputs, drawsResultsPages),
        QV_PART(ServerListingOutputs, ListingOutputs, resultsPages),
        QV_PART(ServerListingOutputs, ListingOutputs, toPrinterPort),
        QV_PART(ServerListingOutputs, ListingOutputs, mailToAddresses),
        QV_PART(ServerListingOutputs, ListingOutputs, mailPerRecord),
        QV_PART(ServerListingOutputs, ListingOutputs, textPerRecord),
        QV_PART(ServerListingOutputs, ListingOutputs, startFtpSession),
        QV_PART(ServerListingOutputs, ListingOutputs, closeFtpSession),
        QV_PART(ServerListingOutputs, ListingOutputs, printLabel),
        QV_PART(ServerListingOutputs, ListingOutputs, sendTexts),
        QV_PART(ServerListingOutputs, ListingOutputs, sendMail),
        QV_PART(ServerListingOutputs, ListingOutputs, exportForSystem),
        QV_PART(ServerListingOutputs, ListingOutputs, exportParticipants),
        QV_PART(ServerListingOutputs, ListingOutputs, registrationUpload),
        QV_PART(ServerListingOutputs, ListingOutputs, resultSetUpload),
        QV_PART(ServerListingOutputs, ListingOutputs, logoutOnlineSession),
        QV_PART(ServerListingOutputs, ListingOutputs, activeWorksResults),
        QV_PART(ServerListingOutputs, ListingOutputs, externalReport),
        QV_PART(ServerListingOutputs, ListingOutputs, pellmarkReport),
        QV_PART(ServerListingOutputs, ListingOutputs, ctLiveRegistrations),
        QV_PART(ServerListingOutputs, ListingOutputs, ctLiveDownload),
        QV_PART(ServerListingOutputs, ListingOutputs, xactTimes),
        QV_PART(ServerListingOutputs, ListingOutputs, xactRegistrations),
        QV_PART(ServerListingOutputs, ListingOutputs, storeRegistrationIds),
        QV_PART(ServerListingOutputs, ListingOutputs, registrationIds),
        QV_PART(ServerListingOutputs, ListingOutputs, storeResultsPlatform),
        QV_PART(ServerListingOutputs, ListingOutputs, tfrrsMeetId),
        {"ListingWindows", windows},
        QV_PART(ServerListingWindows, ListingWindows, showProgress),
        QV_PART(ServerListingWindows, ListingWindows, browseListing),
        QV_PART(ServerListingWindows, ListingWindows, browseDuplicates),
        QV_PART(ServerListingWindows, ListingWindows, openAnnouncer),
        QV_PART(ServerListingWindows, ListingWindows, openLiveResults),
        QV_PART(ServerListingWindows, ListingWindows, askPlaceholder),
        {"RaceParts", race},
        QV_PART(ServerRaceParts, RaceParts, raceOpened),
        QV_PART(ServerRaceParts, DeviceRaceParts, keepMappingFileAtOpen),
        QV_PART(ServerRaceParts, RaceParts, loadLocationMapping),
        QV_PART(ServerRaceParts, RaceParts, startDevices),
        QV_PART(ServerRaceParts, RaceParts, putBackReads),
        QV_PART(ServerRaceParts, RaceParts, storeReadsAgain),
        QV_PART(ServerRaceParts, RaceParts, journalledReads),
        QV_PART(ServerRaceParts, RaceParts, readsWaiting),
        QV_PART(ServerRaceParts, RaceParts, startServer),
        QV_PART(ServerRaceParts, RaceParts, serverInfo),
        QV_PART(ServerRaceParts, RaceParts, serverClientCount),
        QV_PART(ServerRaceParts, RaceParts, purgeServer),
        QV_PART(ServerRaceParts, RaceParts, runStartupListing),
        QV_PART(ServerRaceParts, RaceParts, locationMapping),
        QV_PART(ServerRaceParts, RaceParts, mappingQuestion),
        QV_PART(ServerRaceParts, RaceParts, parseChipLine),
        QV_PART(ServerRaceParts, RaceParts, uploadEntrant),
        QV_PART(ServerRaceParts, RaceParts, recordDeleted),
        {"WorkspaceHost", installedWorkspaceHost() == &localRaceHost()},
        {"ServerWindows", serverWindows},
        QV_PART(ServerProgramWindows, ServerWindows, typeKey),
        QV_PART(ServerProgramWindows, ServerWindows, deliverInstantPrint),
        {"RaceWindows", raceWindows},
        QV_PART(ServerRaceWindows, RaceWindows, setCaption),
        QV_PART(ServerRaceWindows, RaceWindows, openEntry),
        QV_PART(ServerRaceWindows, RaceWindows, focusField),
        QV_PART(ServerRaceWindows, RaceWindows, focusedField),
        QV_PART(ServerRaceWindows, RaceWindows, instantPrint),
        QV_PART(ServerRaceWindows, RaceWindows, chooseImportField),
        QV_PART(ServerRaceWindows, RaceWindows, askAboutLocation),
        {"SyncSignIn", syncSignIns},
        QV_PART(ServerSyncSignIn, SyncSignIn, signIn),
        QV_PART(ServerSyncSignIn, SyncSignIn, signInStored),
    };
}

std::vector<std::string> missingProgramParts() { return missingOf(programPartChecks()); }
