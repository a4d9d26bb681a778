// The results editor from the main window, over the sample race: Results opens one editor per
// event in its own frame with the editor's menus and raises an open one; a line typed into the
// command line is saved by F10 (the result files read back) and Esc closes; the chooser that
// stands in for the numbered pop-ups beyond 150 events; Initialize results; a ChampionChip
// decoder on a pseudo-terminal bound to the editor receives the command typed for it.

#include "main_window_helpers.h"
#include "real_keys_helpers.h"

#include "core/client_hooks.h"
#include "core/client_state.h"
#include "core/device_table.h"
#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "racedb/gui/selection_windows.h"
#include "racedb/results_store.h"
#include "timing/chip_read_routing.h"
#include "timing/device_rows.h"
#include "timing/serial_peer_helpers.h"
#include "ui/cell_editor.h"
#include "ui/child.h"
#include "ui/client.h"
#include "ui/command_ids.h"
#include "ui/edit_box.h"
#include "ui/main_frame.h"
#include "ui/results_editor_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <wx/dcmemory.h>
#include <wx/choicdlg.h>

namespace {

namespace fs = std::filesystem;
using qvtest::MainWindowTest;
using ui::BoxAnswer;

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A result file of little-endian values of `size` bytes (2: .FN2, unsigned; 4: .TM4, signed).
std::vector<int> resultValues(const fs::path& file, int size) {
    const std::string bytes = fileBytes(file);
    std::vector<int> values;
    for (size_t i = 0; i + static_cast<size_t>(size) <= bytes.size(); i += static_cast<size_t>(size)) {
        uint32_t v = 0;
        for (int b = size - 1; b >= 0; --b)
            v = (v << 8) | static_cast<unsigned char>(bytes[i + static_cast<size_t>(b)]);
        values.push_back(size == 2 ? static_cast<int>(v) : static_cast<int>(static_cast<int32_t>(v)));
    }
    return values;
}

class ResultsEditorWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        client_->OpenRace(form());
        ASSERT_TRUE(clientState().raceOpen);
    }
    void TearDown() override {
        for (Child* child : std::vector<Child*>(frame_->children()))
            if (dynamic_cast<ResultsEditorWindow*>(child->workWindow())) child->Destroy();
        pump();
        MainWindowTest::TearDown();
    }
    // The editor of the active frame, null when the active frame holds none.
    ResultsEditorWindow* activeEditor() {
        Child* child = frame_->activeChild();
        return child ? dynamic_cast<ResultsEditorWindow*>(child->workWindow()) : nullptr;
    }
    int editorCount() {
        int n = 0;
        for (Child* child : frame_->children()) n += dynamic_cast<ResultsEditorWindow*>(child->workWindow()) != nullptr;
        return n;
    }
    EventResults* event(const std::string& name) { return findResdefByName(name); }
    // The 5K editor opened from the main window, sized and holding the display's key focus.
    ResultsEditorWindow* openForKeys() {
        client_->openResults(0, 2);
        pump();
        ResultsEditorWindow* editor = activeEditor();
        if (!editor) return nullptr;
        editor->GetParent()->SetSize(900, 600);
        qvtest::focusForKeys(*editor);
        wait(300);
        return editor;
    }
};

using ResultsEditorWindowWithRealKeysTest = ResultsEditorWindowTest;

