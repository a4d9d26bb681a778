// The results editor from the main window, over the sample race: Results opens one editor per
// event in its own frame with the editor's menus and raises an open one; a line typed into the
// command line is saved by F10 (the result files read back) and Esc closes; the chooser that
// stands in for the numbered pop-ups beyond 150 events; Initialize results; a ChampionChip
// decoder on a pseudo-terminal bound to the editor receives the command typed for it.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"

#include "support/scoped_install.h"
#include "core/program_parts.h"
#include "racedb/race_parts.h"
#include "timing/device_race_parts.h"
#include "ui/base/workspace_state.h"
#include "timing/device_table.h"
#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "ui/racedb/selection_windows.h"
#include "racedb/result_files.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"
#include "timing/chip_read_routing.h"
#include "timing/device_rows.h"
#include "support/device_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/serial_peer_helpers.h"
#include "ui/base/cell_editor.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/base/edit_box.h"
#include "ui/main_frame.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <climits>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <wx/dcmemory.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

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
        prepareRace();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
    }
    // The race's files before it opens.
    virtual void prepareRace() {}
    void TearDown() override {
        polled_.reset();
        ui::installUiHost(&ui::HeadlessUi::instance());
        for (Child* child : std::vector<Child*>(frame_->children()))
            if (dynamic_cast<ResultsEditorWindow*>(child->workWindow())) child->Destroy();
        pump();
        MainWindowTest::TearDown();
    }
    // The boxes from here on are real windows, answered with real keys.
    static void realBoxes() { ui::installUiHost(&WxUiHost::instance()); }
    // A device on loopback TCP sending reads of the open format, as chip reads come, polled by
    // the main window's tick; `device` is connected to it.
    void connectPolledDevice(qvtest::DevicePeer& device) {
        polled_.emplace(programPartsSlot(), polledParts_);
        workspace_->SetupWindow();
        const int port = qvtest::freeTcpPort();
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "*", error)) << error;
        ASSERT_TRUE(device.connectTo(port));
    }
    struct PolledParts : ProgramParts {
        void pollDevices(long tick) override { pollDeviceRows(tick); }
    } polledParts_;
    std::optional<qvtest::ScopedInstall<ProgramParts>> polled_;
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
    // True once the editor has painted its rows at its present size.
    static bool laidOut(ResultsEditorWindow& editor) {
        return editor.paintedRows() > 0 && editor.paintedSize() == editor.GetClientSize();
    }
    // The editor of the event at the position, opened from the main window and laid out.
    ResultsEditorWindow* openEditor(int position) {
        LocalEventResults* wanted = eventList;
        for (int i = 1; wanted && i < position; ++i) wanted = wanted->next();
        workspace_->openResults(0, position);
        ResultsEditorWindow* editor = nullptr;
        const bool shown = waitUntil([&] {
            editor = activeEditor();
            return editor && &editor->model().event() == wanted && laidOut(*editor);
        });
        EXPECT_TRUE(shown) << "the editor of event " << position << " never painted its rows"
                           << (editor ? " (painted " + std::to_string(editor->paintedRows()) + " rows at " +
                                            std::to_string(editor->paintedSize().x) + "x" +
                                            std::to_string(editor->paintedSize().y) + ", shown at " +
                                            std::to_string(editor->GetClientSize().x) + "x" +
                                            std::to_string(editor->GetClientSize().y) + ")"
                                      : " (no editor is active)");
        return shown ? editor : nullptr;
    }
    // The 5K editor opened from the main window, sized and holding the display's key focus.
    ResultsEditorWindow* openForKeys() {
        ResultsEditorWindow* editor = openEditor(2);
        if (!editor) return nullptr;
        editor->GetParent()->SetSize(900, 600);
        qvtest::focusForKeys(*editor);
        const bool ready = waitUntil([&] {
            return editor->GetClientSize().y > 500 && laidOut(*editor) && qvtest::holdsKeys(*editor) &&
                   wxWindow::FindFocus() == editor->commandLine();
        });
        EXPECT_TRUE(ready) << "the editor was not laid out with the command line focused";
        return ready ? editor : nullptr;
    }
    static bool modalShown() {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return true;
        return false;
    }
    // Presses the keys and waits for what they do.
    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        EXPECT_TRUE(pressAndWait(keys, done)) << "after " << keys << ", still waiting for " << what;
    }
    static std::string title(wxWindow* editor) {
        auto* frame = dynamic_cast<Child*>(editor->GetParent());
        return frame ? frame->GetTitle().utf8_string() : std::string();
    }
    // A runner of the race who has not finished the 5K: the record and its bib text; the
    // (skip + 1)-th such runner.
    std::pair<int, std::string> unfinishedRunner(int skip = 0) {
        const std::vector<int> finishers = resultValues(raceDir() / "5K.FN2", 2);
        std::ifstream data(raceDir() / "sample.DTA", std::ios::binary);
        std::vector<std::string> records;
        for (std::string line; std::getline(data, line);) records.push_back(line);
        for (int r = 1; r < static_cast<int>(records.size()); ++r) {
            const std::string& record = records[static_cast<size_t>(r)];
            if (std::find(finishers.begin(), finishers.end(), r) != finishers.end() || record[0] == '\\') continue;
            std::string bib = record.substr(0, 5);
            if (bib.find_first_not_of(' ') == std::string::npos || skip-- > 0) continue;
            return {r, bib.erase(0, bib.find_first_not_of(' '))};
        }
        return {0, {}};
    }
    // Initialize results of the second event (5K), chosen in the event chooser, Yes to the
    // question.
    void initializeSecondEvent() {
        whenModal<GetEventWindow>([](GetEventWindow& d) {
            d.list()->SetSelection(1);
            wxCommandEvent ok(wxEVT_BUTTON, DialogModel::kOk);
            d.ProcessWindowEvent(ok);
        });
        headless().scriptAnswer(BoxAnswer::Yes);
        command(CM_INIT_RESULTS);
        pump();
    }
    // The xdotool keys that type the text.
    static std::string keysOf(const std::string& text) {
        std::string keys;
        for (char c : text) {
            keys += keys.empty() ? "" : " ";
            switch (c) {
            case ' ': keys += "space"; break;
            case ':': keys += "colon"; break;
            case '.': keys += "period"; break;
            case '@': keys += "at"; break;
            default: keys += c; break;
            }
        }
        return keys;
    }
};

using ResultsEditorWindowWithRealKeysTest = ResultsEditorWindowTest;

TEST_F(ResultsEditorWindowTest, ResultsOpensOneFramedEditorPerEventAndRaisesAnOpenOne) {
    EXPECT_TRUE(enabled(CM_RESULTS));
    std::unique_ptr<wxMenu> menu(workspace_->buildResultsMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), CM_MENU_CHOICE_FIRST + 2);
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabel(), " 2  5K");

    workspace_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);
    pump();
    ResultsEditorWindow* editor = activeEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(frame_->activeChild()->GetTitle(), "Results for event: 5K (editing numbers)");
    EXPECT_TRUE(event("5K")->editorOpen());
    const std::vector<std::string> titles = menuTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Options"), titles.end()) << "the editor's menus are merged";
    EXPECT_FALSE(enabled(CM_FILE_PRINT)) << "Print is off while the editor is active";
    EXPECT_EQ(editor->countBox()->GetValue(), wxString::Format("%6d", event("5K")->getN_times()));

    // The 10K's editor opens beside it; choosing the 5K again brings its frame forward.
    workspace_->numberedChoice(CM_MENU_CHOICE_FIRST + 3);
    pump();
    EXPECT_EQ(frame_->activeChild()->GetTitle(), "Results for event: 10K (editing numbers)");
    workspace_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);
    pump();
    EXPECT_EQ(editorCount(), 2) << "no second editor of the 5K";
    EXPECT_EQ(activeEditor(), editor);

    // "Go" with the 10K chosen in the events box: this editor closes and the 10K's comes up.
    ASSERT_EQ(activeEditor(), editor);
    editor->eventsBox()->SetSelection(2);
    wxCommandEvent go(wxEVT_BUTTON, RE_GO);
    go.SetEventObject(editor);
    editor->ProcessWindowEventLocally(go);
    EXPECT_TRUE(waitUntil([&] { return editorCount() == 1 && activeEditor() && activeEditor()->model().event().name == "10K"; }))
        << "the 5K's editor did not give way to the 10K's";
    EXPECT_FALSE(event("5K")->editorOpen());
    ASSERT_NE(activeEditor(), nullptr);
    EXPECT_EQ(activeEditor()->model().event().name, "10K");
    workspace_->openResults(0, 2);
    pump();
    editor = activeEditor();
    ASSERT_NE(editor, nullptr);

    // "Exit event" closes it and remembers where it stood.
    command(RE_EXIT);
    EXPECT_TRUE(waitUntil([&] { return editorCount() == 1; })) << "Exit event left the editor open";
    EXPECT_FALSE(event("5K")->editorOpen());
    EXPECT_EQ(event("5K")->editorWindow(), nullptr);
}

