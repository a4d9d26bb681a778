// The wait dialog, the serial debug window, the status reporter, and the two small dialogs of
// the race commands (Simulate Race), and the event question of a device thread.

#include "core/dictionary.h"
#include "core/progress.h"
#include "core/ui_host.h"
#include "racedb/event_definitions.h"
#include "racedb/results_store.h"
#include "support/wx_test_env.h"
#include "timing/location_events.h"
#include "timing/poll_thread_calls.h"
#include "ui/base/question_window.h"
#include "ui/base/wx_ui_host.h"
#include "ui/base/notice_window.h"
#include "ui/base/please_wait_dialog.h"
#include "ui/timing/serial_debug.h"
#include "ui/racedb/sim_dialog.h"
#include "support/race_stand_ins.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <wx/display.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

class StatusDialogsTest : public qvtest::WxTest {};

TEST_F(StatusDialogsTest, TheWaitDialogStartsWithInitializingAndEndsWhenTheWorkerIsDone) {
    PleaseWaitDialog wait(nullptr);
    EXPECT_EQ(wait.lineText(PleaseWaitDialog::IDC_BOTTOM), "Initializing");
    EXPECT_EQ(wait.lineText(PleaseWaitDialog::IDC_TOP), "");
    EXPECT_EQ(wait.lineText(PleaseWaitDialog::IDC_MIDDLE), "");
    std::thread worker;
    wxTheApp->CallAfter([&] {
        worker = std::thread([&] {
            wait.setTopText("Downloading registrations");
            wait.setMiddleText(std::string(200, 'x'));
            wait.CmOk();
        });
    });
    EXPECT_EQ(wait.ShowModal(), wxID_OK);
    worker.join();
    pump();
    EXPECT_TRUE(wait.done());
    EXPECT_EQ(wait.lineText(PleaseWaitDialog::IDC_TOP), "Downloading registrations");
    EXPECT_EQ(wait.lineText(PleaseWaitDialog::IDC_MIDDLE).length(), 120u);
}

TEST_F(StatusDialogsTest, CancelSetsDoneForTheWorkerAndEndsTheDialog) {
    PleaseWaitDialog wait(nullptr);
    wxTheApp->CallAfter([&] {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        wait.ProcessWindowEvent(cancel);
    });
    EXPECT_EQ(wait.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(wait.done());
}

TEST_F(StatusDialogsTest, SerialDebugKeeps253CharactersUntilCleared) {
    auto* debug = new SerialDebug(nullptr);
    std::thread device([debug] {
        for (int i = 0; i < 254; ++i) debug->addChar(i == 252 ? 'Z' : 'a');
    });
    device.join();
    pump();
    EXPECT_EQ(debug->text().size(), 253u);
    EXPECT_EQ(debug->text().back(), 'Z');
    EXPECT_EQ(debug->FindWindow(SerialDebug::IDC_TEXT)->GetLabel().length(), 253u);
    debug->clear();
    debug->addChar('7');
    EXPECT_EQ(debug->text(), "7");
    EXPECT_EQ(debug->FindWindow(SerialDebug::IDC_TEXT)->GetLabel(), "7");
    debug->Destroy();
}

TEST_F(StatusDialogsTest, ProgressShowsItsTextInTheMessagePane) {
    Progress progress;
    std::thread([&] { progress.showStatus("Starting server on port %d", 5000); }).join();
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status), "Starting server on port 5000");
}

TEST_F(StatusDialogsTest, SimulateRaceDialogReadsItsThreeValues) {
    int runners = 240;
    double km = 10;
    int offset = 0;
    SimDialog dialog(nullptr, runners, km, offset);
    dialog.TransferDataToWindow();
    auto* distance = static_cast<wxTextCtrl*>(dialog.FindWindow(SimDialog::IDC_DISTANCE));
    auto* count = static_cast<wxTextCtrl*>(dialog.FindWindow(SimDialog::IDC_RUNNERS));
    auto* start = static_cast<wxTextCtrl*>(dialog.FindWindow(SimDialog::IDC_OFFSET));
    EXPECT_EQ(distance->GetValue(), "10");
    EXPECT_EQ(count->GetValue(), "240");
    EXPECT_EQ(start->GetValue(), "00:00:00");
    dialog.TransferDataFromWindow();
    EXPECT_EQ(runners, 240);
    EXPECT_EQ(km, 10);
    EXPECT_EQ(offset, 0);

    distance->SetValue("21.1");
    count->SetValue("many");
    start->SetValue("9:00:00");
    dialog.TransferDataFromWindow();
    EXPECT_DOUBLE_EQ(km, 21.1);
    EXPECT_EQ(runners, 240);
    EXPECT_EQ(offset, 3240000);
}

