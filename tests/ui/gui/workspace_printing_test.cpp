// File Print of the main window: the active text editor prints its lines a page after
// another, any other work window one page with its picture, and nothing without a work
// window. Printing goes into the "Print to file" PDF here, read back with poppler.

#include "support/gui/main_window_helpers.h"

#include "core/race_state.h"
#include "core/settings.h"
#include "support/pdf_test_helpers.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/native_loops.h"
#include "ui/output/print_jobs.h"
#include "ui/output/window_printout.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using WorkspacePrintingTest = qvtest::MainWindowTest;

struct PageCountCase {
    const char* name;
    // The expected page count; both heights are in the same unit, so only their quotient matters.
    int lines, pageHeight, lineHeight, pages;
};

// A page holds pageHeight / lineHeight lines, here 1000 / 20 = 50, and the count is lines / 50 +
// 1. So 125 lines give 2 + 1 = 3 pages and exactly 50 give 1 + 1 = 2. Where no whole line fits or
// the line height is 0, 3 lines give 3 pages, with no extra one and no division by zero.
TEST(EditorPageCount, CountsTheLinesByPageAndOneMore) {
    const PageCountCase cases[] = {
        {"an empty editor", 0, 1000, 20, 1},
        {"one line", 1, 1000, 20, 1},
        {"one line short of a page", 49, 1000, 20, 1},
        {"exactly one page of lines", 50, 1000, 20, 2},
        {"two and a half pages", 125, 1000, 20, 3},
        {"a line taller than the page", 3, 10, 20, 3},
        {"no line height", 3, 1000, 0, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(editorPageCount(c.lines, c.pageHeight, c.lineHeight), c.pages) << c.name;
}

// Sends the frame's printing into a PDF in the test's directory and offers a way to open a child
// window that is really on screen before it is printed.
class PrintingToFile : public WorkspacePrintingTest {
protected:
    // Must stay above toFile_: members are initialized in the order of their declaration, and the
    // setting takes this path.
    std::string pdf_ = (dir_ / "printed.pdf").string();
    qvtest::ScopedSetting toFile_{"Print to file", pdf_};

    // make is a plain function pointer, so the lambdas passed in cannot capture anything. It
    // receives the child because the work window needs it as its parent.
    Child* openChild(const char* caption, wxWindow* (*make)(Child*)) {
        auto* child = new Child(frame_, caption);
        child->setWorkWindow(make(child), nullptr);
        child->SetSize(wxSize(600, 400));
        child->Show();
        child->Activate();
        // Being active is not enough. The work window must also be visible and have a height,
        // since a print started before the layout would work on an empty area.
        const bool shown = waitUntil([&] {
            wxWindow* work = child->workWindow();
            return frame_->activeChild() == child && work && work->IsShownOnScreen() && work->GetClientSize().y > 0;
        });
        EXPECT_TRUE(shown) << caption << " was not shown";
        return child;
    }
};

TEST_F(PrintingToFile, TheActiveEditorPrintsEveryLineOncePageAfterPage) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    // A compile-time constant can be read inside the lambda below without being captured, which
    // the function pointer would not allow.
    constexpr int kLines = 150;
    Child* child = openChild("RESULTS.LST", [](Child* parent) -> wxWindow* {
        auto* editor = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        wxString text;
        for (int i = 1; i <= kLines; ++i)
            text += wxString::Format("Line %03d SMITH JOHN 18:06%s", i, i < kLines ? "\n" : "");
        editor->SetValue(text);
        return editor;
    });
    ASSERT_EQ(frame_->activeChild(), child);
    EXPECT_TRUE(enabled(CM_FILE_PRINT)) << "with a text editor active";
    command(CM_FILE_PRINT);

    const std::vector<std::string> pages = pdftest::pageTexts(pdf_);
    ASSERT_GE(pages.size(), 2u) << "150 lines fill more than a page";
    // Every line once, in order; every page but the last full.
    std::vector<int> perPage;
    int expected = 1;
    for (const std::string& page : pages) {
        // The page texts are scanned for the numbered lines. Text that does not match, such as a
        // heading, is skipped without being counted.
        std::istringstream in(page);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            int number = 0;
            if (std::sscanf(line.c_str(), " Line %d", &number) != 1) continue;
            EXPECT_EQ(number, expected) << "page " << perPage.size() + 1;
            // Continues from the number found instead of adding one, so a single missing line is
            // reported once and not for every line after it.
            expected = number + 1;
            ++count;
        }
        perPage.push_back(count);
    }
    EXPECT_EQ(expected, kLines + 1) << "every line printed";
    // The first page is the measure and the last is left out, as it may be partly filled. Writing
    // p + 1 < size also holds for an empty list, where size - 1 would wrap around.
    for (size_t p = 1; p + 1 < perPage.size(); ++p) EXPECT_EQ(perPage[p], perPage[0]) << "page " << p + 1;
    // The same rule as editorPageCount, with the lines per page taken from the PDF. With 60 lines
    // on a page it would be 150 / 60 + 1 = 3.
    EXPECT_EQ(int(pages.size()), kLines / perPage[0] + 1) << "the lines by the lines of a page, and one more";
}

