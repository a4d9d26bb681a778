// Typed work on a workstation is never lost without a word, driven with real keys against the
// real server (in a process of its own): closing the connection or the program asks the
// data-entry window first (Cancel keeps everything, Yes saves the runner on the server); a
// server killed while a runner is typed closes the race but keeps the runner, which is shown
// again once the server is back and saved with F10; meanwhile the status screen says the
// workstation connects again and the clock goes on; a server started again on another race
// folder whose race has the same name gets none of it (the timer is told and copies it); an
// editor open over the lost link keeps its text and saves it only to the race it came from.

#include "client/gui/served_workstation_helpers.h"
#include "core/settings.h"
#include "racedb/record_engine.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/editor/edit_file.h"
#include "ui/racedb/enter_window.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>

#include <algorithm>
#include <functional>

namespace {

using namespace std::chrono_literals;

constexpr const char* kRecordChanged = "Record has changed.  Do you want to save?";

class ClientTypedWorkWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        autoIncrement = Settings.autoIncrementBibs;
        Settings.autoIncrementBibs = false;
        qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        Settings.autoIncrementBibs = autoIncrement;
    }

    static std::string shown(EnterWindow& window, const char* name) {
        for (FieldDef* f = window.model().database().form; f; f = f->next)
            if (isDataField(f) && f->name && std::string(f->name) == name) return window.fieldText(*f).text;
        return "<no field " + std::string(name) + ">";
    }
    // Types a new runner (bib, then name) into the open data-entry window.
    EnterWindow* typeRunner(const std::string& bib, const std::string& name) {
        EnterWindow* window = qvtest::openEntryByKey(*frame);
        if (!window) return nullptr;
        qvtest::pressKeys(qvtest::keysFor(bib) + " Tab " + qvtest::keysFor(name));
        if (!waitUntil([&] { return shown(*window, "Name") == name; }, 10s)) return nullptr;
        return window;
    }
    bool boxShown(const std::string& text) {
        const auto& boxes = ui::HeadlessUi::instance().boxes();
        return std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) { return b.text == text; });
    }
    bool serverHolds(const std::string& name) {
        for (const std::string& record : qvtest::dataFileRecords(server / "RUN5K.DTA"))
            if (record.find(name) != std::string::npos) return true;
        return false;
    }
    static std::string clock() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Clock); }
    std::string screenLine() {
        std::vector<std::string> texts = frame->workspace()->statusTexts();
        return texts.size() > 4 ? texts[4] : "";
    }
    // The server killed; the race closes, and once no new try is running the server starts again.
    void killServer() {
        server.kill();
        ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s)) << "the loss was not found";
    }
    void restartServer() {
        // The server's process is forked once no try runs, so it inherits no lock of the try's thread.
        ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->connecting(); }, 15s));
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << frame->GetTitle();
    }

    bool autoIncrement = true;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<qvtest::ModalAnswers> answers;
};

// Close connection and Exit ask the data-entry window first: Cancel keeps the runner, the race
// and the program; Yes saves the runner on the server before the connection closes.
TEST_F(ClientTypedWorkWithRealKeys, ClosingAsksTheDataEntryWindowFirst) {
    struct Way {
        const char* name;
        std::function<void(MainFrame&)> close;
        bool programEnds;
    };
    const Way ways[] = {
        {"File > Close connection",
         [](MainFrame& f) {
             wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
             f.ProcessWindowEvent(close);
         },
         false},
        {"Exit", [](MainFrame& f) { f.Close(); }, true},
    };
    int bib = 107;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string name = std::string("KEPT") + char('A' + bib - 107);
        EnterWindow* window = typeRunner(std::to_string(bib), name);
        ASSERT_NE(window, nullptr);
        ui::HeadlessUi& boxes = ui::HeadlessUi::instance();
        boxes.reset();
        if (way.programEnds) boxes.scriptAnswer(ui::BoxAnswer::Yes);  // "Exit from Quoravel?"
        boxes.scriptAnswer(ui::BoxAnswer::Cancel);
        way.close(*frame);
        pump();
        EXPECT_TRUE(boxShown(kRecordChanged));
        ASSERT_TRUE(workstationOf(frame)->raceOpen()) << "Cancel keeps the connection";
        ASSERT_EQ(EnterWindow::current(), window);
        EXPECT_EQ(shown(*window, "Name"), name);
        EXPECT_FALSE(serverHolds(name));

        boxes.reset();
        if (way.programEnds) boxes.scriptAnswer(ui::BoxAnswer::Yes);
        boxes.scriptAnswer(ui::BoxAnswer::Yes);
        wxWeakRef<MainFrame> alive(frame);
        way.close(*frame);
        EXPECT_TRUE(waitUntil([&] { return serverHolds(name); }, 10s)) << "Yes saves the runner on the server";
        if (way.programEnds) {
            EXPECT_TRUE(waitUntil([&] { return !alive; }, 10s)) << "the program did not end";
            if (!alive) frame = nullptr;
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen() && !EnterWindow::current(); }, 10s));
        // Connected again for the next way.
        wxCommandEvent connect(wxEVT_MENU, Workstation::CM_CONNECT);
        frame->ProcessWindowEvent(connect);
        ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << frame->GetTitle();
        ++bib;
    }
}