TEST_F(ResultsEditorWindowWithRealKeysTest, ALineTypedInTheCommandLineIsSavedByF10AndEscCloses) {
    const std::vector<int> before = resultValues(raceDir() / "5K.FN2", 2);
    const auto [runner, bib] = unfinishedRunner();
    ASSERT_GT(runner, 0);

    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    const int finishers = fiveK.getN_bibs();

    const std::string line = bib + " 9:02:03.45";
    press("F5 ctrl+End " + keysOf(line), "the typed line",
          [&] { return editor->commandLine()->GetValue() == wxString(line); });
    press("Return", "the entry stored", [&] { return fiveK.getN_bibs() == finishers + 1; });
    EXPECT_TRUE(editor->commandLine()->IsEmpty()) << "a line carried out leaves the command line empty";
    press("F10", "the results saved",
          [&] { return resultValues(raceDir() / "5K.FN2", 2).size() == before.size() + 1; });
    const std::vector<int> order = resultValues(raceDir() / "5K.FN2", 2);
    const std::vector<int> times = resultValues(raceDir() / "5K.TM4", 4);
    const auto at = std::find(order.begin(), order.end(), runner);
    ASSERT_NE(at, order.end()) << "bib " << bib << " not saved";
    const size_t place = static_cast<size_t>(at - order.begin());
    ASSERT_LT(place, times.size());
    EXPECT_EQ(times[place], ((9 * 60 + 2) * 60 + 3) * 100 + 45);

    press("Escape", "the editor closed", [&] { return editorCount() == 0; });
    EXPECT_FALSE(event("5K")->editorOpen());
}

TEST_F(ResultsEditorWindowTest, BeyondTheNumberedItemsAChooserOffersEveryEvent) {
    // 160 more events after the sample's three; the pop-ups number 150.
    LocalEventResults* last = eventList;
    while (last->next()) last = last->next();
    LocalEventResults* sampleLast = last;
    for (int i = 1; i <= 160; ++i) {
        last->setNext(new LocalEventResults(wxString::Format("E%03d", i).utf8_string(), 10));
        last = last->next();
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
    struct Parts : ProgramParts {
        std::vector<std::string>& chosen;
        explicit Parts(std::vector<std::string>& c) : chosen(c) {}
        void setAutoRunEvent(EventResults& e) override { chosen.push_back(e.name); }
    };
    auto parts = std::make_unique<Parts>(chosen);
    auto installed = std::make_unique<qvtest::ScopedInstall<ProgramParts>>(programPartsSlot(), *parts);
    workspaceState().eventChoicePending = true;
    whenModal<wxSingleChoiceDialog>([](wxSingleChoiceDialog& d) {
        d.SetSelection(154);
        d.EndModal(wxID_OK);
    });
    workspace_->ShowEventMenu();
    EXPECT_EQ(chosen, std::vector<std::string>{"E152"});
    EXPECT_FALSE(workspaceState().eventChoicePending);
    workspaceState().eventChoicePending = true;
    whenModal<wxSingleChoiceDialog>([](wxSingleChoiceDialog& d) { d.EndModal(wxID_CANCEL); });
    workspace_->ShowEventMenu();
    EXPECT_FALSE(workspaceState().eventChoicePending) << "a chooser closed without a choice forgets its purpose";
    installed.reset();

    LocalEventResults* extra = sampleLast->next();
    sampleLast->setNext(nullptr);
    while (extra) {
        LocalEventResults* next = extra->next();
        delete extra;
        extra = next;
    }
}

TEST_F(ResultsEditorWindowTest, InitializeResultsEmptiesTheChosenEventAndDeletesItsGunTimeFile) {
    std::ofstream(raceDir() / "10K.guntime.ini") << "[10K]\n";
    std::ofstream(raceDir() / "5K.guntime.ini") << "[5K]\n";
    const int tenTimes = event("10K")->getN_times();
    ASSERT_GT(event("5K")->getN_bibs(), 0);
    initializeSecondEvent();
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
    workspace_->openResults(0, 2);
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
    workspace_->openResults(0, 2);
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

// A FinishLynx line of a read in the 5K (event 2): event digit, bib in columns 2-5, the time.
std::string lynxRead(int bib, int time) {
    char line[40];
    std::snprintf(line, sizeof line, "2%4d%02d:%02d:%02d.%02d \r", bib, time / 360000, time / 6000 % 60,
                  time / 100 % 60, time % 100);
    return line;
}

// Reads arriving from a device on a pseudo-terminal, polled by the main window's own tick, show
// in the open editor within 2 s each while nobody touches it: its count of times and rows
// follow the event (with "Auto refresh" the cursor too, onto the append row), while the reads
// come in and after the last one.
TEST_F(ResultsEditorWindowTest, TheOpenEditorFollowsTheReadsOfADevice) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::seconds;
    struct Case {
        const char* name;
        bool autoRefresh;
    } const cases[] = {{"auto refresh on", true}, {"auto refresh off", false}};
    const bool savedAutoRefresh = Settings.autoRefresh;
    struct Parts : ProgramParts {
        void pollDevices(long tick) override { pollDeviceRows(tick); }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    workspace_->SetupWindow();  // starts the main window's tick, as the program's start does
    int nextBib = 9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.autoRefresh = c.autoRefresh;
        qvtest::SerialPeer peer;
        peer.useAsPort(3);
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_FINISHLYNX, "*", error)) << error;
        ResultsEditorWindow* editor = openEditor(2);
        ASSERT_NE(editor, nullptr);
        EventResults& fiveK = *event("5K");
        ASSERT_EQ(fiveK.AllocateNewMemorySize(fiveK.getN_times() + 1000), kResultsOk);
        auto shown = [&] { return std::atoi(editor->countBox()->GetValue().utf8_string().c_str()); };
        ASSERT_EQ(shown(), fiveK.getN_times());

        // Nobody types: the focus rests on the events box (no blinking caret) and the window
        // stops painting for its own reasons.
        editor->eventsBox()->SetFocus();
        int paintings = editor->paintings();
        auto quietSince = Clock::now();
        ASSERT_TRUE(waitUntil(
            [&] {
                if (editor->paintings() != paintings) {
                    paintings = editor->paintings();
                    quietSince = Clock::now();
                }
                return Clock::now() - quietSince >= seconds(1);
            },
            seconds(20)))
            << "the editor kept painting";

        // 200 bandits' reads, ten every 250 ms as a busy finish line sends them.
        constexpr int kReads = 200;
        const int before = fiveK.getN_times();
        const int firstBib = nextBib;
        nextBib += kReads;
        std::atomic<bool> sent{false};
        std::thread device([&] {
            for (int i = 0; i < kReads; i += 10) {
                std::string burst;
                for (int j = i; j < i + 10; ++j) burst += lynxRead(firstBib + j, 4000000 + j * 10);
                peer.send(burst);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            sent = true;
        });
        // Whenever looked at, the editor shows at least what the event held 2 s before.
        std::vector<std::pair<Clock::time_point, int>> stored;
        std::string lag;
        const bool allStored = waitUntil(
            [&] {
                const auto now = Clock::now();
                stored.emplace_back(now, fiveK.getN_times());
                int due = before;
                for (const auto& [at, count] : stored)
                    if (now - at >= seconds(2)) due = count;
                if (shown() < due && lag.empty())
                    lag = std::to_string(shown()) + " shown, " + std::to_string(due) + " due";
                return sent && fiveK.getN_times() == before + kReads;
            },
            seconds(60));
        device.join();
        EXPECT_TRUE(allStored) << fiveK.getN_times() - before << " of " << kReads << " reads stored";
        EXPECT_EQ(lag, "") << "the editor fell more than 2 s behind the reads";
        EXPECT_TRUE(waitUntil([&] { return shown() == fiveK.getN_times(); }, seconds(2)))
            << "the editor shows " << shown() << " of " << fiveK.getN_times() << " times";
        if (c.autoRefresh) {
            EXPECT_TRUE(waitUntil([&] { return editor->model().cursor() == fiveK.getN_bibs(); }, seconds(2)))
                << "the cursor stayed on row " << editor->model().cursor() << " of " << fiveK.getN_bibs();
        }
        stopDeviceRows();
        command(RE_EXIT);
        EXPECT_TRUE(waitUntil([&] { return editorCount() == 0; }));
    }
    Settings.autoRefresh = savedAutoRefresh;
}