TEST_F(ResultsEditorWindowTest, ResultsOpensOneFramedEditorPerEventAndRaisesAnOpenOne) {
    EXPECT_TRUE(enabled(CM_RESULTS));
    std::unique_ptr<wxMenu> menu(client_->buildResultsMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), CM_MENU_CHOICE_FIRST + 2);
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabel(), " 2  5K");

    client_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);
    pump();
    ResultsEditorWindow* editor = activeEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(frame_->activeChild()->GetTitle(), "Results for event: 5K");
    EXPECT_TRUE(event("5K")->editorOpen());
    const std::vector<std::string> titles = menuTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Options"), titles.end()) << "the editor's menus are merged";
    EXPECT_FALSE(enabled(CM_FILE_PRINT)) << "Print is off while the editor is active";
    EXPECT_EQ(editor->countBox()->GetValue(), wxString::Format("%6d", event("5K")->getN_times()));

    // The 10K's editor opens beside it; choosing the 5K again brings its frame forward.
    client_->numberedChoice(CM_MENU_CHOICE_FIRST + 3);
    pump();
    EXPECT_EQ(frame_->activeChild()->GetTitle(), "Results for event: 10K");
    client_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);
    pump();
    EXPECT_EQ(editorCount(), 2) << "no second editor of the 5K";
    EXPECT_EQ(activeEditor(), editor);

    // "Go" with the 10K chosen in the events box: this editor closes and the 10K's comes up.
    ASSERT_EQ(activeEditor(), editor);
    editor->eventsBox()->SetSelection(2);
    wxCommandEvent go(wxEVT_BUTTON, RE_GO);
    go.SetEventObject(editor);
    editor->ProcessWindowEventLocally(go);
    pump();
    EXPECT_EQ(editorCount(), 1);
    EXPECT_FALSE(event("5K")->editorOpen());
    ASSERT_NE(activeEditor(), nullptr);
    EXPECT_EQ(activeEditor()->model().event().name, "10K");
    client_->openResults(0, 2);
    pump();
    editor = activeEditor();
    ASSERT_NE(editor, nullptr);

    // "Exit event" closes it and remembers where it stood.
    command(RE_EXIT);
    pump();
    EXPECT_EQ(editorCount(), 1);
    EXPECT_FALSE(event("5K")->editorOpen());
    EXPECT_EQ(event("5K")->editorWindow, nullptr);
}

TEST_F(ResultsEditorWindowWithRealKeysTest, ALineTypedInTheCommandLineIsSavedByF10AndEscCloses) {
    // A runner of the race who has not finished the 5K.
    const std::vector<int> before = resultValues(raceDir() / "5K.FN2", 2);
    std::ifstream data(raceDir() / "sample.DTA", std::ios::binary);
    std::vector<std::string> records;
    for (std::string line; std::getline(data, line);) records.push_back(line);
    int runner = 0;
    for (int r = 1; r < static_cast<int>(records.size()) && !runner; ++r)
        if (std::find(before.begin(), before.end(), r) == before.end() && records[r][0] != '\\' &&
            records[r].substr(0, 5).find_first_not_of(' ') != std::string::npos)
            runner = r;
    ASSERT_GT(runner, 0);
    std::string bib = records[static_cast<size_t>(runner)].substr(0, 5);
    bib.erase(0, bib.find_first_not_of(' '));

    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(wxWindow::FindFocus(), editor->commandLine()) << "typing goes to the command line";

    std::string keys = "F5 ctrl+End";
    for (char c : bib) keys += std::string(" ") + c;
    keys += " space 9 colon 0 2 colon 0 3 period 4 5";
    qvtest::pressKeys(keys);
    wait(300);
    EXPECT_EQ(editor->commandLine()->GetValue(), wxString(bib + " 9:02:03.45"));
    qvtest::pressKeys("Return");
    wait(300);
    EXPECT_TRUE(editor->commandLine()->IsEmpty()) << "a line carried out leaves the command line empty";
    qvtest::pressKeys("F10");
    wait(300);
    const std::vector<int> order = resultValues(raceDir() / "5K.FN2", 2);
    const std::vector<int> times = resultValues(raceDir() / "5K.TM4", 4);
    ASSERT_EQ(order.size(), before.size() + 1);
    const auto at = std::find(order.begin(), order.end(), runner);
    ASSERT_NE(at, order.end()) << "bib " << bib << " not saved";
    const size_t place = static_cast<size_t>(at - order.begin());
    ASSERT_LT(place, times.size());
    EXPECT_EQ(times[place], ((9 * 60 + 2) * 60 + 3) * 100 + 45);

    qvtest::pressKeys("Escape");
    wait(300);
    EXPECT_EQ(editorCount(), 0);
    EXPECT_FALSE(event("5K")->editorOpen());
}

