// The workstation's listings window against the real server: "&Reports" lists the server's
// listing files, real keys run one on the server, and its output comes back to this
// workstation: printed (into the "Print to file" PDF) or previewed under the main window's
// caption, whose Print prints the same output. A listing whose include is missing brings the
// server's warning up in a box and prints nothing; the run's questions are asked while the
// engine clock beats on without the link. The server runs in a process of its own, since the workstation opens the
// race in the test's.

#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "client/core/tcp_client.h"
#include "core/app_globals.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "support/device_peer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/pdf_test_helpers.h"
#include "support/scoped_install.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/client/client_listing_outputs.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/base/command_ids.h"
#include "ui/client/modal_showing.h"
#include "ui/listing/listing_window.h"
#include "ui/output/preview_frame.h"
#include "ui/base/wx_ui_host.h"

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

bool fileMade(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0;
}

std::string pdfText(const std::filesystem::path& pdf) {
    std::string all;
    for (const std::string& page : pdftest::pageTexts(pdf.string())) all += page;
    return all;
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
        qvtest::writeFile(server / "OLD.x.lst", "COMMENT             Last year's results\nFIELD               Name\n");
        ASSERT_TRUE(server.start());
        port = server.port();
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        if (frame) frame->Destroy();
        wxYield();
        // The read queue's worker ends as at program end.
        stopDeviceReadQueue();
    }

    // The main window, logged on through its connect dialog (the address and port filled in),
    // with the listings window open on the first listing.
    void openListings() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", port, "", 10});
        frame->Show();
        wxTheApp->SetTopWindow(frame);
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(pumpFor([this] { return workstationOf(frame)->raceOpen() && workstationOf(frame)->link() && workstationOf(frame)->link()->loggedOn(); }));
        wxCommandEvent command(wxEVT_MENU, CM_REPORTS);
        frame->ProcessWindowEvent(command);
        listings = workstationOf(frame)->listingWindow();
        ASSERT_TRUE(listings) << "no listings window";
        qvtest::focusForKeys(*listings);
        ASSERT_TRUE(pumpFor([this] { return qvtest::holdsKeys(*listings); }));
        qvtest::pressKeys("Home");
        ASSERT_TRUE(pumpFor([this] { return listings->model().cursor() == 0; }));
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    qvtest::TempDir out;
    qvtest::ScopedSetting toFile{"Print to file", (out / "printed.pdf").string()};
    int port = 0;
    MainFrame* frame = nullptr;
    ListingWindow* listings = nullptr;
};

TEST_F(ServerListingWithRealKeys, ReportsRunsThePickedListingAndShowsItsOutput) {
    openListings();
    ASSERT_TRUE(listings);
    // The server's names in the window's order; the gray one is drawn but not run.
    std::vector<std::string> names;
    for (const ListingItem& item : listings->model().items()) names.push_back(item.getFileName());
    EXPECT_EQ(names, (std::vector<std::string>{"ASK.lst", "OLD.x.lst", "RES.lst", "WITHINC.lst"}));
    // The message strip shows the comment the server reads from the listing.
    EXPECT_EQ(listings->model().comment("OLD.x.lst"), "Last year's results");
    EXPECT_EQ(listings->model().comment("RES.lst"), "");

    // Enter prints: into the PDF here.
    const std::filesystem::path pdf = out / "printed.pdf";
    qvtest::pressKeys("Down Down Return");
    ASSERT_TRUE(pumpFor([&] { return fileMade(pdf); })) << "nothing printed";
    EXPECT_GE(pdftest::checkWithPeers(pdf.string()), 1);
    EXPECT_NE(pdfText(pdf).find("JOHN SMITH"), std::string::npos) << pdfText(pdf);
    std::filesystem::remove(pdf);
    // The main window's "&Print..." reaches the listings window: the same run.
    wxCommandEvent print(wxEVT_MENU, CM_FILE_PRINT);
    frame->ProcessWindowEvent(print);
    ASSERT_TRUE(pumpFor([&] { return fileMade(pdf); })) << "\"&Print...\" printed nothing";
    EXPECT_NE(pdfText(pdf).find("JOHN SMITH"), std::string::npos) << pdfText(pdf);
    std::filesystem::remove(pdf);

    // F5 previews under the main window's caption; its Print prints the same output.
    wxString caption;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* preview = dynamic_cast<TApxPreviewWin*>(w);
            if (!preview || !preview->IsShown()) continue;
            closer.Stop();
            caption = preview->GetTitle();
            wxCommandEvent print(wxEVT_MENU, CM_PREVIEW_PRINT);
            preview->GetEventHandler()->ProcessEvent(print);
            wxCommandEvent close(wxEVT_MENU, CM_PREVIEW_CLOSE);
            preview->GetEventHandler()->ProcessEvent(close);
            return;
        }
    });
    closer.Start(50);
    qvtest::pressKeys("F5");
    ASSERT_TRUE(pumpFor([&] { return !closer.IsRunning() && fileMade(pdf); })) << "no preview, or its Print did nothing";
    closer.Stop();
    EXPECT_EQ(caption, frame->GetTitle() + " (Preview)");
    EXPECT_NE(pdfText(pdf).find("JOHN SMITH"), std::string::npos) << pdfText(pdf);
    std::filesystem::remove(pdf);

    // A gray listing is refused on the workstation; the server is not asked.
    ui::HeadlessUi::instance().reset();
    qvtest::pressKeys("Up Return");
    ASSERT_TRUE(pumpFor([] { return !ui::HeadlessUi::instance().boxes().empty(); }));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().front().text, "Can not use a grayed-out listing!\nFile: OLD");
    // F2 deletes nothing here.
    qvtest::pressKeys("F2");
    ASSERT_TRUE(pumpFor([] { return ui::HeadlessUi::instance().boxes().size() == 2; }));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().back().text, "Quoravel client cannot delete files");
    EXPECT_TRUE(std::filesystem::exists(server / "OLD.x.lst"));
    EXPECT_FALSE(fileMade(pdf));
    EXPECT_TRUE(workstationOf(frame)->link()->Ping());
}