// The finish line of the issue: the timer's cursor waits on the empty end row while a device
// stores finishers; a bib typed for a runner without a chip goes after them, not onto the place
// (and time) of the first of them; the rows scroll with the end. Scrolled up, the timer is
// told how many arrived below; a bib typed inside the list says where it went, Ctrl+Z takes it
// out. The count box shows its whole count.
TEST_F(ResultsEditorWindowWithRealKeysTest, ABibTypedOnTheEndRowWhileReadsArriveGoesAfterThem) {
    const bool savedAutoRefresh = Settings.autoRefresh;
    Settings.autoRefresh = false;
    qvtest::DevicePeer device;
    ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device));
    auto read = [](int bib, int second) {
        char line[64];
        std::snprintf(line, sizeof line, "QVBI,%d,11:%02d:%02d.000,5K\r\n", bib, second / 60, second % 60);
        return std::string(line);
    };
    const auto [runner, bib] = unfinishedRunner();
    const auto [second, secondBib] = unfinishedRunner(1);
    ASSERT_GT(second, 0);
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    ASSERT_EQ(fiveK.AllocateNewMemorySize(fiveK.getN_times() + 1000), kResultsOk);
    ASSERT_EQ(editor->model().mode(), kEditBibs);
    press("ctrl+End", "the cursor on the end row", [&] { return editor->model().cursor() == fiveK.getN_bibs(); });
    const int before = fiveK.getN_bibs();

    std::string burst;
    for (int i = 0; i < 11; ++i) burst += read(9100 + i, i);
    ASSERT_TRUE(device.send(burst));
    ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == before + 11; })) << "the reads were not stored";
    std::vector<int> chipFinishers, chipTimes;
    for (int p = before + 1; p <= before + 11; ++p) chipFinishers.push_back(fiveK.getFin(p));
    for (int i = 1; i <= fiveK.getN_times(); ++i) chipTimes.push_back(fiveK.getTime(i));
    press(keysOf(bib) + " Return", "the typed bib stored", [&] { return fiveK.getN_bibs() == before + 12; });
    EXPECT_EQ(fiveK.getFin(before + 12), runner) << "the typed bib is not after the chip finishers";
    std::vector<int> after;
    for (int p = before + 1; p <= before + 11; ++p) after.push_back(fiveK.getFin(p));
    EXPECT_EQ(after, chipFinishers) << "the chip finishers moved";
    std::vector<int> timesAfter;
    for (int i = 1; i <= fiveK.getN_times(); ++i) timesAfter.push_back(fiveK.getTime(i));
    EXPECT_EQ(timesAfter, chipTimes) << "the times moved";
    EXPECT_EQ(editor->model().cursor(), before + 12);
    EXPECT_GE(editor->model().top() + editor->paintedRows(), before + 12) << "the end row is out of view";
    // The count box holds its whole text.
    wxTextCtrl* count = editor->countBox();
    EXPECT_GE(count->GetSize().x, count->GetSizeFromTextSize(count->GetTextExtent(count->GetValue())).x)
        << "the count box cuts \"" << count->GetValue() << "\"";
    // The band of the command line and the count box stands between the rows and the key bar.
    const int ch = editor->GetCharHeight();
    EXPECT_LE(count->GetRect().GetBottom(), editor->GetClientSize().y - ch * 3 / 2) << "the count box covers the keys";
    EXPECT_LE((editor->paintedRows() + 1) * ch, count->GetPosition().y) << "the last rows run under the band";

    // Scrolled to the top, the reads below are counted for the timer.
    press("ctrl+Home", "the cursor on the first row", [&] { return editor->model().cursor() == 0; });
    ASSERT_TRUE(device.send(read(9200, 20) + read(9201, 21) + read(9202, 22)));
    EXPECT_TRUE(waitUntil([&] { return editor->model().newBelow() == 3; }))
        << editor->model().newBelow() << " new below";
    EXPECT_EQ(editor->model().cursor(), 0);
    // A bib typed there is inserted at place 1 and says so; Ctrl+Z takes it out.
    const int first = fiveK.getFin(1);
    const int finishers = fiveK.getN_bibs();
    press(keysOf(secondBib) + " Return", "the bib inserted", [&] { return fiveK.getN_bibs() == finishers + 1; });
    EXPECT_EQ(fiveK.getFin(1), second);
    EXPECT_NE(editor->model().insertionNote().find("inserted at place 1: the " + std::to_string(finishers) +
                                                   " finishers from there moved down one"),
              std::string::npos)
        << editor->model().insertionNote();
    press("ctrl+z", "the bib taken out", [&] { return fiveK.getN_bibs() == finishers; });
    EXPECT_EQ(fiveK.getFin(1), first);
    stopDeviceRows();
    Settings.autoRefresh = savedAutoRefresh;
}

// The other way round: the bib of a runner without a chip is typed on the end row before the
// next chip reads arrive. The reads go past its place, each runner with its own read's time;
// the typed place waits for a time, marked in its row and named in the status lines, and F10
// writes it so (time 0) with every chip finisher beside its own time.
TEST_F(ResultsEditorWindowWithRealKeysTest, ABibTypedOnTheEndRowBeforeReadsArriveWaitsForItsTimeAndTheReadsKeepTheirs) {
    const bool savedAutoRefresh = Settings.autoRefresh;
    Settings.autoRefresh = false;
    qvtest::DevicePeer device;
    ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device));
    const auto [typed, typedBib] = unfinishedRunner();
    ASSERT_GT(typed, 0);
    std::vector<std::pair<int, std::string>> chipped;
    for (int k = 1; k <= 10; ++k) chipped.push_back(unfinishedRunner(k));
    ASSERT_GT(chipped.back().first, 0);

    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    ASSERT_EQ(fiveK.AllocateNewMemorySize(fiveK.getN_times() + 1000), kResultsOk);
    press("ctrl+End", "the cursor on the end row", [&] { return editor->model().cursor() == fiveK.getN_bibs(); });
    const int before = fiveK.getN_bibs();
    ASSERT_EQ(fiveK.getN_times(), before);
    press(keysOf(typedBib) + " Return", "the typed bib stored", [&] { return fiveK.getN_bibs() == before + 1; });

    std::string burst;
    for (int i = 0; i < 10; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "QVBI,%s,11:30:%02d.000,5K\r\n", chipped[static_cast<size_t>(i)].second.c_str(), i);
        burst += line;
    }
    ASSERT_TRUE(device.send(burst));
    ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == before + 11; })) << "the reads were not stored";
    EXPECT_EQ(fiveK.getFin(before + 1), typed) << "the typed place moved";
    EXPECT_EQ(fiveK.getTime(before + 1), 0) << "the typed runner took a chip read's time";
    const int first = fiveK.getTime(fiveK.findFin(chipped[0].first));
    for (int i = 0; i < 10; ++i) {
        const int place = fiveK.findFin(chipped[static_cast<size_t>(i)].first);
        EXPECT_EQ(place, before + 2 + i) << chipped[static_cast<size_t>(i)].second;
        EXPECT_EQ(fiveK.getTime(place) - first, i * 100) << chipped[static_cast<size_t>(i)].second << " has another time";
    }
    // The timer sees where the place is and that the reads went past it.
    const std::string said = "Place " + std::to_string(before + 1) + " (" + typedBib + ") waits for a time: 10 reads went past it";
    EXPECT_TRUE(waitUntil([&] {
        editor->repaint();
        return editor->shownWaits() == said;
    })) << said;
    // In a row of its own under the rows of the list, none of which it covers.
    EXPECT_EQ(static_cast<int>(editor->shownRows().size()), editor->paintedRows() - 1);
    const std::vector<EditorRow> rows = editor->model().rows(before, 2, 80);
    EXPECT_EQ(rows[0].timeText.find("--:--:--"), 0u) << rows[0].timeText;
    EXPECT_EQ(rows[1].timeText.find("--"), std::string::npos) << rows[1].timeText;

    press("F10", "the results saved", [&] { return resultValues(raceDir() / "5K.FN2", 2).size() == static_cast<size_t>(before + 11); });
    const std::vector<int> fn2 = resultValues(raceDir() / "5K.FN2", 2);
    const std::vector<int> tm4 = resultValues(raceDir() / "5K.TM4", 4);
    ASSERT_EQ(fn2.size(), static_cast<size_t>(before + 11));
    ASSERT_EQ(tm4.size(), fn2.size());
    EXPECT_EQ(fn2[static_cast<size_t>(before)], typed);
    EXPECT_EQ(tm4[static_cast<size_t>(before)], 0);
    for (int i = 0; i < 10; ++i) {
        const size_t at = static_cast<size_t>(before + 1 + i);
        EXPECT_EQ(fn2[at], chipped[static_cast<size_t>(i)].first);
        EXPECT_EQ(tm4[at], first + i * 100) << chipped[static_cast<size_t>(i)].second;
    }
    stopDeviceRows();
    Settings.autoRefresh = savedAutoRefresh;
}

