#include "apps/qvclient/client_app.h"

#include "client/core/client_command_line.h"
#include "client/core/client_race_parts.h"
#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "listing/display_read_failure.h"
#include "racedb/race_parts.h"
#include "racedb/race_windows.h"
#include "timing/device_race_parts.h"
#include "timing/device_race_windows.h"
#include "timing/device_rows.h"
#include "timing/device_ui.h"
#include "ui/timing/keyboard_sink.h"
#include "timing/read_arrival.h"
#include "ui/client/client_listing_outputs.h"
#include "ui/client/client_main_frame.h"
#include "ui/client/client_race_windows.h"
#include "ui/client/modal_showing.h"
#include "core/app_globals.h"
#include "core/app_services.h"
#include "core/command_line.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "platform/process_info.h"
#include "ui/server_app.h"
#include "ui/termination_signals.h"
#include "ui/toolkit_assertions.h"
#include "ui/wx_ui_host.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

ConnectStart connectStart;

// The link of the main window while there is one.
TCPClient* mainWindowLink() {
    auto* frame = wxTheApp ? dynamic_cast<ClientMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
    return frame ? frame->link() : nullptr;
}

}  // namespace

bool ClientApp::OnInit() {
    frame_ = new ClientMainFrame(connectStart);
    SetTopWindow(frame_);
    frame_->Show();
    frame_->SetupWindow();
    poll_.SetOwner(this);
    Bind(wxEVT_TIMER, &ClientApp::onPoll, this, poll_.GetId());
    poll_.Start(200);
    return true;
}

int ClientApp::OnExit() {
    poll_.Stop();
    return wxApp::OnExit();
}

void ClientApp::onPoll(wxTimerEvent&) {
    if (!terminationRequested() || !wxTheApp->GetTopWindow()) return;
    // Told to stop from outside: the boxes and dialogs on the screen end as cancelled, then
    // the main window closes without asking.
    WxUiHost::instance().setRefusing(true);
    WxUiHost::instance().setUnattended(true);
    if (!endModalLoopsForClose()) return;
    poll_.Stop();
    wxTheApp->GetTopWindow()->Close(true);
}

int runClientProgram(int argc, char** argv) {
    installTerminationSignals();
    installToolkitAssertHandler();
    wxApp::SetInstance(new ClientApp());
    if (!wxEntryStart(argc, argv)) {
        wxApp::SetInstance(nullptr);
        return -1;
    }
    homePath = findHomePath(platform::executablePath(), "qvclient");
    // The event log and Debug.txt are written in the current folder: the workstation's own.
    std::error_code folderError;
    std::filesystem::create_directories(clientFolder(), folderError);
    std::filesystem::current_path(clientFolder(), folderError);
    if (int rc = initServices("QVClient")) {
        wxMessageDialog(nullptr, kInitFailureText, kInitFailureCaption, wxOK).ShowModal();
        wxEntryCleanup();
        return rc;
    }
    logWrite(LOG_INFO, __func__, __LINE__, "Starting the application. Version " + getVersionString());

    const ClientCommandLine cl = parseClientCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    startupListing = cl.startupListing;
    // A server named on the command line is remembered for later runs at once.
    if ((!cl.address.empty() || cl.port != 0) && openRegKey()) {
        if (!cl.address.empty()) (void)writeRegString("TCP server address", cl.address);
        if (cl.port != 0) (void)writeRegDword("TCP server port", static_cast<uint32_t>(cl.port));
        (void)closeRegKey();
    }
    singleByteCodePage = true;
    setSettingsProgram(SettingsProgram::Workstation);
    LoadSettings();
    const ClientLinkSettings link = loadClientLinkSettings();
    connectStart.address = link.address;
    connectStart.port = link.port;
    connectStart.replyTimeoutSeconds = link.replyTimeoutSeconds;
    connectStart.savedLogin = cl.login;
    // Leftovers of an earlier run go from the server's work folder only.
    if (!link.address.empty() && link.port != 0)
        (void)prepareClientWorkFolder(clientWorkFolder(link.address, link.port));
    DebugLog("Home path:%s", homePath.c_str());
    if (folderError) logWrite(LOG_WARNING, __func__, __LINE__, "Cannot work in " + clientFolder().string());

    ui::installUiHost(&WxUiHost::instance());
    // The workstation's device rows are polled on the UI thread: queued reads are parsed there
    // at once, and their stores go to the server through the read queue.
    setReadsQueuedWake([] {
        // Not inside a box: the link may be in the middle of the exchange that showed it; the
        // main timer's next tick after the box takes the reads.
        if (wxTheApp)
            wxTheApp->CallAfter([] {
                if (!modalShowing()) (void)pollQueuedReads();
            });
    });
    // The devices' part of the race: the location mapping the race open loaded from the
    // server, its question, and the chip-line parser of chip files (the rows themselves start
    // from the main window).
    static ClientRaceParts raceParts;
    racePartsSlot().install(&raceParts);
    // A device's new location asks for its event on the window thread; the data-entry
    // window's instant prints are made and printed on this workstation.
    static ClientRaceWindows raceWindows;
    raceWindowsSlot().install(&raceWindows);
    // What the devices ask of the windows: typing into the focused window, the data-entry fields.
    installDeviceUi(&WxDeviceUi::instance());
    // The output of a listing the server ran goes to this workstation's printer and programs;
    // its text messages go to the server.
    static ClientListingOutputs listingOutputs(mainWindowLink);
    listingOutputsSlot().install(&listingOutputs);
    // A board or announcer whose request failed on the link closes the race.
    setDisplayReadFailedHook([] {
        auto* frame = wxTheApp ? dynamic_cast<ClientMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
        if (frame) frame->displayReadFailed();
    });
    const int rc = runApplication(*wxTheApp, __func__);
    setDisplayReadFailedHook(nullptr);
    installDeviceUi(nullptr);
    raceWindowsSlot().install(nullptr);
    racePartsSlot().install(nullptr);
    setReadsQueuedWake(nullptr);
    stopDeviceReadQueue();
    // Every value is written at exit, changed or not.
    if (!SaveSettings(true)) logWrite(LOG_WARNING, __func__, __LINE__, "The settings were not saved");
    listingOutputsSlot().install(nullptr);
    ui::installUiHost(nullptr);
    exitServices();
    wxEntryCleanup();
    return rc;
}