TEST_F(ResultsEditorWindowTest, BeyondTheNumberedItemsAChooserOffersEveryEvent) {
    // 160 more events after the sample's three; the pop-ups number 150.
    EventResults* last = eventList;
    while (last->next) last = last->next;
    EventResults* sampleLast = last;
    for (int i = 1; i <= 160; ++i) {
        last->next = new EventResults(wxString::Format("E%03d", i).utf8_string(), 10);
        last = last->next;
    }
    struct Case {
        const char* name;
        int selection;  // the line chosen, -1: Cancel
        std::string expected;
    } const cases[] = {
        {"the 158th event of the list", 157, "E155"},
        {"cancelled", -1, ""},
    };
    for (const Case& c : cases) {
        whenModal<wxSingleChoiceDialog>([&c](wxSingleChoiceDialog& d) {
            if (c.selection < 0) {
                d.EndModal(wxID_CANCEL);
                return;
            }
            d.SetSelection(c.selection);
            d.EndModal(wxID_OK);
        });
        command(CM_RESULTS);
        pump();
        ResultsEditorWindow* editor = activeEditor();
        if (c.expected.empty()) {
            EXPECT_EQ(editorCount(), 0) << c.name;
        } else {
            ASSERT_NE(editor, nullptr) << c.name;
            EXPECT_EQ(editor->model().event().name, c.expected) << c.name;
            command(RE_EXIT);
            pump();
        }
    }

    // The Listings window's events: number 155 among the events that are no select events.
    std::vector<std::string> chosen;
    clientHooks().setAutoRunEvent = [&](EventResults& e) { chosen.push_back(e.name); };
    clientState().eventChoicePending = true;
    whenModal<wxSingleChoiceDialog>([](wxSingleChoiceDialog& d) {
        d.SetSelection(154);
        d.EndModal(wxID_OK);
    });
    client_->ShowEventMenu();
    EXPECT_EQ(chosen, std::vector<std::string>{"E152"});
    EXPECT_FALSE(clientState().eventChoicePending);
    clientState().eventChoicePending = true;
    whenModal<wxSingleChoiceDialog>([](wxSingleChoiceDialog& d) { d.EndModal(wxID_CANCEL); });
    client_->ShowEventMenu();
    EXPECT_FALSE(clientState().eventChoicePending) << "a chooser closed without a choice forgets its purpose";
    clientHooks().setAutoRunEvent = nullptr;

    EventResults* extra = sampleLast->next;
    sampleLast->next = nullptr;
    while (extra) {
        EventResults* next = extra->next;
        delete extra;
        extra = next;
    }
}

TEST_F(ResultsEditorWindowTest, InitializeResultsEmptiesTheChosenEventAndDeletesItsGunTimeFile) {
    std::ofstream(raceDir() / "10K.guntime.ini") << "[10K]\n";
    std::ofstream(raceDir() / "5K.guntime.ini") << "[5K]\n";
    const int tenTimes = event("10K")->getN_times();
    ASSERT_GT(event("5K")->getN_bibs(), 0);
    // The event chooser: the second line (5K), OK; then Yes to the question.
    whenModal<GetEventWindow>([](GetEventWindow& d) {
        d.list()->SetSelection(1);
        wxCommandEvent ok(wxEVT_BUTTON, DialogModel::kOk);
        d.ProcessWindowEvent(ok);
    });
    headless().scriptAnswer(BoxAnswer::Yes);
    command(CM_INIT_RESULTS);
    pump();
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text,
              "You are about to destroy all the times and places for event 5K\nin order to initialize for a new "
              "race.\nIf this is okay, press Y");
    EXPECT_EQ(event("5K")->getN_bibs(), 0);
    EXPECT_EQ(event("5K")->getN_times(), 0);
    EXPECT_EQ(fs::file_size(raceDir() / "5K.FN2"), 0u);
    EXPECT_FALSE(fs::exists(raceDir() / "5K.guntime.ini"));
    EXPECT_TRUE(fs::exists(raceDir() / "10K.guntime.ini"));
    EXPECT_EQ(event("10K")->getN_times(), tenTimes);
}