// The walks under a window manager: the bib of a runner without a chip typed on the
// end row, ten chip reads past its place, then the timer's keys on that place.
class ResultsPlacesWithRealKeysTest : public ResultsEditorWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(wm_.running());
        ResultsEditorWindowTest::SetUp();
        saved_ = Settings;
        Settings.autoRefresh = false;
        Settings.warnOnDelete = true;
    }
    void TearDown() override {
        stopDeviceRows();
        Settings = saved_;
        ResultsEditorWindowTest::TearDown();
    }
    // The editor on the 5K with the typed place (`before` + 1) waiting and ten chip finishers
    // after it, each with his own read's time.
    ResultsEditorWindow* typedPlacePassedByReads() {
        [&] { ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device_)); }();
        std::tie(typed_, typedBib_) = unfinishedRunner();
        for (int k = 1; k <= 10; ++k) chipped_.push_back(unfinishedRunner(k).first);
        ResultsEditorWindow* editor = openForKeys();
        if (!editor || typed_ <= 0 || chipped_.back() <= 0) return nullptr;
        fiveK_ = event("5K");
        EXPECT_EQ(fiveK_->AllocateNewMemorySize(fiveK_->getN_times() + 1000), kResultsOk);
        press("ctrl+End", "the cursor on the end row", [&] { return editor->model().cursor() == fiveK_->getN_bibs(); });
        before_ = fiveK_->getN_bibs();
        press(keysOf(typedBib_) + " Return", "the typed bib stored",
              [&] { return fiveK_->getN_bibs() == before_ + 1; });
        std::string burst;
        for (int i = 0; i < 10; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "QVBI,%s,11:30:%02d.000,5K\r\n", unfinishedRunner(i + 1).second.c_str(),
                          i);
            burst += line;
        }
        EXPECT_TRUE(device_.send(burst));
        if (!waitUntil([&] { return fiveK_->getN_bibs() == before_ + 11; })) return nullptr;
        first_ = fiveK_->getTime(before_ + 2);
        return fiveK_->getTime(before_ + 1) == 0 ? editor : nullptr;
    }
    // Answers the box with the keys, noting its text in `asked`.
    static qvtest::ModalAnswers::Answer noteAndPress(std::string& asked, const char* keys) {
        return [&asked, keys](wxDialog& d) {
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(&d)) asked = box->GetMessage().utf8_string();
            qvtest::ModalAnswers::keys(keys)(d);
        };
    }
    // Every chip finisher at his place from `from` on, with his own read's time.
    void expectChipFinishersFrom(int from) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(fiveK_->getFin(from + i), chipped_[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(fiveK_->getTime(from + i), first_ + i * 100) << i;
        }
    }

    qvtest::WindowManager wm_;
    qvtest::DevicePeer device_;
    ProgramSettings saved_;
    EventResults* fiveK_ = nullptr;
    int typed_ = 0, before_ = 0, first_ = 0;
    std::string typedBib_;
    std::vector<int> chipped_;
};

// Item 3: in the mode the editor opens in (numbers), Up to the waiting place, F2, Alt+Y: the
// whole place goes, and each later chip finisher keeps his own time, on screen and in the files.
TEST_F(ResultsPlacesWithRealKeysTest, F2AndAltYOnAPlaceThatWaitsForATimeDeleteThePlace) {
    ResultsEditorWindow* editor = typedPlacePassedByReads();
    ASSERT_NE(editor, nullptr) << "the typed place was not passed by the reads";
    ASSERT_EQ(editor->model().mode(), kEditBibs);
    std::string keys = "ctrl+End";  // the end row, then up to the waiting place
    for (int row = fiveK_->getN_bibs(); row > before_; --row) keys += " Up";
    press(keys, "the cursor on the waiting place", [&] { return editor->model().cursor() == before_; });
    realBoxes();
    std::string asked;
    qvtest::ModalAnswers answers({noteAndPress(asked, "alt+y")}, std::chrono::seconds(10));
    qvtest::pressKeys("F2");
    ASSERT_TRUE(waitUntil([&] { return fiveK_->getN_bibs() == before_ + 10; })) << "the place was not deleted";
    EXPECT_NE(asked.find("Do you really want to delete this bib and/or time?"), std::string::npos) << asked;
    EXPECT_EQ(fiveK_->getN_times(), before_ + 10) << "the place's no-time stayed behind";
    EXPECT_EQ(fiveK_->findFin(typed_), 0);
    expectChipFinishersFrom(before_ + 1);
    const std::vector<EditorRow> rows = editor->model().rows(before_, 1, 80);
    EXPECT_EQ(rows[0].timeText.find("--"), std::string::npos) << "a chip finisher shown as waiting";

    ASSERT_TRUE(qvtest::holdsKeys(*editor) || qvtest::takeKeys(*editor));
    press("F10", "the results saved",
          [&] { return resultValues(raceDir() / "5K.FN2", 2).size() == static_cast<size_t>(before_ + 10); });
    const std::vector<int> fn2 = resultValues(raceDir() / "5K.FN2", 2), tm4 = resultValues(raceDir() / "5K.TM4", 4);
    ASSERT_EQ(tm4.size(), fn2.size());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(fn2[static_cast<size_t>(before_ + i)], chipped_[static_cast<size_t>(i)]);
        EXPECT_EQ(tm4[static_cast<size_t>(before_ + i)], first_ + i * 100);
    }
}

// Item 4: Alt+T with a place that waits for a time sorts it after every timed place: the winner
// is a chip finisher with his time, and the files hold that order after F10.
TEST_F(ResultsPlacesWithRealKeysTest, AltTSortsAPlaceThatWaitsAfterEveryTimedPlace) {
    ResultsEditorWindow* editor = typedPlacePassedByReads();
    ASSERT_NE(editor, nullptr) << "the typed place was not passed by the reads";
    press("alt+t", "the waiting place sorted last", [&] { return fiveK_->getFin(before_ + 11) == typed_; });
    EXPECT_GT(fiveK_->getTime(1), 0) << "the winner has no time";
    EXPECT_NE(fiveK_->getFin(1), typed_);
    EXPECT_EQ(fiveK_->getTime(before_ + 11), 0);
    for (int p = 2; p <= before_ + 10; ++p) EXPECT_LE(fiveK_->getTime(p - 1), fiveK_->getTime(p)) << p;
    expectChipFinishersFrom(fiveK_->findFin(chipped_[0]));
    press("F10", "the results saved", [&] { return resultValues(raceDir() / "5K.FN2", 2).back() == typed_; });
    const std::vector<int> fn2 = resultValues(raceDir() / "5K.FN2", 2), tm4 = resultValues(raceDir() / "5K.TM4", 4);
    ASSERT_EQ(fn2.size(), static_cast<size_t>(before_ + 11));
    EXPECT_EQ(tm4.back(), 0);
    EXPECT_GT(tm4.front(), 0);
}

