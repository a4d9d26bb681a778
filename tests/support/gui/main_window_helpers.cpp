/*
 * Runs a real main frame over a throwaway copy of the sample race and drives it by events sent
 * straight to the frame or by real keys. SetUp() installs the race session and device UI before
 * the frame exists, and TearDown() removes them after it is gone. The waiting helpers pump events
 * between short sleeps, so the window keeps working while a test waits.
 */
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_session_interface.h"
#include "core/race_state.h"
#include "online/downloads/participant_download.h"
#include "platform/race_lock.h"
#include "ui/main_frame.h"
#include "ui/timing/keyboard_sink.h"
#include "ui/workspace.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace qvtest {

void MainWindowTest::SetUp() {
    headless().reset();
    // Downloads from the menus show their pages without the user's pause.
    setDownloadPagePause(std::chrono::milliseconds(0));
    fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", raceDir(), fs::copy_options::recursive);
    installRaceSession(&session_);
    // The devices reach the data-entry window, as in the program.
    installDeviceUi(&WxDeviceUi::instance());
    frame_ = new MainFrame();
    frame_->Show();
    workspace_ = frame_->workspace();
    pump();
}

void MainWindowTest::TearDown() {
    // Null when SetUp() failed before making the frame, for instance because the copy threw.
    if (frame_) {
        if (raceState().raceOpen) workspace_->CmRaceClose(false, true);
        frame_->Destroy();
        // Destroy() only queues a top-level window for deletion, so events are run before the
        // session and device UI it uses are taken away.
        pump();
    }
    installDeviceUi(nullptr);
    installRaceSession(nullptr);
}

void MainWindowTest::command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
}

bool MainWindowTest::enabled(int id) {
    wxUpdateUIEvent event(id);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
    // An id for which no handler called Enable() counts as not enabled.
    return event.GetSetEnabled() && event.GetEnabled();
}

std::vector<std::string> MainWindowTest::menuTitles() {
    std::vector<std::string> titles;
    wxMenuBar* bar = frame_->GetMenuBar();
    for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i) titles.push_back(bar->GetMenuLabelText(i).utf8_string());
    return titles;
}

bool MainWindowTest::lockFree(const std::string& folder, const std::string& name) {
    platform::RaceLock other;
    return other.acquire(raceLockPath(folder, name));
}

void MainWindowTest::wait(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool MainWindowTest::waitFor(const std::function<bool()>& state, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The state is checked before the clock, so one that already holds succeeds even with a wait
    // of 0.
    while (!state()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ModalWatchdog::Notify() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
            // At one look every 100 ms, the thirtieth in a row that finds a modal dialog comes
            // after about 3 s.
            if (++ticks_ < 30) return;
            ADD_FAILURE() << "a modal box held up the main loop: " << d->GetTitle().utf8_string();
            fired_ = true;
            d->EndModal(wxID_CANCEL);
            return;
        }
    // Only a look that finds no modal dialog starts the count again; dialogs that follow each
    // other without such a gap are counted together.
    ticks_ = 0;
}

bool MainWindowTest::pressAndWait(const std::string& keys, const std::function<bool()>& done,
                                  std::chrono::milliseconds deadline) {
    pressKeys(keys);
    return waitUntil(done, deadline);
}

}  // namespace qvtest
