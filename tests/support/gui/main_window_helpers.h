#pragma once
// The main window over a copy of the sample race, for the window tests: commands and their
// enabling go through the frame's event tables as the menus send them.

#include "ui/listing/display_windows.h"
#include "listing/listing_host.h"
#include "racedb/race_session_from_master.h"
#include "core/ui_host.h"
#include "support/scoped_install.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class Workspace;
class MainFrame;

namespace qvtest {

// Fails the running test when a modal dialog stays up for 3 s, which would hold up the main
// loop, and ends that dialog so that the test ends. Looks every 100 ms once started.
class ModalWatchdog : public wxTimer {
public:
    ~ModalWatchdog() override { Stop(); }
    void start() { Start(100); }
    // True once a modal dialog held up the loop.
    bool fired() const { return fired_; }

private:
    void Notify() override;

    int ticks_ = 0;
    bool fired_ = false;
};

// Local listing runs open the announcer and the live-results board, as the program's windows
// do; installed while it lives.
class DisplayWindows : public ListingWindows {
public:
    bool openAnnouncer(const AnnouncerHandOff& handOff) override {
        openAnnouncerWindow(handOff);
        return true;
    }
    bool openLiveResults(const LiveResultsHandOff& handOff) override {
        openLiveBoardWindow(handOff);
        return true;
    }

private:
    ScopedInstall<ListingWindows> installed_{listingWindowsSlot(), *this};
};

class MainWindowTest : public WxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }
    // The race's folder and form.
    std::filesystem::path raceDir() const { return dir_ / "race"; }
    std::string form() const { return (raceDir() / "sample.frm").string(); }

    // Sends the command as a menu item does.
    void command(int id);
    // Whether the menu item or button of the id is enabled now.
    bool enabled(int id);
    // The texts of the menu bar's menus, without mnemonics.
    std::vector<std::string> menuTitles();
    // True when another holder could take the race's lock now.
    bool lockFree(const std::string& folder, const std::string& name = "sample");
    // Pumps events for about the milliseconds.
    static void wait(int milliseconds);
    // Pumps events until the state holds; false when it still does not after the milliseconds.
    static bool waitFor(const std::function<bool()>& state, int milliseconds = 10000);
    // Presses the keys (xdotool names) and waits until what they do has happened.
    static bool pressAndWait(const std::string& keys, const std::function<bool()>& done,
                             std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Ends the next modal dialog of type D with the result, once it shows.
    template <typename D, typename F>
    static void whenModal(F&& act);

    TempDir dir_;
    ScopedCurrentDir cwd_{dir_.path()};
    MasterRaceSession session_;
    MainFrame* frame_ = nullptr;
    Workspace* workspace_ = nullptr;
};

template <typename D, typename F>
void MainWindowTest::whenModal(F&& act) {
    wxTheApp->CallAfter([act = std::forward<F>(act)]() mutable {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<D*>(w); d && d->IsModal()) {
                act(*d);
                return;
            }
    });
}

}  // namespace qvtest