// A listing that names its output file: the file comes to the work folder under its bare name
// and F5 previews it; Enter keeps it there and prints nothing, as on the server.
TEST_F(ServerListingWithRealKeys, ADestinationFileComesToTheWorkFolderAndIsShown) {
    qvtest::writeFile(server / "OVERALL.lst", "DESTINATION         overall.txt\nNO PAGE NUMBERS\nFIELD               Name\n");
    openListings();
    ASSERT_TRUE(listings);
    ui::HeadlessUi::instance().reset();
    const std::filesystem::path kept = clientWorkFolder("127.0.0.1", port) / "overall.txt";
    wxString previewed;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* preview = dynamic_cast<TApxPreviewWin*>(w);
            if (!preview || !preview->IsShown()) continue;
            closer.Stop();
            previewed = preview->GetTitle();
            wxCommandEvent close(wxEVT_MENU, CM_PREVIEW_CLOSE);
            preview->GetEventHandler()->ProcessEvent(close);
            return;
        }
    });
    closer.Start(50);
    qvtest::pressKeys("Down Down F5");
    ASSERT_TRUE(pumpFor([&] { return !closer.IsRunning(); })) << "no preview";
    EXPECT_EQ(previewed, frame->GetTitle() + " (Preview)");
    ASSERT_TRUE(fileMade(kept)) << "the output did not come";
    EXPECT_NE(qvtest::readFile(kept).find("JOHN SMITH"), std::string::npos) << qvtest::readFile(kept);
    EXPECT_NE(qvtest::readFile(server / "overall.txt").find("JOHN SMITH"), std::string::npos);

    std::filesystem::remove(kept);
    qvtest::pressKeys("Return");
    ASSERT_TRUE(pumpFor([&] { return fileMade(kept); })) << "the output did not come";
    EXPECT_FALSE(fileMade(out / "printed.pdf")) << "a file the listing names is not printed";
    // The window says where the file is kept, whole.
    ASSERT_TRUE(pumpFor([&] { return listings->message().rfind("Done: ", 0) == 0; }));
    const std::string said = listings->message();
    EXPECT_NE(said.find("(kept as " + kept.string() + ")"), std::string::npos) << said;
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
}

// "/startup=RES.lst": the listing runs on the server once the race is open, and its output is
// printed here; a reconnection does not run it again.
TEST_F(ServerListingWithRealKeys, TheStartUpListingRunsOnceTheRaceIsOpen) {
    startupListing = "RES.lst";
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
    ModalAnswers connect({ModalAnswers::keys("Return")});
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", port, "", 10});
    frame->Show();
    workstationOf(frame)->SetupWindow();
    const std::filesystem::path pdf = out / "printed.pdf";
    ASSERT_TRUE(pumpFor([&] { return fileMade(pdf); })) << "the start-up listing printed nothing";
    EXPECT_NE(pdfText(pdf).find("JOHN SMITH"), std::string::npos) << pdfText(pdf);
    std::filesystem::remove(pdf);

    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->ProcessWindowEvent(close);
    wxCommandEvent again(wxEVT_MENU, Workstation::CM_CONNECT);
    frame->ProcessWindowEvent(again);
    ASSERT_TRUE(pumpFor([&] { return workstationOf(frame)->raceOpen(); }));
    const auto settle = std::chrono::steady_clock::now() + 2s;
    pumpFor([&] { return std::chrono::steady_clock::now() > settle; });
    EXPECT_FALSE(fileMade(pdf)) << "the start-up listing ran again";
}