// In F5 (Nos & Times) @MOVE moves whole places over places that came from one read, never
// refused for them: the typed place that waits goes after the ten chip finishers, who move up
// with their own reads' times. @SWAP then exchanges the numbers of the place before them and of
// the typed place, leaving the chip places between them where they are. F10 writes it so.
TEST_F(ResultsPlacesWithRealKeysTest, AtMoveInF5MovesWholePlacesOverChipFinishersAndAtSwapLeavesThoseBetween) {
    ResultsEditorWindow* editor = typedPlacePassedByReads();
    ASSERT_NE(editor, nullptr) << "the typed place was not passed by the reads";
    const int waiting = before_ + 1, last = before_ + 11;
    const int runnerBefore = fiveK_->getFin(before_), timeBefore = fiveK_->getTime(before_);
    headless().reset();
    press("F5", "numbers and times", [&] { return editor->model().mode() == kEditBoth; });
    const std::string move = "@MOVE " + std::to_string(waiting) + " " + std::to_string(waiting) + " " + std::to_string(last);
    press(keysOf(move) + " Return", "the typed place moved", [&] { return fiveK_->getFin(last) == typed_; });
    EXPECT_EQ(fiveK_->getTime(last), 0) << "the typed place still waits for its time";
    expectChipFinishersFrom(waiting);
    const std::string swap = "@SWAP " + std::to_string(before_) + " " + std::to_string(last);
    press(keysOf(swap) + " Return", "the numbers exchanged", [&] { return fiveK_->getFin(before_) == typed_; });
    EXPECT_EQ(fiveK_->getFin(last), runnerBefore);
    EXPECT_EQ(fiveK_->getTime(before_), timeBefore);
    expectChipFinishersFrom(waiting);
    for (const auto& box : headless().boxes()) ADD_FAILURE() << "a box said: " << box.text;

    press("F10", "the results saved",
          [&] { return resultValues(raceDir() / "5K.FN2", 2).size() == static_cast<size_t>(last); });
    const std::vector<int> fn2 = resultValues(raceDir() / "5K.FN2", 2), tm4 = resultValues(raceDir() / "5K.TM4", 4);
    ASSERT_EQ(fn2.size(), static_cast<size_t>(last));
    ASSERT_EQ(tm4.size(), fn2.size());
    EXPECT_EQ(fn2[static_cast<size_t>(before_ - 1)], typed_);
    EXPECT_EQ(fn2.back(), runnerBefore);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(fn2[static_cast<size_t>(before_ + i)], chipped_[static_cast<size_t>(i)]);
        EXPECT_EQ(tm4[static_cast<size_t>(before_ + i)], first_ + i * 100);
    }
}

// Automatic alignment with a place from a chip read, on the 5K whose select event follows it:
// with the chip finisher before the problem, OK to "Highlighted times are extra" deletes the
// extra time and the run ends "Done"; with the chip finisher after it, "Insert bandits" and OK
// are each told as not made, naming the chip finisher's place, and the run stops there:
// nothing is added in front of the chip finisher, who keeps his own time.
class ResultsAlignWithRealKeysTest : public ResultsPlacesWithRealKeysTest {
protected:
    void prepareRace() override {
        std::string events = fileBytes(raceDir() / "Events.xml");
        // The sample's lines end in CR LF.
        const std::string select = "  <event\r\n    name=\"5KSEL\"\r\n    type=\"finish\"\r\n    select=\"1\"\r\n    >\r\n  </event>\r\n";
        const size_t tenK = events.find("  <event\r\n    name=\"10K\"");
        ASSERT_NE(tenK, std::string::npos);
        events.insert(tenK, select);
        std::ofstream(raceDir() / "Events.xml", std::ios::binary) << events;
    }
    // The 5K emptied, then `places` stored as reads: a chip read (record, time) or, with
    // record 0 for the time, a bib line's runner; and a time of record 0 is a push button.
    // The select event gets the runners with their true times.
    struct Read {
        int record, time;
    };
    void storeReads(const std::vector<Read>& reads, const std::vector<Read>& select) {
        ASSERT_TRUE(fiveK_->setN_bibs(0, true));
        ASSERT_TRUE(fiveK_->setN_times(0, true));
        for (const Read& r : reads) {
            using Kind = ResultsStore::ReadKind;
            const Kind kind = r.time == 0 ? Kind::RunnerOnly : r.record == 0 ? Kind::TimeOnly : Kind::Finish;
            ASSERT_EQ(fiveK_->storeRead(kind, r.record, r.time), ResultsStore::ReadStore::Ok);
        }
        EventResults* sel = event("5KSEL");
        ASSERT_NE(sel, nullptr);
        ASSERT_TRUE(sel->setN_bibs(0, true));
        ASSERT_TRUE(sel->setN_times(0, true));
        for (const Read& r : select) {
            ASSERT_EQ(sel->setFin(r.record), kResultsOk);
            ASSERT_EQ(sel->setTime(r.time), kResultsOk);
        }
    }
    // Alt+A from the first row, the alignment question answered with the keys.
    void align(ResultsEditorWindow& editor, const char* answer) {
        headless().reset();
        press("ctrl+Home", "the first row", [&] { return editor.model().cursor() == 0; });
        qvtest::ModalAnswers answers({[&](wxDialog& d) {
                                         asked_ = d.GetTitle().utf8_string();
                                         qvtest::ModalAnswers::keys(answer)(d);
                                     }},
                                     std::chrono::seconds(10));
        press("alt+a", "the alignment's end", [&] { return answers.answered() == 1 && !headless().boxes().empty(); });
    }
    static std::vector<int> fins(EventResults& e) { return e.getFinsInNewlyAllocatedArray(0, e.getN_bibs()).value_or(std::vector<int>{}); }
    static std::vector<int> times(EventResults& e) { return e.getTimesInNewlyAllocatedArray(0, e.getN_times()).value_or(std::vector<int>{}); }
    bool said(const std::string& text) {
        for (const auto& box : headless().boxes())
            if (box.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::string asked_;
};

TEST_F(ResultsAlignWithRealKeysTest, AltAMakesTheRepairItOffersOrTellsWhyNotWithAChipFinisher) {
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    fiveK_ = event("5K");
    std::vector<int> r;
    std::string chipBib;
    for (int k = 0; k < 4; ++k) r.push_back(unfinishedRunner(k).first);
    chipBib = unfinishedRunner(3).second;
    ASSERT_GT(r.back(), 0);
    const int t0 = 4000000, t1 = t0 + 1000, tX = t0 + 1500, t2 = t0 + 2000, t3 = t0 + 3000;

    // The chip finisher first: the extra time after him is deleted.
    storeReads({{r[3], t0}, {r[0], 0}, {r[1], 0}, {r[2], 0}, {0, t1}, {0, tX}, {0, t2}, {0, t3}},
               {{r[3], t0}, {r[0], t1}, {r[1], t2}, {r[2], t3}});
    align(*editor, "Return");
    EXPECT_EQ(asked_, "Alignment Dialog");
    EXPECT_TRUE(said("Done with automatic alignment"));
    EXPECT_EQ(fins(*fiveK_), (std::vector<int>{r[3], r[0], r[1], r[2]}));
    EXPECT_EQ(times(*fiveK_), (std::vector<int>{t0, t1, t2, t3}));

    // The chip finisher last: neither bandits nor the deletion are made, and the run says so.
    for (const char* answer : {"alt+i", "Return"}) {
        SCOPED_TRACE(answer);
        storeReads({{r[0], 0}, {r[1], 0}, {r[2], 0}, {0, t1}, {0, tX}, {0, t2}, {r[3], t3}},
                   {{r[0], t1}, {r[1], t2}, {r[2], t2 + 500}, {r[3], t3}});
        align(*editor, answer);
        EXPECT_TRUE(said("Automatic alignment stopped")) << (headless().boxes().empty() ? "" : headless().boxes().back().text);
        EXPECT_TRUE(said("Place 4 (" + chipBib + ") holds its runner with the time of his own read"));
        EXPECT_FALSE(said("Done with automatic alignment"));
        EXPECT_EQ(fins(*fiveK_), (std::vector<int>{r[0], r[1], r[2], r[3]}));
        EXPECT_EQ(times(*fiveK_), (std::vector<int>{t1, tX, t2, t3}));
    }
}

// A timer types at once after Results: the first keys come while the focus is still on its way
// to the command line, resting on the editor's grid or on its frame; the next ones once it has
// settled there. None is lost, and none replaces what was typed before it.
TEST_F(ResultsEditorWindowWithRealKeysTest, KeysTypedWhileTheEditorTakesTheFocusReachItsCommandLine) {
    struct Case {
        bool onFrame;
        const char* ahead;  // typed before the focus settles
        int mode;           // the mode they leave
    };
    // F5 (Nos & Times) is a command of the editor's.
    for (const Case& c : {Case{false, "5", kEditBibs}, Case{true, "F5 5", kEditBoth}}) {
        SCOPED_TRACE(c.ahead);
        ASSERT_TRUE(qvtest::takeKeys(*frame_));
        workspace_->openResults(0, 2);
        ResultsEditorFrame* child = event("5K")->editorWindow();
        ASSERT_NE(child, nullptr);
        auto* editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow());
        ASSERT_NE(editor, nullptr);
        if (c.onFrame) child->SetFocus();
        ASSERT_EQ(wxWindow::FindFocus(), c.onFrame ? static_cast<wxWindow*>(child) : editor);
        qvtest::pressKeysAhead(c.ahead);
        EXPECT_TRUE(qvtest::loopUntil([&] { return editor->commandLine()->GetValue() == "5"; }))
            << "the command line holds \"" << editor->commandLine()->GetValue() << "\"";
        EXPECT_EQ(editor->model().mode(), c.mode);
        pump();
        qvtest::pressKeys("0");
        EXPECT_TRUE(waitUntil([&] { return editor->commandLine()->GetValue() == "50"; }))
            << "the command line holds \"" << editor->commandLine()->GetValue() << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), editor->commandLine());
        child->Close();
        ASSERT_TRUE(waitUntil([&] { return editorCount() == 0; }));
    }
}