TEST_F(PrintingToFile, AnyOtherWindowPrintsOnePageWithItsPictureAndNoWindowNothing) {
    // Runs before any child is opened, so the file's absence shows that nothing was printed. After
    // the second print this could no longer be told.
    command(CM_FILE_PRINT);
    EXPECT_FALSE(std::filesystem::exists(pdf_)) << "without a work window nothing is printed";

    // A panel is not a text control, so there are no lines to print and the page carries an image
    // of the window.
    openChild("Results for event: 5K", [](Child* parent) -> wxWindow* {
        auto* panel = new wxPanel(parent);
        panel->SetBackgroundColour(*wxBLUE);
        return panel;
    });
    command(CM_FILE_PRINT);
    pdftest::PeerRun info = pdftest::runPeer({"pdfinfo", pdf_});
    EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
    pdftest::PeerRun images = pdftest::runPeer({"pdfimages", "-list", pdf_});
    std::istringstream in(images.output);
    int rows = 0;
    // The comparison adds 1 for each row of type image in the listing, so the heading rows do not
    // count.
    for (std::string line; std::getline(in, line);) rows += line.find(" image ") != std::string::npos;
    EXPECT_EQ(rows, 1) << images.output;
}

// Without a print service on the machine (none runs here), a listing printed without the
// print dialog says at once that no printer is reachable, instead of waiting on the toolkit.
TEST_F(WorkspacePrintingTest, WithoutAPrintServiceAPrintSaysSoAtOnce) {
    // The message can be expected only where no service answers, so the test steps aside if a
    // server is configured or the local CUPS socket exists.
    if (std::getenv("CUPS_SERVER") || std::filesystem::exists("/run/cups/cups.sock"))
        GTEST_SKIP() << "a print service runs here";
    const bool dialog = Settings.printerDialog;
    Settings.printerDialog = false;
    qvtest::writeFile(dir_ / "out.txt", "Line 1\n");
    // Drops earlier messages, so the count of one below refers to this print alone.
    headless().reset();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PrintFile((dir_ / "out.txt").string(), PrintLayout{}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the print waited";
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text,
              "No printer is reachable: no print service answers on this machine.\n"
              "Turn on \"Printer dialog\" in Preferences to print to a file.");
    Settings.printerDialog = dialog;
}

// File > Exit while the toolkit's print dialog is up: the main window is not freed from inside
// the dialog's loop; it closes once the dialog has ended. A close nobody waits on (SIGTERM)
// cancels the dialog first.
TEST_F(WorkspacePrintingTest, AnExitWhileThePrintDialogIsUpClosesOnceItHasEnded) {
    qvtest::writeFile(dir_ / "out.txt", "Line 1\n");
    bool destroyed = false, destroyedInsideTheDialog = false, sawDialog = false;
    frame_->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        // Destroy events of child windows travel up to the frame as well, so only the frame's own
        // event counts.
        if (e.GetEventObject() == frame_) {
            destroyed = true;
            // Whether the dialog's loop is running can be learned only at this moment; afterwards
            // the loop has ended in any case.
            destroyedInsideTheDialog = insideNativeLoop();
        }
        e.Skip();
    });
    headless().scriptAnswer(ui::BoxAnswer::Yes);  // "Exit from Quoravel?"
    int ticks = 0;
    wxTimer steps;
    // PrintFile blocks while its dialog is up, so the steps come from a timer that fires inside
    // the dialog's loop. Ticks outside that loop are ignored, which makes the counting start with
    // the dialog.
    steps.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!insideNativeLoop()) return;
        ++ticks;
        // The close is requested at tick 2 and the dialog cancelled at tick 10. The eight ticks of
        // 100 ms between them leave time for a premature destruction to show.
        if (ticks == 2) frame_->Close();  // File > Exit, Yes
        if (ticks == 10) {
            sawDialog = !destroyed;
            EXPECT_TRUE(cancelNativeDialogs()) << "no print dialog was up";
        }
    });
    steps.Start(100);
    const bool dialog = Settings.printerDialog;
    Settings.printerDialog = true;
    (void)PrintFile((dir_ / "out.txt").string(), PrintLayout{});
    steps.Stop();
    Settings.printerDialog = dialog;
    EXPECT_GE(ticks, 10) << "the print dialog's loop did not run";
    EXPECT_TRUE(sawDialog) << "the window was freed while the dialog was up";
    EXPECT_TRUE(waitUntil([&] { return destroyed; })) << "the exit did not come once the dialog ended";
    EXPECT_FALSE(destroyedInsideTheDialog);
    // The fixture's pointer would otherwise still refer to the destroyed window.
    frame_ = nullptr;  // it destroyed itself
}

}  // namespace
