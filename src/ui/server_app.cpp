#include "ui/server_app.h"

#include "ui/base/native_loops.h"

#include "core/app_globals.h"
#include "core/app_services.h"
#include "core/command_line.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "platform/process_info.h"
#include "platform/settings_store.h"
#include "ui/workspace.h"
#include "ui/base/image_readers.h"
#include "ui/main_frame.h"
#include "ui/base/termination_signals.h"
#include "ui/toolkit_assertions.h"
#include "ui/toolkit_messages.h"
#include "ui/base/wx_ui_host.h"

#include <stdexcept>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <string>
#include <vector>

namespace {

void measureScreenAndFonts() {
    textColumns = 80;
    textRows = 25;
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxFontMetrics m = dc.GetFontMetrics();
    sysCharWidth = m.averageWidth;
    sysCharHeight = m.height;
    sysLineHeight = m.height + 3 * m.internalLeading;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT));
    wxFontMetrics f = dc.GetFontMetrics();
    textCellSize.width = f.averageWidth;
    textCellSize.height = f.height;
    fixedLineHeight = f.height + 4;
    wxSize screen = wxGetDisplaySize();
    screenWidth = screen.x;
    screenHeight = screen.y;
}

// The recent races' file beside the settings.
wxString recentFilesPath() {
    return wxString::FromUTF8((platform::SettingsStore::userStorePath().parent_path() / "QVServer.ini").string());
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(App, wxApp)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, App::CmFileSelected)
wxEND_EVENT_TABLE()
// clang-format on

void addRecentRace(const std::string& path) {
    auto* app = dynamic_cast<App*>(wxTheApp);
    if (!app) return;
    app->recentFiles().AddFileToHistory(WxUiHost::toWx(path));
}

void App::CmFileSelected(wxCommandEvent& event) {
    wxString path = recent_.GetHistoryFile(event.GetId() - wxID_FILE1);
    if (path.empty() || !frame_) return;
    std::string race = WxUiHost::fromWx(path);
    DebugLog("Open race from File pulldown (QVServer): %s", race.c_str());
    frame_->workspace()->OpenRace(race);
}

void App::saveRecentFiles() {
    wxFileConfig config(wxEmptyString, wxEmptyString, recentFilesPath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    recent_.Save(config);
}

bool App::OnInit() {
    InitMainWindow();
    poll_.SetOwner(this);
    Bind(wxEVT_TIMER, &App::onPoll, this, poll_.GetId());
    poll_.Start(200);
    return true;
}

int App::OnExit() {
    poll_.Stop();
    return wxApp::OnExit();
}

void App::InitMainWindow() {
    {
        wxFileConfig config(wxEmptyString, wxEmptyString, recentFilesPath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        recent_.Load(config);
    }
    frame_ = new MainFrame();
    recent_.UseMenu(frame_->fileMenu());
    recent_.AddFilesToMenu();
    SetTopWindow(frame_);
    frame_->Show();
    frame_->workspace()->SetupWindow();
}

void App::frameGone(MainFrame* frame) {
    if (frame != frame_) return;
    saveRecentFiles();
    recent_.RemoveMenu(frame->fileMenu());
    frame_ = nullptr;
}

bool endModalLoopsForClose() {
    if (WxUiHost::instance().answerOpenBoxes()) return false;
    // The toolkit's own loop (the print dialog) ends when its dialog is cancelled.
    if (insideNativeLoop()) {
        cancelNativeDialogs();
        return false;
    }
    wxDialog* innermost = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) innermost = dialog;
    }
    if (innermost) {
        innermost->EndModal(wxID_CANCEL);
        return false;
    }
    // A loop of the program's own that no dialog runs (the print preview's, the wait for an
    // online job) ends as if its window were closed.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsMain()) {
        loop->ScheduleExit();
        return false;
    }
    return true;
}

void App::onPoll(wxTimerEvent&) {
    if (!terminationRequested() || !frame_) return;
    // Questions on the screen end as if cancelled and nothing new is shown or asked; once
    // every dialog's loop has ended, a poll closes the main window.
    WxUiHost::instance().setRefusing(true);
    WxUiHost::instance().setUnattended(true);
    if (!endModalLoopsForClose()) return;
    poll_.Stop();
    frame_->Close(true);
}

int runApplication(wxApp& app, const char* caller) {
    int rc = 0;
    try {
        if (app.CallOnInit()) {
            rc = app.OnRun();
            app.OnExit();
        }
        logWrite(LOG_INFO, caller, __LINE__, "Exiting from the application. Return code " + std::to_string(rc));
    } catch (const std::runtime_error& e) {
        logWrite(LOG_ERROR, caller, __LINE__, std::string("Caught a runtime exception: ") + e.what());
        rc = 0;
    } catch (const std::exception& e) {
        logWrite(LOG_ERROR, caller, __LINE__, std::string("Caught an exception of an unexpected type: ") + e.what());
        rc = 0;
    } catch (...) {
        logWrite(LOG_ERROR, caller, __LINE__, "Caught an unknown exception");
        exitServices();
        std::terminate();
    }
    return rc;
}

int runServerProgram(int argc, char** argv, ProgramHosts& hosts) {
    // From the first moment, a request to stop is noted and honoured once the loop runs.
    installTerminationSignals();
    // The toolkit's assertions are logged; none may stop the program with a box.
    installToolkitAssertHandler();
    wxApp::SetInstance(new App());
    if (!wxEntryStart(argc, argv)) {
        wxApp::SetInstance(nullptr);
        return -1;
    }
    // The toolkit's messages go to the logs, never into a box of its own.
    installToolkitMessages();
    App& app = static_cast<App&>(*wxTheApp);
    // Known before the services start, so that crash reports go to the home folder.
    homePath = findHomePath(platform::executablePath());

    if (int rc = initServices("QVServer")) {
        wxMessageDialog(nullptr, kInitFailureText, kInitFailureCaption, wxOK).ShowModal();
        wxEntryCleanup();
        return rc;
    }
    logWrite(LOG_INFO, __func__, __LINE__, "Starting the application. Version " + getVersionString());

    std::vector<std::string> args(argv, argv + argc);
    CommandLine cl = parseCommandLine(args);
    commandLineRace = cl.race;
    startupListing = cl.startup;
    measureScreenAndFonts();
    installImageReaders();
    singleByteCodePage = true;
    LoadSettings();
    DebugLog("Home path:%s", homePath.c_str());

    hosts.install();
    const int rc = runApplication(app, __func__);
    SaveSettings(true);
    hosts.remove();
    exitServices();
    wxEntryCleanup();
    return rc;
}