TEST_F(ResultsEditorWindowWithRealKeysTest, CtrlEEditsTheCellInPlaceAndEscEndsTheEditWithoutStoring) {
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    const int first = event("5K")->getFin(1);
    press("F3 ctrl+Home ctrl+e", "the in-place edit", [&] { return editor->cellEditor() != nullptr; });
    ASSERT_NE(editor->cellEditor(), nullptr) << "Ctrl+E opened no in-place edit";
    EXPECT_TRUE(cellEditorOpen.load()) << "the auto-run listings must wait while a cell is edited";
    EXPECT_TRUE(waitUntil([&] { return wxWindow::FindFocus() == editor->cellEditor(); })) << "the edit has no focus";
    press("ctrl+a 9 9 9 Escape", "the edit ended with the focus back in the command line",
          [&] { return editor->cellEditor() == nullptr && wxWindow::FindFocus() == editor->commandLine(); });
    EXPECT_FALSE(cellEditorOpen.load());
    EXPECT_EQ(event("5K")->getFin(1), first) << "Esc stores nothing";
    EXPECT_EQ(editorCount(), 1) << "Esc in the edit only ends the edit";
}

// The note of a bib typed inside the list (where it went, Ctrl+Z to take it out) has a row of
// its own under the rows: the last row of the list stays in sight, the end row too.
TEST_F(ResultsEditorWindowWithRealKeysTest, TheNoteOfALineTypedInsideTheListLeavesTheLastRowInSight) {
    const auto [runner, bib] = unfinishedRunner();
    ASSERT_GT(runner, 0);
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    const int before = fiveK.getN_bibs();
    press("F3 ctrl+Home " + keysOf(bib) + " Return", "the bib inserted", [&] { return fiveK.getN_bibs() == before + 1; });
    EXPECT_EQ(fiveK.getFin(1), runner);
    const std::string note = bib + " inserted at place 1: the " + std::to_string(before) +
                             " finishers from there moved down one (Ctrl+Z: undo)";
    press("ctrl+End", "the end row shown with the note", [&] {
        editor->repaint();
        pump();
        const std::vector<EditorRow> rows = editor->shownRows();
        const std::vector<std::string> status = editor->shownStatus();
        return !rows.empty() && rows.back().place == before + 2 &&
               std::find(status.begin(), status.end(), note) != status.end();
    });
    EXPECT_EQ(editor->shownRows().size() + editor->shownStatus().size(), static_cast<size_t>(editor->paintedRows()))
        << "a status line is drawn over a row of the list";
}

// The title says what typed lines change; a line holding more than the mode stores (a time in
// mode Numbers) is refused with a box and kept, and stored whole once F5 allows both.
TEST_F(ResultsEditorWindowWithRealKeysTest, TheTitleShowsTheModeAndATimeIsNeverDroppedSilently) {
    const auto [runner, bib] = unfinishedRunner();
    ASSERT_GT(runner, 0);
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    ASSERT_EQ(editor->model().mode(), kEditBibs);
    EXPECT_EQ(title(editor), "Results for event: 5K (editing numbers)");
    const int finishers = fiveK.getN_bibs(), times = fiveK.getN_times();

    realBoxes();
    std::string shown;
    qvtest::ModalAnswers answers({[&](wxDialog& d) {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(&d)) shown = box->GetMessage().utf8_string();
        qvtest::pressKeys("Return");
    }});
    const std::string line = bib + " 1:02:03.45";
    qvtest::pressKeys("ctrl+End " + keysOf(line) + " Return");
    ASSERT_TRUE(waitUntil([&] {
        return answers.answered() == 1 && !modalShown() && editor->commandLine()->GetValue() == wxString(line);
    })) << "no box said why the line was not stored, or the line is gone: \"" << editor->commandLine()->GetValue()
        << "\"";
    EXPECT_FALSE(answers.timedOut());
    EXPECT_NE(shown.find("Only numbers are stored now"), std::string::npos) << shown;
    EXPECT_EQ(fiveK.getN_bibs(), finishers) << "the bib was stored without its time";
    EXPECT_EQ(fiveK.getN_times(), times);
    EXPECT_EQ(editor->commandLine()->GetValue(), wxString(line)) << "the refused line stays to be stored";

    press("F5", "the title showing mode Both",
          [&] { return title(editor) == "Results for event: 5K (editing numbers and times)"; });
    press("End Return", "the line stored", [&] { return fiveK.getN_bibs() == finishers + 1; });
    EXPECT_EQ(fiveK.getFin(finishers + 1), runner);
    ASSERT_EQ(fiveK.getN_times(), times + 1);
    EXPECT_EQ(fiveK.getTime(finishers + 1), ((1 * 60 + 2) * 60 + 3) * 100 + 45);
    press("F4", "the title showing mode Times",
          [&] { return title(editor) == "Results for event: 5K (editing times: a typed time is inserted)"; });
}

// "Number ... not found. ... add this number?": Esc and the close button cancel the line (it
// stays in the command line to be corrected, nothing stored, the question not asked again); No
// drops it.
TEST_F(ResultsEditorWindowWithRealKeysTest, CancellingTheNotFoundQuestionCancelsTheLine) {
    struct Case {
        const char* name;
        qvtest::ModalAnswers::Answer answer;
        bool lineKept;
    };
    const Case cases[] = {
        {"Escape", qvtest::ModalAnswers::keys("Escape"), true},
        {"the close button", qvtest::ModalAnswers::closeButton(), true},
        {"No", qvtest::ModalAnswers::keys("alt+n"), false},
    };
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    const int finishers = fiveK.getN_bibs(), records = resultsDatabase()->recordCount();
    ASSERT_EQ(editor->model().mode(), kEditBibs);
    realBoxes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->commandLine()->ChangeValue("");
        std::string shown;
        qvtest::ModalAnswers answers({[&](wxDialog& d) {
                                         if (auto* box = dynamic_cast<wxMessageDialogBase*>(&d))
                                             shown = box->GetMessage().utf8_string();
                                         c.answer(d);
                                     }},
                                     std::chrono::seconds(5));
        qvtest::pressKeys("ctrl+End 8 5 1 Return");
        ASSERT_TRUE(waitUntil([&] { return answers.answered() == 1; })) << "no question";
        // A box asked again would be ended at the deadline and counted.
        EXPECT_TRUE(waitUntil([&] {
            return answers.timedOut() ||
                   editor->commandLine()->GetValue() == (c.lineKept ? wxString("851") : wxString());
        })) << "the command line holds \"" << editor->commandLine()->GetValue() << "\"";
        EXPECT_FALSE(answers.timedOut()) << "the question came back";
        EXPECT_EQ(shown,
                  "Number 851 not found. \nDo you want to add this number to the database?\nYou must answer Yes or No "
                  "to continue.");
        EXPECT_EQ(fiveK.getN_bibs(), finishers) << "nothing is stored";
        EXPECT_EQ(resultsDatabase()->recordCount(), records) << "no runner is added";
    }
}