TEST_F(ServerListingWithRealKeys, AMissingIncludeIsTheServersWarningAndPrintsNothing) {
    openListings();
    ASSERT_TRUE(listings);
    qvtest::pressKeys("Down Down Down Return");
    bool warned = false;
    ASSERT_TRUE(pumpFor([&] {
        for (const auto& box : ui::HeadlessUi::instance().boxes())
            warned |= box.text == "Warning! Cannot find file: GONE.lst";
        return warned;
    }));
    EXPECT_FALSE(fileMade(out / "printed.pdf"));
    EXPECT_TRUE(workstationOf(frame)->link()->Ping());
}

// A prompt of the run, answered with real keys after a while; meanwhile the engine clock beats
// on, and its work keeps off the main link, which is in the middle of the run's exchange: a
// device read that comes meanwhile goes on the clock's connection.
struct HeldPrompt {
    std::string prompt;
    bool modal = false;
    long ticksBefore = -1, ticksAfter = -1;
};

ModalAnswers::Answer answerLater(MainFrame& frame, HeldPrompt& seen, const std::string& keys,
                                 std::function<void()> meanwhile = nullptr) {
    return [&frame, &seen, keys, meanwhile](wxDialog& dialog) {
        for (wxWindow* w : dialog.GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(w)) seen.prompt += label->GetLabel().ToStdString() + "|";
        seen.modal = modalShowing();
        seen.ticksBefore = workstationOf(&frame)->mainTicks();
        if (meanwhile) meanwhile();
        const auto end = std::chrono::steady_clock::now() + 800ms;
        while (std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        seen.ticksAfter = workstationOf(&frame)->mainTicks();
        ModalAnswers::keys(keys)(dialog);
    };
}

TEST_F(ServerListingWithRealKeys, TheRunsQuestionsAreAskedWhileTheClockBeatsOffTheLink) {
    // A device row starts with the race.
    const qvtest::SavedDeviceRows savedRows;
    const int devicePort = qvtest::listenOnFirstDeviceRow();
    openListings();
    ASSERT_TRUE(listings);
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK);
    const int storedBefore = fiveK->getN_bibs();
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    bool sent = false;
    const auto readMeanwhile = [&] { sent = device.send("QVBI,103,10:00:02.50\r\n"); };
    ASSERT_TRUE(pumpFor([this] { return workstationOf(frame)->mainTicks() > 0; })) << "the main timer runs";
    ui::installUiHost(&WxUiHost::instance());
    HeldPrompt text, number;
    {
        // ASK.lst is the first of the list; a number answered "abc" counts as 0.
        ModalAnswers answers(
            {answerLater(*frame, text, "5 K Return", readMeanwhile), answerLater(*frame, number, "a b c Return")}, 30s);
        qvtest::pressKeys("Return");
        EXPECT_TRUE(pumpFor([&] { return answers.answered() == 2; }));
    }
    ui::installUiHost(&ui::HeadlessUi::instance());
    // The questions as the server put them (the box lays their lines out its own way).
    EXPECT_NE(text.prompt.find(".Prompt"), std::string::npos) << text.prompt;
    EXPECT_NE(number.prompt.find("(First page)"), std::string::npos) << number.prompt;
    for (const HeldPrompt* p : {&text, &number}) {
        EXPECT_TRUE(p->modal) << p->prompt;
        EXPECT_GT(p->ticksAfter, p->ticksBefore) << "the clock stopped under " << p->prompt;
    }
    // The run went on to its output: the event answered, the number taken.
    const std::filesystem::path pdf = out / "printed.pdf";
    ASSERT_TRUE(pumpFor([&] { return fileMade(pdf); })) << "nothing printed";
    EXPECT_NE(pdfText(pdf).find("JOHN SMITH"), std::string::npos) << pdfText(pdf);
    // The link took no exchange inside the run's: it answers as before, and the read that came
    // meanwhile is stored, once.
    EXPECT_TRUE(sent);
    EXPECT_TRUE(pumpFor([&] { return deviceReadQueue().waiting() == 0 && fiveK->getN_bibs() == storedBefore + 1; }))
        << "stored " << fiveK->getN_bibs() - storedBefore;
    EXPECT_FALSE(modalShowing());
    const long ticks = workstationOf(frame)->mainTicks();
    EXPECT_TRUE(pumpFor([&] { return workstationOf(frame)->mainTicks() > ticks; }));
    EXPECT_TRUE(workstationOf(frame)->link()->Ping());
}

}  // namespace