TEST_F(StatusDialogsTest, NoticesCollectInOneWindowThatHoldsUpNothing) {
    WxUiHost& host = WxUiHost::instance();
    host.showNotice("Quoravel", "Could not make connection.\nAddress: 10.0.0.9, port: 3601");
    std::thread worker([&] { host.showNotice("External Timers", "Port is already in use. #3601"); });
    worker.join();
    NoticeWindow* notices = host.noticeWindow();
    ASSERT_NE(notices, nullptr);
    for (int i = 0; i < 100 && notices->notices().size() < 2; ++i) pump(1);
    ASSERT_EQ(notices->notices().size(), 2u);
    EXPECT_TRUE(notices->IsShown());
    EXPECT_FALSE(notices->IsModal());
    EXPECT_TRUE(notices->notices()[0].EndsWith("Could not make connection. Address: 10.0.0.9, port: 3601"));
    // The title is the newest notice's kind, and a line of another kind than the program's
    // names its kind.
    EXPECT_TRUE(notices->notices()[1].EndsWith("External Timers: Port is already in use. #3601"));
    EXPECT_EQ(notices->GetTitle().utf8_string(), "External Timers");

    // OK empties and hides it; the next notice shows it again, under its own kind.
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    notices->ProcessWindowEvent(ok);
    EXPECT_FALSE(notices->IsShown());
    host.showNotice("Quoravel", "Chatsworth not responding");
    EXPECT_EQ(host.noticeWindow(), notices);
    EXPECT_EQ(notices->notices().size(), 1u);
    EXPECT_TRUE(notices->IsShown());
    EXPECT_EQ(notices->GetTitle().utf8_string(), "Quoravel");
    EXPECT_FALSE(notices->notices()[0].Contains("Quoravel")) << "the program's own kind is named on its line";
    // A long notice is shown whole: the window grows to its line.
    const std::string longText =
        "Put back 12 reads taken after the last save: the race had not been closed (3 blocks in its read journal)";
    host.showNotice("Quoravel", longText);
    ASSERT_EQ(notices->notices().size(), 2u);
    NoticeList* list = notices->list();
    EXPECT_GE(list->lineWidth(), list->GetTextExtent(notices->notices()[1]).x) << "the notice is cut";
    EXPECT_EQ(list->shownLines(1).size(), 1u) << "a notice the window has room for is wrapped";
    notices->Destroy();
    pump();
}

// A notice closed the moment it came (Esc typed as it showed, before the display had shown it)
// stays closed once the display catches up, and the next notice shows again.
TEST_F(StatusDialogsTest, ANoticeClosedTheMomentItCameStaysClosedAndTheNextOneShows) {
    WxUiHost& host = WxUiHost::instance();
    host.showNotice("Quoravel", "Port is already in use. #3601");
    NoticeWindow* notices = host.noticeWindow();
    ASSERT_NE(notices, nullptr);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    notices->ProcessWindowEvent(ok);
    for (int i = 0; i < 20; ++i) {
        pump(1);
        wxMilliSleep(10);
    }
    EXPECT_FALSE(notices->IsShown()) << "closed, yet shown again";
    host.showNotice("Quoravel", "Chatsworth not responding");
    for (int i = 0; i < 20 && !notices->IsShownOnScreen(); ++i) {
        pump(1);
        wxMilliSleep(10);
    }
    EXPECT_TRUE(notices->IsShown());
    EXPECT_EQ(notices->notices().size(), 1u);
    notices->Destroy();
    pump();
}

// The words of a text, one space between them.
std::string wordsOf(const wxString& text) {
    std::string out;
    for (const wxString& word : wxSplit(text, ' ', '\0'))
        if (!word.empty()) out += (out.empty() ? "" : " ") + word.utf8_string();
    return out;
}