// A box is up while chip reads arrive, then answered: the line goes where the timer meant it
// when Enter was pressed, the end row, so after the reads; each chip finisher keeps his time.
TEST_F(ResultsEditorWindowWithRealKeysTest, ALineWhoseBoxWasUpWhileReadsArrivedGoesAfterThem) {
    const ProgramSettings saved = Settings;
    Settings.autoRefresh = false;
    Settings.notFoundAdded = false;
    qvtest::DevicePeer device;
    ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device));
    struct Case {
        const char* name;
        const char* mode;
        const char* line;
        const char* answer;  // the keys that answer the box
        bool bib;
    };
    // The bib last: Yes opens data entry on the runner added.
    const Case cases[] = {
        {"a time below the last one", "F4", "0:00:01", "Return", false},
        {"a number the database lacks", "F3", "851", "alt+y", true},
    };
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    ASSERT_EQ(fiveK.AllocateNewMemorySize(fiveK.getN_times() + 1000), kResultsOk);
    realBoxes();
    int skip = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(std::string(c.mode) + " ctrl+End", "the end row", [&] { return editor->model().followsEnd(); });
        const int finishers = fiveK.getN_bibs(), times = fiveK.getN_times(), records = resultsDatabase()->recordCount();
        if (!c.bib) {
            ASSERT_EQ(times, finishers) << "a place waits for a time: the typed time would fill it";
        }
        std::string burst;
        std::vector<int> chipped;
        for (int i = 0; i < 3; ++i) {
            const auto [record, bib] = unfinishedRunner(skip++);
            ASSERT_GT(record, 0);
            chipped.push_back(record);
            burst += "QVBI," + bib + ",11:40:0" + std::to_string(i) + ".000,5K\r\n";
        }
        qvtest::ModalAnswers answers({[&](wxDialog& d) {
                                         // The reads arrive while the box is up, and are stored meanwhile.
                                         ASSERT_TRUE(device.send(burst));
                                         ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == finishers + 3; }))
                                             << "the reads were not stored under the box";
                                         qvtest::ModalAnswers::keys(c.answer)(d);
                                     }},
                                     std::chrono::seconds(20));
        qvtest::pressKeys(keysOf(c.line) + " Return");
        ASSERT_TRUE(waitUntil([&] { return c.bib ? fiveK.getN_bibs() == finishers + 4 : fiveK.getN_times() == times + 4; },
                              std::chrono::seconds(20)))
            << "the line was not stored";
        EXPECT_EQ(answers.answered(), 1);
        for (int i = 0; i < 3; ++i) {
            const int place = fiveK.findFin(chipped[static_cast<size_t>(i)]);
            EXPECT_EQ(place, finishers + 1 + i) << "a chip finisher moved";
            EXPECT_EQ(fiveK.getTime(place), fiveK.getTime(finishers + 1) + i * 100) << "a chip finisher has another time";
        }
        if (c.bib) {
            EXPECT_EQ(fiveK.getFin(finishers + 4), records) << "the runner added is not after the reads";
        } else {
            EXPECT_EQ(fiveK.getTime(times + 4), 100) << "the time is not after the reads";
        }
    }
    stopDeviceRows();
    Settings = saved;
}

// F4 and a time typed on the end row go to the place that waits for a time, as the editor's
// line says, moving no chip finisher's time.
TEST_F(ResultsEditorWindowWithRealKeysTest, ATimeTypedOnTheEndRowFillsThePlaceThatWaits) {
    const ProgramSettings saved = Settings;
    Settings.autoRefresh = false;
    qvtest::DevicePeer device;
    ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device));
    const auto [typed, typedBib] = unfinishedRunner();
    ASSERT_GT(typed, 0);
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    ASSERT_EQ(fiveK.AllocateNewMemorySize(fiveK.getN_times() + 1000), kResultsOk);
    press("F3 ctrl+End", "the end row", [&] { return editor->model().followsEnd(); });
    const int before = fiveK.getN_bibs();
    ASSERT_EQ(fiveK.getN_times(), before);
    press(keysOf(typedBib) + " Return", "the typed bib stored", [&] { return fiveK.getN_bibs() == before + 1; });
    std::string burst;
    for (int i = 1; i <= 3; ++i) burst += "QVBI," + unfinishedRunner(i).second + ",11:30:0" + std::to_string(i) + ".000,5K\r\n";
    ASSERT_TRUE(device.send(burst));
    ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == before + 4; })) << "the reads were not stored";
    ASSERT_EQ(fiveK.getTime(before + 1), 0);
    std::vector<int> chipTimes;
    for (int p = before + 2; p <= before + 4; ++p) chipTimes.push_back(fiveK.getTime(p));
    EXPECT_TRUE(waitUntil([&] {
        editor->repaint();
        return editor->shownWaits().rfind("Place " + std::to_string(before + 1) + " (" + typedBib + ") waits for a time", 0) == 0;
    })) << "the editor does not say which place waits";

    press("F4 ctrl+End 1 1 colon 5 9 colon 0 0 Return", "the waiting place's time",
          [&] { return fiveK.getTime(before + 1) != 0; });
    EXPECT_EQ(fiveK.getTime(before + 1), 11 * 360000 + 59 * 6000);
    EXPECT_EQ(fiveK.getN_times(), before + 4) << "the typed time went to the end";
    std::vector<int> after;
    for (int p = before + 2; p <= before + 4; ++p) after.push_back(fiveK.getTime(p));
    EXPECT_EQ(after, chipTimes) << "a chip finisher's time moved";
    stopDeviceRows();
    Settings = saved;
}

// F9 after chip reads that came since F10, two more landing while its question is up: the
// files come back with the reads on top of them, each once, and the status line tells the
// timer how many were kept. The files hold a typed runner waiting for his time, and one of the
// reads is his own: it fills his place again, as it did before F9.
TEST_F(ResultsEditorWindowWithRealKeysTest, F9AfterChipReadsKeepsThemAndSaysHowMany) {
    const ProgramSettings saved = Settings;
    Settings.autoRefresh = false;
    DeviceRaceParts devices;
    qvtest::ScopedInstall<RaceParts> installedDevices(racePartsSlot(), devices);
    qvtest::DevicePeer device;
    ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device));
    // The runners of the reads, taken before the typed one (the first) is saved.
    const auto [typed, typedBib] = unfinishedRunner(0);
    ASSERT_GT(typed, 0);
    std::vector<std::string> bibs;
    for (int i = 0; i < 5; ++i) bibs.push_back(unfinishedRunner(i).second);
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    EventResults& fiveK = *event("5K");
    ASSERT_EQ(fiveK.AllocateNewMemorySize(fiveK.getN_times() + 1000), kResultsOk);
    press("F3 ctrl+End", "the end row", [&] { return editor->model().followsEnd(); });
    const int typedPlace = fiveK.getN_bibs() + 1;
    press(keysOf(typedBib) + " Return", "the typed bib stored", [&] { return fiveK.getN_bibs() == typedPlace; });
    headless().setPaneText(ui::StatusPane::Status, "");
    press("F10", "the results saved", [] { return headless().paneText(ui::StatusPane::Status).rfind("Saved", 0) == 0; });
    ASSERT_EQ(resultValues(raceDir() / "5K.TM4", 4).size(), static_cast<size_t>(typedPlace - 1))
        << "the typed runner was saved with a time";
    const int saved5K = fiveK.getN_bibs();
    auto burst = [&bibs](int from, int to) {
        std::string reads;
        for (int i = from; i < to; ++i)
            reads += "QVBI," + bibs[static_cast<size_t>(i)] + ",11:40:0" + std::to_string(i) + ".000,5K\r\n";
        return reads;
    };
    const std::string before = burst(0, 3), under = burst(3, 5);
    ASSERT_TRUE(device.send(before));
    ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == saved5K + 2 && fiveK.getTime(typedPlace) > 0; }))
        << "the reads were not stored";
    const int typedTime = fiveK.getTime(typedPlace);

    realBoxes();
    std::string shown;
    std::vector<int> finishers, times;
    qvtest::ModalAnswers answers({[&](wxDialog& d) {
                                     if (auto* box = dynamic_cast<wxMessageDialogBase*>(&d))
                                         shown = box->GetMessage().utf8_string();
                                     // Two reads land under the question, and are stored meanwhile.
                                     ASSERT_TRUE(device.send(under));
                                     ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == saved5K + 4; }))
                                         << "the reads were not stored under the box";
                                     finishers = *fiveK.getFinsInNewlyAllocatedArray(0, fiveK.getN_bibs());
                                     times = *fiveK.getTimesInNewlyAllocatedArray(0, fiveK.getN_times());
                                     // The status line the reload writes is read here.
                                     ui::installUiHost(&headless());
                                     qvtest::ModalAnswers::keys("alt+y")(d);
                                 }},
                                 std::chrono::seconds(20));
    qvtest::pressKeys("F9");
    EXPECT_TRUE(waitUntil([] { return headless().paneText(ui::StatusPane::Status).rfind("Reloaded", 0) == 0; },
                          std::chrono::seconds(20)))
        << "the reload was not told";
    EXPECT_EQ(answers.answered(), 1);
    EXPECT_EQ(shown, "Reload numbers and times?");
    EXPECT_EQ(headless().paneText(ui::StatusPane::Status),
              "Reloaded the results of 5K: kept 5 reads stored since the files were written");
    EXPECT_EQ(fiveK.getFinsInNewlyAllocatedArray(0, fiveK.getN_bibs()), finishers);
    EXPECT_EQ(fiveK.getTimesInNewlyAllocatedArray(0, fiveK.getN_times()), times);
    EXPECT_EQ(fiveK.findLastFin(typed), typedPlace) << "the typed runner is not at his place";
    EXPECT_EQ(fiveK.getTime(typedPlace), typedTime) << "his own read does not fill his place";
    stopDeviceRows();
    Settings = saved;
}

