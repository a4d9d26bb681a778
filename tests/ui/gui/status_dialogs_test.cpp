// The wait dialog, the serial debug window, the status reporter, and the two small dialogs of
// the race commands (Simulate Race), and the event question of a device thread.

#include "core/dictionary.h"
#include "core/progress.h"
#include "core/ui_host.h"
#include "racedb/event_definitions.h"
#include "racedb/results_store.h"
#include "support/wx_test_env.h"
#include "racedb/gui/selection_windows.h"
#include "ui/please_wait_dialog.h"
#include "ui/serial_debug.h"
#include "ui/sim_dialog.h"

#include <gtest/gtest.h>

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

TEST_F(StatusDialogsTest, ADeviceThreadsUnmappedLocationIsAskedOnTheUiThread) {
    auto* first = new EventResults("5K");
    first->next = new EventResults("10K");
    eventList = first;
    Dictionary mapping;
    eventHooks().locationMapping = [&mapping] { return &mapping; };
    eventHooks().chooseEvent = chooseEventWithDialog;

    // Answers the dialog once it is up: the second line, OK.
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<GetEventWindow*>(w); d && d->IsModal()) {
                EXPECT_TRUE(wxThread::IsMain());
                d->list()->SetSelection(1);
                wxCommandEvent ok(wxEVT_BUTTON, DialogModel::kOk);
                d->ProcessWindowEvent(ok);
                answer.Stop();
            }
    });
    answer.Start(50);

    EventResults* chosen = nullptr;
    std::thread device;
    // The device thread starts once the message loop runs, as it does in the program.
    wxTheApp->CallAfter([&] {
        device = std::thread([&] {
            chosen = mapLocationToEvent("Mile 3");
            wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
        });
    });
    wxTheApp->MainLoop();
    device.join();
    EXPECT_EQ(chosen, first->next);
    EXPECT_EQ(mapping.get("Mile 3").value_or(""), "10K") << "the answer is remembered";

    eventHooks().chooseEvent = nullptr;
    eventHooks().locationMapping = nullptr;
    eventList = nullptr;
    delete first->next;
    delete first;
}

}  // namespace