// A notice longer than the screen is wide (the times of 0 in the result files, 278 characters
// with the time it came) wraps at its words within the window, which stays on the screen: every line inside the list,
// no word lost. A word wider than the window is broken, not cut; a narrower window wraps again.
TEST_F(StatusDialogsTest, ANoticeLongerThanTheScreenIsWideWrapsWithinItsWindow) {
    const std::string timesOfZero =
        "10K place 12 holds a time of 0 in the result files, \"no time\" as older programs wrote it. Such a "
        "place is left as it is and waits for a time (the status screen counts it as waiting): type its time "
        "at its place in the results editor, or its runner's next read fills it.";
    struct Case {
        const char* name;
        std::string text;
        bool atWords;  // every line ends between two words
    };
    const Case cases[] = {
        {"the times of 0", timesOfZero, true},
        {"a path wider than the window", "Can't write /races/" + std::string(400, 'x') + "/5K.TM4: disk full", false},
    };
    WxUiHost& host = WxUiHost::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.showNotice("Quoravel", c.text);
        NoticeWindow* notices = host.noticeWindow();
        ASSERT_NE(notices, nullptr);
        for (int i = 0; i < 100 && notices->notices().empty(); ++i) pump(1);
        ASSERT_EQ(notices->notices().size(), 1u);
        pump();
        const wxString notice = notices->notices()[0];
        EXPECT_TRUE(notice.EndsWith(wxString::FromUTF8(c.text)));
        NoticeList* list = notices->list();
        EXPECT_LE(notices->GetRect().GetRight(), wxGetDisplaySize().x) << "the window runs off the screen";
        for (const int narrower : {0, 200}) {
            SCOPED_TRACE(narrower);
            if (narrower) {
                notices->SetSize(notices->GetSize().x - narrower, notices->GetSize().y);
                pump();
            }
            const std::vector<wxString> lines = list->shownLines(0);
            EXPECT_GT(lines.size(), 1u) << "the notice is not wrapped";
            wxString shown, joined;
            for (const wxString& line : lines) {
                EXPECT_LE(list->GetTextExtent(line).x, list->lineWidth()) << "a line runs past the window: " << line;
                shown += line + " ";
                joined += line;
            }
            wxString whole = notice;
            whole.Replace(" ", "");
            joined.Replace(" ", "");
            EXPECT_EQ(joined, whole) << "the lines leave something of the notice out";
            if (c.atWords) {
                EXPECT_EQ(wordsOf(shown), wordsOf(notice)) << "a word is broken over two lines";
            }
        }
        notices->Destroy();
        pump();
    }
}

// The texts of a window's static texts, in order.
wxString staticTextsOf(wxWindow& window) {
    wxString texts;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) texts += text->GetLabelText() + "\n";
        else texts += staticTextsOf(*child);
    }
    return texts;
}

// Every box of the window host (a message box, a question that does not wait, the input
// line's prompt) fits the screen: a line longer than the screen is wide (Ctrl+Z's refusal, a
// path) wraps, a word wider than the screen is broken, nothing of the text is left out, and no
// text is cut or runs past the box's edge. A short line stays as it is.
TEST_F(StatusDialogsTest, EveryBoxFitsTheScreenItsLongLinesWrapped) {
    const std::string refusal =
        "The deleted place (118 at 00:17:23.13) was not put back: the places next to it have changed since it was "
        "deleted: 117 at 00:17:20.05, which came before it, is at place 10 now, and 119 at 00:17:25.40, which came "
        "after it, is at place 14 now with 00:17:31.02.\nType it again where it belongs.";
    const std::string path = "Can't write /races/" + std::string(400, 'x') + "/5K.TM4: disk full";
    enum class Box { Message, Question, Input };
    struct Case {
        const char* name;
        Box box;
        std::string text;
        int lines;  // at least, as shown
    };
    const Case cases[] = {
        {"Ctrl+Z's refusal in a message box", Box::Message, refusal, 3},
        {"a path wider than the screen in a message box", Box::Message, path, 3},
        {"Ctrl+Z's refusal in a question", Box::Question, refusal, 3},
        {"a long prompt of the input line", Box::Input, refusal, 3},
        {"a short line", Box::Message, "Port is already in use.", 1},
    };
    WxUiHost& host = WxUiHost::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        const auto inspect = [&](wxDialog& box) {
            seen = true;
            const int display = wxDisplay::GetFromWindow(&box);
            const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
            EXPECT_TRUE(screen.Contains(box.GetScreenRect()))
                << "the box runs off the screen: " << box.GetScreenRect().GetRight() << " > " << screen.GetRight();
            std::function<void(wxWindow&)> within = [&](wxWindow& window) {
                for (wxWindow* child : window.GetChildren()) {
                    if (dynamic_cast<wxStaticText*>(child)) {
                        EXPECT_LE(child->GetBestSize().x, child->GetSize().x) << "a text is cut";
                        EXPECT_LE(child->GetRect().GetRight(), box.GetClientSize().x) << "a text runs past the box";
                    }
                    within(*child);
                }
            };
            within(box);
            wxString shown = staticTextsOf(box);
            EXPECT_GE(static_cast<int>(wxSplit(shown.BeforeLast('\n'), '\n', '\0').size()), c.lines);
            wxString whole = wxString::FromUTF8(c.text);
            for (wxString* t : {&shown, &whole}) {
                t->Replace(" ", "");
                t->Replace("\n", "");
            }
            EXPECT_EQ(shown, whole) << "the box leaves something of the text out";
        };
        const auto endModal = [&] {
            wxTheApp->CallAfter([&] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* box = dynamic_cast<wxDialog*>(w); box && box->IsModal()) {
                        inspect(*box);
                        box->EndModal(wxID_CANCEL);
                    }
            });
        };
        if (c.box == Box::Message) {
            endModal();
            (void)host.showMessageBox(ui::BoxKind::Info, "Quoravel", c.text);
        } else if (c.box == Box::Input) {
            endModal();
            (void)host.inputLine("Quoravel", c.text, "", 10);
        } else {
            auto slot = std::make_shared<ui::AnswerSlot>();
            host.ask(ui::Question{ui::BoxKind::OkCancel, "Quoravel", c.text}, slot);
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* question = dynamic_cast<QuestionWindow*>(w); question && question->slot() == slot) {
                    inspect(*question);
                    question->answer(wxID_CANCEL);
                }
            pump();
        }
        EXPECT_TRUE(seen) << "no box";
    }
}

