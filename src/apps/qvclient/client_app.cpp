#include "apps/qvclient/client_app.h"

#include "apps/qvclient/client_wiring.h"

#include "client/core/client_command_line.h"
#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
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
#include "ui/base/termination_signals.h"
#include "ui/toolkit_assertions.h"
#include "ui/toolkit_messages.h"
#include "ui/base/wx_ui_host.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

ConnectStart connectStart;

}  // namespace

bool ClientApp::OnInit() {
    frame_ = makeWorkstationWindow(connectStart);
    SetTopWindow(frame_);
    frame_->Show();
    workstationOf(frame_)->SetupWindow();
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
    // The toolkit's messages go to the logs, never into a box of its own.
    installToolkitMessages();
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
    wireClientProgram();
    for (const std::string& part : missingClientParts())
        logWrite(LOG_ERROR, __func__, __LINE__, "The workstation's start-up left out " + part);
    const int rc = runApplication(*wxTheApp, __func__);
    unwireClientProgram();
    stopDeviceReadQueue();
    // Every value is written at exit, changed or not.
    if (!SaveSettings(true)) logWrite(LOG_WARNING, __func__, __LINE__, "The settings were not saved");
    ui::installUiHost(nullptr);
    exitServices();
    wxEntryCleanup();
    return rc;
}