// The editor's chip-mode items and the main window's Chip options share the one mode the device
// rows follow: a choice in either shows checked in the editor and reaches the rows.
TEST_F(ResultsEditorWindowTest, ChipModeItemsSetTheModeTheDeviceRowsFollow) {
    client_->openResults(0, 2);
    pump();
    ASSERT_NE(activeEditor(), nullptr);
    auto checked = [&](int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(frame_);
        frame_->ProcessWindowEvent(event);
        return event.GetSetChecked() && event.GetChecked();
    };
    chipReadMode = CHIP_INSERT_AUTO;  // as the main window's Chip options leave it
    EXPECT_TRUE(checked(CM_CHIP_INSERT_AUTO_SAVE));
    EXPECT_FALSE(checked(CM_CHIP_TO_RESULTS));
    command(CM_CHIP_TO_KEYBOARD);
    EXPECT_EQ(chipReadMode.load(), CHIP_TO_KEYBOARD);
    EXPECT_TRUE(checked(CM_CHIP_TO_KEYBOARD));
    command(CM_CHIP_TO_RESULTS);
    EXPECT_EQ(chipReadMode.load(), CHIP_TO_RESULTS);
}

TEST_F(ResultsEditorWindowTest, ABoundChampionChipDecoderReceivesTheCommandTypedForIt) {
    qvtest::SerialPeer peer;
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_CHAMPIONCHIP, "*", error)) << error;
    client_->openResults(0, 2);
    pump();
    ASSERT_NE(activeEditor(), nullptr);
    EXPECT_TRUE(enabled(RE_CHAMPIONCHIP_COMMAND));
    EXPECT_FALSE(enabled(RE_WT_RESEND)) << "Winning Time items need a Winning Time row";
    headless().scriptInput("ST");
    command(RE_CHAMPIONCHIP_COMMAND);
    const std::string received = peer.receiveUntil("ST");
    stopDeviceRows();
    EXPECT_NE(received.find("ST"), std::string::npos) << "the decoder got: " << received;
    const std::vector<std::string> prompts = headless().inputPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("Enter ChampionChip CC-Talk Command:"), std::string::npos);
}

TEST_F(ResultsEditorWindowWithRealKeysTest, CtrlEEditsTheCellInPlaceAndEscEndsTheEditWithoutStoring) {
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    const int first = event("5K")->getFin(1);
    qvtest::pressKeys("F3 ctrl+Home ctrl+e");
    wait(300);
    ASSERT_NE(editor->cellEditor(), nullptr) << "Ctrl+E opened no in-place edit";
    EXPECT_TRUE(cellEditorOpen.load()) << "the auto-run listings must wait while a cell is edited";
    EXPECT_EQ(wxWindow::FindFocus(), editor->cellEditor());
    qvtest::pressKeys("ctrl+a 9 9 9 Escape");
    wait(300);
    EXPECT_EQ(editor->cellEditor(), nullptr);
    EXPECT_FALSE(cellEditorOpen.load());
    EXPECT_EQ(event("5K")->getFin(1), first) << "Esc stores nothing";
    EXPECT_EQ(editorCount(), 1) << "Esc in the edit only ends the edit";
    EXPECT_EQ(wxWindow::FindFocus(), editor->commandLine());
}