TEST_F(StatusDialogsTest, ADeviceThreadsRequestIsAnsweredByTheChooserWhileThePollAndTheThreadGoOn) {
    auto* first = new LocalEventResults("5K");
    first->setNext(new LocalEventResults("10K"));
    eventList = first;
    Dictionary mapping;
    qvtest::ScriptedEventTiming timing;
    timing.mapping = [&mapping] { return &mapping; };
    qvtest::ScopedInstall<RaceParts> installedTiming(racePartsSlot(), timing);
    qvtest::ScriptedLocationQuestions questions;
    questions.ask = [](const ui::Question& q, std::shared_ptr<ui::AnswerSlot> slot) {
        WxUiHost::instance().ask(q, std::move(slot));
    };
    qvtest::ScopedInstall<RaceWindows> installedQuestions(raceWindowsSlot(), questions);

    // The poll runs what device threads ask of it, as the main loop's tick does. The chooser
    // is answered once the poll has gone on for a while with it on the screen: the second
    // line, OK.
    std::atomic<bool> done{false};
    int pollsWhileUp = 0;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        runPollThreadCalls();
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* q = dynamic_cast<QuestionWindow*>(w); q && q->IsShown() && q->list()) {
                EXPECT_FALSE(q->IsModal());
                if (++pollsWhileUp < 10) break;
                q->list()->SetSelection(1);
                q->answer(wxID_OK);
                break;
            }
        if (done) wxTheApp->ExitMainLoop();
    });
    poll.Start(20);

    std::string chosen = "not looked up";
    std::atomic<int> devicePasses{0};
    std::thread device;
    // The device thread starts once the message loop runs, as it does in the program. It hands
    // the request over and goes on with its device (here: counting), looking at the answer.
    wxTheApp->CallAfter([&] {
        device = std::thread([&] {
            std::shared_ptr<const LocationRequest> request = requestEventOfLocation("Mile 3", "the test device");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (request->state() == LocationRequest::State::Open && std::chrono::steady_clock::now() < deadline) {
                ++devicePasses;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            chosen = request->eventName();
            done = true;
        });
    });
    wxTheApp->MainLoop();
    poll.Stop();
    device.join();
    EXPECT_GE(devicePasses.load(), 10) << "the device thread went on while the chooser was up";
    EXPECT_GE(pollsWhileUp, 10);
    EXPECT_EQ(chosen, "10K");
    EXPECT_EQ(mapping.get("Mile 3").value_or(""), "10K") << "the answer is remembered";

    eventList = nullptr;
    delete first->next();
    delete first;
}

}  // namespace
