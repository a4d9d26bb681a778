// The workstation's main window has QVServer's two tool bars with its own connection
// commands, and Help: its "&Contents", F1 and the Help button open the help's first page
// (here, where the program's folder has no help, the box that says so), with real keys and a
// real click; where no browser can be started they say so and where the page is; Open File and
// Print follow the enabling of their commands.

#include "client/gui/served_workstation_helpers.h"
#include "core/app_globals.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"

#include <gtest/gtest.h>
#include <wx/aui/auibar.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace std::chrono_literals;

class ClientToolBarsWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        homePath = home.path().string() + "/";
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    // The ids of a bar's buttons, separators left out.
    static std::vector<int> buttons(wxAuiToolBar* bar) {
        std::vector<int> ids;
        for (size_t i = 0; bar && i < bar->GetToolCount(); ++i)
            if (wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i)); item && item->GetKind() != wxITEM_SEPARATOR)
                ids.push_back(item->GetId());
        return ids;
    }
    wxAuiToolBar* bar(const char* name) {
        return dynamic_cast<wxAuiToolBar*>(frame->dockManager().GetPane(name).window);
    }
    int helpBoxes() {
        const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
        return static_cast<int>(std::count_if(boxes.begin(), boxes.end(), [&](const auto& b) {
            return b.text == "Problem opening " + homePath + "help/index.html";
        }));
    }

    qvtest::TempDir home;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<qvtest::ModalAnswers> answers;
};

TEST_F(ClientToolBarsWithRealKeys, TheTwoBarsAndHelpAreThere) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    const std::vector<int> main = buttons(bar("Toolbar"));
    const std::vector<int> master = buttons(bar("Master Toolbar"));
    ASSERT_EQ(main.size(), 28u);
    EXPECT_EQ(main[0], Workstation::CM_CONNECT);
    EXPECT_EQ(main[1], Workstation::CM_CLOSE_CONNECTION);
    EXPECT_NE(std::find(main.begin(), main.end(), 9006), main.end()) << "the workstation's delete";
    EXPECT_EQ(main.back(), CM_HELP);
    EXPECT_EQ(master, (std::vector<int>{CM_ENTER_EDIT_NAMES, CM_BROWSE_DATABASE, CM_RESULTS, CM_REPORTS,
                                        CM_INITIALIZE_MENU, CM_MISCELLANEOUS_MENU, Workstation::CM_CLOSE_BUTTON}));
    // The enablers set the buttons: the race is open, no work window is.
    ASSERT_TRUE(waitUntil(
        [&] {
            frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            return bar("Toolbar")->GetToolEnabled(Workstation::CM_CLOSE_CONNECTION) &&
                   bar("Master Toolbar")->GetToolEnabled(CM_ENTER_EDIT_NAMES);
        },
        5s));
    EXPECT_FALSE(bar("Toolbar")->GetToolEnabled(CM_SAVE_RECORD)) << "no data-entry window is open";
    EXPECT_FALSE(bar("Toolbar")->GetToolEnabled(Workstation::CM_CONNECT)) << "connected already";

    // F1, then the Help button clicked, then Help > Contents.
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    ASSERT_TRUE(qvtest::pressKeysAndWait("F1"));
    EXPECT_TRUE(waitUntil([&] { return helpBoxes() == 1; }, 5s)) << "F1 opened no help";
    wxAuiToolBar* tools = bar("Toolbar");
    ASSERT_TRUE(waitUntil([&] { return tools->GetToolEnabled(CM_HELP); }, 5s));
    const wxRect help = tools->GetToolRect(CM_HELP);
    ASSERT_TRUE(qvtest::clickAndWait(tools->ClientToScreen(help.GetPosition() + wxPoint(help.width / 2, help.height / 2))));
    EXPECT_TRUE(waitUntil([&] { return helpBoxes() == 2; }, 5s)) << "the Help button opened no help";
    wxCommandEvent contents(wxEVT_MENU, CM_HELP_CONTENTS);
    frame->ProcessWindowEvent(contents);
    EXPECT_EQ(helpBoxes(), 3) << "Help > Contents opened no help";
}

// On a desk where no browser can be started (the desktop's opener finds none), F1 and Help >
// Contents say so, and where the page is.
TEST_F(ClientToolBarsWithRealKeys, WithoutABrowserHelpSaysWhereThePageIs) {
    const std::filesystem::path page = home.path() / "help" / "index.html";
    qvtest::writeFile(page, "<html><body>Help</body></html>\n");
    // An opener that finds nothing to open the page with, first on PATH while the test runs.
    const std::filesystem::path bin = home.path() / "bin";
    qvtest::writeFile(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    struct PathBack {
        std::string path;
        ~PathBack() { setenv("PATH", path.c_str(), 1); }
    } pathBack{path};
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    const std::string told = "No web browser could be started to show the help.\nThe page is " + page.string();
    const auto notices = [&] {
        int n = 0;
        for (const ui::HeadlessUi::ShownBox& notice : ui::HeadlessUi::instance().notices()) n += notice.text == told;
        return n;
    };
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    ASSERT_TRUE(qvtest::pressKeysAndWait("F1"));
    EXPECT_TRUE(waitUntil([&] { return notices() == 1; }, 10s)) << "F1 said nothing";
    wxCommandEvent contents(wxEVT_MENU, CM_HELP_CONTENTS);
    frame->ProcessWindowEvent(contents);
    EXPECT_TRUE(waitUntil([&] { return notices() == 2; }, 10s)) << "Help > Contents said nothing";
    EXPECT_EQ(helpBoxes(), 0);
}

// "Open File" and "Print" follow their commands' enabling: Open File always; Print with the
// window that prints active (listings, browser, a text editor), greyed where that window or the
// race window says so (data entry, the results editor, the race window with the keys).
TEST_F(ClientToolBarsWithRealKeys, OpenFileAndPrintFollowTheActiveWindow) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    Workstation& desk = *workstationOf(frame);
    struct Case {
        const char* window;
        std::function<void()> open;
        bool print;
    };
    const Case cases[] = {
        {"none: the race window has the keys", [] {}, false},
        {"the listings window", [&] { desk.raceCommand(CM_REPORTS); }, true},
        {"the browser", [&] { desk.raceCommand(CM_BROWSE_DATABASE); }, true},
        {"a new text file", [&] { desk.raceCommand(CM_FILE_NEW); }, true},
        {"data entry", [&] { desk.openEnter(-1); }, false},
        {"the results editor", [&] { (void)qvtest::openResultsEditor(*frame, 2); }, false},
    };
    wxAuiToolBar* tools = bar("Toolbar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.open();
        const bool child = std::string(c.window).rfind("none", 0) != 0;
        ASSERT_TRUE(waitUntil([&] { return (frame->GetActiveChild() != nullptr) == child; }, 10s));
        EXPECT_TRUE(waitUntil(
            [&] {
                frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
                return tools->GetToolEnabled(CM_FILE_OPEN) && tools->GetToolEnabled(CM_FILE_PRINT) == c.print;
            },
            5s))
            << "Open File " << tools->GetToolEnabled(CM_FILE_OPEN) << ", Print " << tools->GetToolEnabled(CM_FILE_PRINT);
        if (wxMDIChildFrame* active = frame->GetActiveChild()) active->Close(true);
        ASSERT_TRUE(waitUntil([&] { return frame->GetActiveChild() == nullptr; }, 10s)) << "the window did not close";
    }
}

}  // namespace