// A server killed while a runner is typed: the runner is kept, the screen says what happens,
// the clock goes on, and once the server is back the runner is on the screen again for F10.
TEST_F(ClientTypedWorkWithRealKeys, ALostLinkKeepsTheTypedRunnerUntilItIsBack) {
    EnterWindow* window = typeRunner("108", "KEPTRUNNER");
    ASSERT_NE(window, nullptr);
    killServer();
    EXPECT_TRUE(workstationOf(frame)->keepsTypedEntry());
    EXPECT_EQ(EnterWindow::current(), nullptr);
    const std::string lost = "The link to 127.0.0.1:" + std::to_string(server.port()) + " was lost: connecting again ...";
    EXPECT_TRUE(waitUntil([&] { return screenLine() == lost; }, 5s)) << screenLine();
    const std::string before = clock();
    EXPECT_TRUE(waitUntil([&] { return clock() != before; }, 5s)) << "the clock stopped at " << before;

    restartServer();
    EXPECT_FALSE(workstationOf(frame)->keepsTypedEntry());
    window = EnterWindow::current();
    ASSERT_NE(window, nullptr) << "the runner was not shown again"
                               << (ui::HeadlessUi::instance().boxes().empty() ? "" : ui::HeadlessUi::instance().boxes().front().text);
    EXPECT_EQ(shown(*window, "Bib"), "108");
    EXPECT_EQ(shown(*window, "Name"), "KEPTRUNNER");
    EXPECT_FALSE(serverHolds("KEPTRUNNER"));
    // The key it names is the legend's.
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "The entrant typed before the link was lost is shown again: F12 saves it");
    qvtest::focusForKeys(*window);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*window); }, 10s));
    qvtest::pressKeys("F10");
    EXPECT_TRUE(waitUntil([&] { return serverHolds("KEPTRUNNER"); }, 10s)) << "F10 saved nothing";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
}

// The server is started again on another race folder whose race has the same name: the runner
// typed for the first race is put in no record of the other; the timer is told and copies it.
TEST_F(ClientTypedWorkWithRealKeys, TypedWorkIsPutInNoRecordOfAnotherRaceOfTheSameName) {
    EnterWindow* window = typeRunner("108", "KEPTRUNNER");
    ASSERT_NE(window, nullptr);
    killServer();
    ASSERT_TRUE(workstationOf(frame)->keepsTypedEntry());
    qvtest::ServedRace other;
    other.usePort(server.port());
    const std::string data = qvtest::readFile(other / "RUN5K.DTA");
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // copy it
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->connecting(); }, 15s));
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << frame->GetTitle();
    EXPECT_FALSE(workstationOf(frame)->keepsTypedEntry());
    EXPECT_EQ(EnterWindow::current(), nullptr) << "the runner was put into the other race's data entry";
    const auto& boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().text.find("for another race"), std::string::npos) << boxes.front().text;
    EXPECT_NE(boxes.front().text.find("Name: KEPTRUNNER"), std::string::npos) << boxes.front().text;
    wxTextDataObject copied;
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->GetData(copied));
    wxTheClipboard->Close();
    EXPECT_NE(copied.GetText().Find("Name: KEPTRUNNER"), wxNOT_FOUND) << copied.GetText();
    pump();
    EXPECT_EQ(qvtest::readFile(other / "RUN5K.DTA"), data) << "the other race's records changed";
}

// A text editor over a lost link keeps its text; a save while no link is open stays on this
// workstation, and once the same race is back the save reaches its server.
TEST_F(ClientTypedWorkWithRealKeys, AnEditorOverALostLinkSavesOnlyToItsOwnRace) {
    wxCommandEvent mapping(wxEVT_MENU, CM_EDIT_EVENTS_MAPPING);
    frame->ProcessWindowEvent(mapping);
    auto* child = dynamic_cast<Child*>(frame->GetActiveChild());
    ASSERT_NE(child, nullptr);
    wxWeakRef<Child> kept(child);
    auto* editor = dynamic_cast<EditFile*>(child->workWindow());
    ASSERT_NE(editor, nullptr);
    qvtest::focusForKeys(*editor->text());
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*editor); }, 10s));
    qvtest::pressKeys("F i n i s h equal 5 K");
    ASSERT_TRUE(waitUntil([&] { return editor->text()->GetValue().Contains("Finish=5K"); }, 10s));

    killServer();
    ASSERT_TRUE(kept) << "the editor went with the race";
    ui::HeadlessUi::instance().reset();
    editor->save();
    const std::vector<ui::HeadlessUi::ShownBox> said = ui::HeadlessUi::instance().boxes();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                            [](const auto& b) { return b.text.find("saved on this workstation only") != std::string::npos; }));
    restartServer();
    EXPECT_EQ(qvtest::readFile(server / "events_mapping.ini").find("Finish=5K"), std::string::npos)
        << "nothing is sent by itself";
    ASSERT_TRUE(kept);
    ui::HeadlessUi::instance().reset();
    ASSERT_TRUE(editor->save());
    EXPECT_TRUE(waitUntil([&] { return qvtest::readFile(server / "events_mapping.ini").find("Finish=5K") != std::string::npos; }, 10s));
}

}  // namespace
