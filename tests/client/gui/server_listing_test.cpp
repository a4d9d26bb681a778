// The workstation's "&Reports" command against the real server: the person picks a listing
// with real keys, the server runs it, and its output opens in a text view; a listing whose
// include is missing brings the server's warning up in a box and opens nothing. The server
// runs in a process of its own, since the workstation opens the race in the test's.

#include "client/core/client_settings.h"
#include "client/core/tcp_client.h"
#include "core/ui_host.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/client/client_main_frame.h"
#include "ui/client/client_text_view.h"
#include "ui/client/modal_showing.h"
#include "ui/wx_ui_host.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

bool pumpFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

class ServerListingWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        // The server runs in a process of its own: the workstation opens the race here.
        qvtest::writeFile(server / "RES.lst", "NO PAGE NUMBERS\nEVENT               5K\nFIELD               Name\n");
        qvtest::writeFile(server / "WITHINC.lst", ".include            GONE.lst\nFIELD               Name\n");
        qvtest::writeFile(server / "ASK.lst", ".prompt             ?EVENT\nFROM PAGE NUMBER    ?First page\n"
                                              "NO PAGE NUMBERS\nFIELD               Name\n");
        ASSERT_TRUE(server.start());
        port = server.port();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        wxYield();
    }

    // The main window, logged on through its connect dialog (the address and port filled in).
    void logOn() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = new ClientMainFrame(ConnectStart{"127.0.0.1", port, "", 10});
        frame->Show();
        frame->SetupWindow();
        ASSERT_TRUE(pumpFor([this] { return frame->link() && frame->link()->loggedOn(); }));
    }

    ClientTextView* runReports(const std::string& keys) {
        ModalAnswers pick({ModalAnswers::keys(keys)});
        wxCommandEvent command(wxEVT_MENU, ClientMainFrame::CM_REPORTS);
        frame->ProcessWindowEvent(command);
        EXPECT_EQ(pick.answered(), 1) << keys;
        wxWindow* text = wxWindow::FindWindowByName("text", frame);
        return text ? dynamic_cast<ClientTextView*>(text->GetParent()) : nullptr;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    int port = 0;
    ClientMainFrame* frame = nullptr;
};

TEST_F(ServerListingWithRealKeys, ReportsRunsThePickedListingAndShowsItsOutput) {
    logOn();
    ASSERT_TRUE(frame);
    // The list is sorted: ASK.lst, RES.lst, then WITHINC.lst.
    ClientTextView* view = runReports("Down Return");
    ASSERT_TRUE(view) << "no output view";
    const std::filesystem::path kept = clientWorkFolder("127.0.0.1", port) / "QVTMP$$$.TXT";
    EXPECT_EQ(view->text().ToStdString(), qvtest::readFile(kept));
    EXPECT_NE(view->text().Find("JOHN SMITH"), wxNOT_FOUND) << view->text();
    EXPECT_EQ(view->GetTitle(), "QVTMP$$$.TXT");
    view->Destroy();
    wxYield();

    // The server's warning reaches the person; nothing opens; the link stays in step.
    EXPECT_EQ(runReports("Down Down Return"), nullptr);
    bool warned = false;
    for (const auto& box : ui::HeadlessUi::instance().boxes())
        warned |= box.text == "Warning! Cannot find file: GONE.lst";
    EXPECT_TRUE(warned);
    EXPECT_TRUE(frame->link()->Ping());
}

// A prompt of the run, answered with real keys after a while; meanwhile the main timer is
// held: the link is in the middle of the run's exchange.
struct HeldPrompt {
    std::string prompt;
    bool modal = false;
    long ticksBefore = -1, ticksAfter = -1;
};

ModalAnswers::Answer answerLater(ClientMainFrame& frame, HeldPrompt& seen, const std::string& keys) {
    return [&frame, &seen, keys](wxDialog& dialog) {
        for (wxWindow* w : dialog.GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(w)) seen.prompt += label->GetLabel().ToStdString() + "|";
        seen.modal = modalShowing();
        seen.ticksBefore = frame.mainTicks();
        const auto end = std::chrono::steady_clock::now() + 800ms;
        while (std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        seen.ticksAfter = frame.mainTicks();
        ModalAnswers::keys(keys)(dialog);
    };
}

TEST_F(ServerListingWithRealKeys, TheRunsQuestionsAreAskedWhileTheMainTimerWaits) {
    logOn();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(pumpFor([this] { return frame->mainTicks() > 0; })) << "the main timer runs";
    ui::installUiHost(&WxUiHost::instance());
    HeldPrompt text, number;
    {
        // ASK.lst is the first of the sorted list; a number answered "abc" counts as 0.
        ModalAnswers answers({ModalAnswers::keys("Return"), answerLater(*frame, text, "5 K Return"),
                              answerLater(*frame, number, "a b c Return")},
                             30s);
        wxCommandEvent command(wxEVT_MENU, ClientMainFrame::CM_REPORTS);
        frame->ProcessWindowEvent(command);
        EXPECT_EQ(answers.answered(), 3);
    }
    ui::installUiHost(&ui::HeadlessUi::instance());
    // The questions as the server put them (the box lays their lines out its own way).
    EXPECT_NE(text.prompt.find(".Prompt"), std::string::npos) << text.prompt;
    EXPECT_NE(number.prompt.find("(First page)"), std::string::npos) << number.prompt;
    for (const HeldPrompt* p : {&text, &number}) {
        EXPECT_TRUE(p->modal) << p->prompt;
        EXPECT_EQ(p->ticksAfter, p->ticksBefore) << "the main timer worked under " << p->prompt;
    }
    // The run went on to its output: the event answered, the number taken.
    wxWindow* shown = wxWindow::FindWindowByName("text", frame);
    auto* view = shown ? dynamic_cast<ClientTextView*>(shown->GetParent()) : nullptr;
    ASSERT_TRUE(view) << "no output view";
    EXPECT_NE(view->text().Find("JOHN SMITH"), wxNOT_FOUND) << view->text();
    // Once the prompts are gone the timer works again.
    EXPECT_FALSE(modalShowing());
    const long ticks = frame->mainTicks();
    EXPECT_TRUE(pumpFor([&] { return frame->mainTicks() > ticks; }));
    EXPECT_TRUE(frame->link()->Ping());
}

}  // namespace