// Initialize results is where a reload starts from: the reads stored before it do not come
// back with the empty files.
TEST_F(ResultsEditorWindowTest, AReloadAfterInitializeResultsBringsNoReadBackFromBeforeIt) {
    DeviceRaceParts devices;
    qvtest::ScopedInstall<RaceParts> installedDevices(racePartsSlot(), devices);
    qvtest::DevicePeer device;
    ASSERT_NO_FATAL_FAILURE(connectPolledDevice(device));
    EventResults& fiveK = *event("5K");
    const int before = fiveK.getN_bibs();
    ASSERT_TRUE(device.send("QVBI," + unfinishedRunner().second + ",11:50:00.000,5K\r\n"));
    ASSERT_TRUE(waitUntil([&] { return fiveK.getN_bibs() == before + 1; })) << "the read was not stored";
    initializeSecondEvent();
    ASSERT_EQ(fiveK.getN_bibs(), 0);

    ResultsEditorModel reloading(fiveK, 0);
    headless().scriptAnswer(BoxAnswer::Yes);
    reloading.command(EditorCommand::LoadBothF9);
    EXPECT_EQ(fiveK.getN_bibs(), 0);
    EXPECT_EQ(fiveK.getN_times(), 0);
    EXPECT_EQ(headless().paneText(ui::StatusPane::Status),
              "Reloaded the results of 5K: no read was stored since the files were written");
    stopDeviceRows();
}

// Every cell of the grid is painted once, in the cells of its own column: the rows' texts line
// up under their titles, the bibs end in the last cell of their column, and the highlighted
// cells of the cursor row leave no copy of their text beside them.
TEST_F(ResultsEditorWindowWithRealKeysTest, EveryCellIsPaintedOnceInItsOwnColumn) {
    const bool savedNames = Settings.showNames;
    ResultsEditorWindow* editor = openForKeys();
    ASSERT_NE(editor, nullptr);
    ResultsEditorModel& m = editor->model();
    press(Settings.showNames ? "F5 ctrl+Home" : "F5 ctrl+Home F7", "mode Both on the first row with the further fields",
          [&] { return m.mode() == kEditBoth && m.cursor() == 0 && Settings.showNames; });
    ASSERT_TRUE(waitUntil([&] { return laidOut(*editor) && m.top() == 0; }));

    const wxSize size = editor->GetClientSize();
    wxBitmap canvas(size);
    {
        wxMemoryDC dc(canvas);
        editor->paintOn(dc);
    }
    const wxImage image = canvas.ConvertToImage();
    const int cw = editor->cellSize().x, ch = editor->cellSize().y;
    const int columns = size.x / cw + 1;
    const EditorLayout layout = m.layout(columns);
    const std::vector<EditorRow> rows = m.rows(0, 10, columns);
    auto inked = [&](int x, int y) {
        return !(image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 255);
    };
    Settings.showNames = savedNames;
    ASSERT_FALSE(inked(2, ch + ch / 2)) << "the grid's background is not the default blue";

    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const EditorRow& row = rows[r];
        struct Span {
            const char* name;
            int column, cells;
            int first = INT32_MAX, last = -1;  // inked x
        };
        std::vector<Span> spans = {{"place", 0, static_cast<int>(row.placeText.size())},
                                   {"bib", layout.bibColumn, static_cast<int>(row.bibText.size())},
                                   {"time", layout.timeColumn, static_cast<int>(row.timeText.size())},
                                   {"fields", layout.fieldsColumn, static_cast<int>(row.fieldsText.size())}};
        int stray = 0, strayX = -1;
        const int top = static_cast<int>(r + 1) * ch;
        for (int y = top; y < top + ch; ++y)
            for (int x = 1; x < std::min(40 * cw, size.x - cw * 3); ++x) {
                if (!inked(x, y)) continue;
                Span* in = nullptr;
                for (Span& span : spans)
                    if (x >= span.column * cw && x < (span.column + span.cells) * cw) in = &span;
                if (!in) {
                    ++stray;
                    if (strayX < 0) strayX = x;
                    continue;
                }
                in->first = std::min(in->first, x);
                in->last = std::max(in->last, x);
            }
        EXPECT_EQ(stray, 0) << "painted outside its cells at x " << strayX << " (cell " << strayX / cw << ")";
        // The place's colon, the bib's last digit and the time's last digit sit in the last cell
        // of their columns; the time's first digit in the first.
        EXPECT_GE(spans[0].last, (spans[0].cells - 1) * cw) << "place";
        EXPECT_GE(spans[1].last, (layout.bibColumn + spans[1].cells - 1) * cw) << "bib " << row.bibText;
        EXPECT_LT(spans[2].first, (layout.timeColumn + 1) * cw) << "time";
        EXPECT_GE(spans[2].last, (layout.timeColumn + spans[2].cells - 1) * cw) << "time";
    }
}

TEST_F(ResultsEditorWindowTest, ScrollLockStampsTheInternalTimersTimeInTheFirstEventOnlyWhileItRuns) {
    LocalEventResults* first = eventList;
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

    // A time-only source: a place typed on the end row that a chip read went past takes the
    // next stamp, and the chip read keeps its own time.
    const int paired = std::min(first->getN_bibs(), first->getN_times());
    ASSERT_TRUE(first->setN_bibs(paired, true) && first->setN_times(paired, true));
    std::vector<int> absent;
    for (int r = 1; absent.size() < 2; ++r)
        if (first->findFin(r) == 0) absent.push_back(r);
    ASSERT_EQ(first->setFin(absent[0]), kResultsOk);
    ASSERT_EQ(first->storeRead(ResultsStore::ReadKind::Finish, absent[1], 900000), ResultsStore::ReadStore::Ok);
    internalTimer = tickCountMs() - 95'000;
    command(CM_SCROLL_LOCK);
    internalTimer = 0;
    EXPECT_NEAR(first->getTime(paired + 1), 9500, 500) << "the stamp did not go to the waiting place";
    EXPECT_EQ(first->getTime(paired + 2), 900000);
    EXPECT_EQ(first->getN_times(), paired + 2);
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

    ResultsEditorWindow* small = openEditor(3);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->model().event().name, "10K");
    ResultsEditorWindow* large = openEditor(2);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(large->model().event().name, "5K");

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
        // The first paint at this place is not timed; the top row follows the cursor only there.
        ASSERT_TRUE(waitUntil([&] {
            return laidOut(*large) && large->model().top() <= top && top < large->model().top() + large->paintedRows();
        })) << "the editor never showed row " << top;
        const int shownRows = large->paintedRows();
        // A machine so loaded that the turns take long gets fewer of them (at least 5).
        double smallMs = 1e9, largeMs = 1e9;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (int turn = 0; turn < kPaintings && (turn < 5 || std::chrono::steady_clock::now() < end); ++turn) {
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