TEST_F(ResultsEditorWindowTest, ScrollLockStampsTheInternalTimersTimeInTheFirstEventOnlyWhileItRuns) {
    EventResults* first = eventList;
    const int before = first->getN_times();
    const int fiveBefore = event("5K")->getN_times();
    internalTimer = 0;
    command(CM_SCROLL_LOCK);
    EXPECT_EQ(first->getN_times(), before) << "no internal timer, no time";
    internalTimer = tickCountMs() - 83'000;  // started 1:23 ago
    command(CM_SCROLL_LOCK);
    internalTimer = 0;
    ASSERT_EQ(first->getN_times(), before + 1);
    EXPECT_NEAR(first->getTime(before + 1), 8300, 500);
    EXPECT_EQ(event("5K")->getN_times(), fiveBefore) << "only the first event";
}

}  // namespace

// A repaint shows the visible rows only, so it costs on a 20,000-finisher event what it costs
// on a 300-finisher one, wherever the editor is scrolled. The two editors are timed in turns
// and each keeps its quickest painting, so the load of other processes weighs on both alike.
TEST_F(ResultsEditorWindowTest, RepaintOfALargeEventStaysQuickAtEveryScrollPosition) {
    EventResults* fiveK = event("5K");
    EventResults* tenK = event("10K");
    ASSERT_NE(fiveK, nullptr);
    ASSERT_NE(tenK, nullptr);
    std::vector<int> records;
    for (int place = 1; place <= fiveK->getN_bibs(); ++place) records.push_back(fiveK->getFin(place));
    ASSERT_FALSE(records.empty());
    auto fill = [&](EventResults* e, int finishers) {
        ASSERT_EQ(e->AllocateNewMemorySize(finishers + 100), kResultsOk);
        while (e->getN_bibs() < finishers)
            ASSERT_EQ(e->setFin(records[static_cast<size_t>(e->getN_bibs()) % records.size()]), kResultsOk);
        while (e->getN_times() < finishers) ASSERT_EQ(e->setTime(360000 + e->getN_times() * 37), kResultsOk);
    };
    constexpr int kFinishers = 20000;
    constexpr int kSmall = 300;
    fill(fiveK, kFinishers);
    fill(tenK, kSmall);

    client_->openResults(0, 3);
    pump();
    ResultsEditorWindow* small = activeEditor();
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(frame_->activeChild()->GetTitle(), "Results for event: 10K");
    client_->openResults(0, 2);
    pump();
    ResultsEditorWindow* large = activeEditor();
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(frame_->activeChild()->GetTitle(), "Results for event: 5K");

    // The quickest of 40 paintings of the window's size, one of each editor in turn (the hidden
    // editor's frame is a tab behind the shown one), in milliseconds: other processes can only
    // lengthen a painting, and over 40 each editor gets some that they leave alone.
    constexpr int kPaintings = 40;
    wxBitmap canvas(large->GetClientSize());
    auto time = [&](ResultsEditorWindow* editor) {
        const auto start = std::chrono::steady_clock::now();
        wxMemoryDC dc(canvas);
        editor->paintOn(dc);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int top : {0, 10000, 19990}) {
        large->model().scrollTo(top);  // the row moves into view at the next paint
        small->model().scrollTo(top * kSmall / kFinishers);
        large->Refresh();
        large->Update();  // the first paint at this place is not timed
        const int shownRows = large->paintedRows();
        double smallMs = 1e9, largeMs = 1e9;
        for (int turn = 0; turn < kPaintings; ++turn) {
            smallMs = std::min(smallMs, time(small));
            largeMs = std::min(largeMs, time(large));
        }
        std::printf("results editor repaint at row %d: %.3f ms (%d rows of %dx%d); %d finishers: %.3f ms\n", top,
                    largeMs, shownRows, large->GetClientSize().x, large->GetClientSize().y, kSmall, smallMs);
        EXPECT_LE(large->model().top(), top);
        EXPECT_GT(large->model().top() + shownRows, top) << "row " << top << " is shown";
        EXPECT_GT(shownRows, 10) << "the window painted its rows";
        EXPECT_EQ(large->paintedRows(), shownRows) << "row " << top;
        EXPECT_EQ(small->paintedRows(), shownRows) << "row " << top;
        EXPECT_LT(largeMs, 3 * smallMs + 2.0) << "row " << top;
    }
}
