// The main window's status screen: with a race open its panes show the entrants, each event's
// finishers and times (select events too, the main finish first) and the device rows, as the main loop takes them once a second; the
// clock goes on between races; the picture is read by the program's own PNG reader.

#include "support/gui/main_window_helpers.h"

#include "support/loopback_socket.h"

#include "core/program_parts.h"
#include "support/scoped_install.h"
#include "core/app_globals.h"
#include "core/race_state.h"
#include "timing/device_table.h"
#include "core/main_loop.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "ui/workspace.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <sstream>


namespace {

namespace fs = std::filesystem;
using qvtest::MainWindowTest;
using ui::StatusPane;

class StatusScreenTest : public MainWindowTest {
protected:
    // The main loop shows the main window's figures, as the program's parts do.
    struct Parts : ProgramParts {
        void showRaceFigures() override { Workspace::ShowRaceFiguresOfMainWindow(); }
    } parts_;
    qvtest::ScopedInstall<ProgramParts> installed_{programPartsSlot(), parts_};

    void TearDown() override {
        stopDeviceRows();
        homePath = savedHome_;
        MainWindowTest::TearDown();
    }
    int finishers(const char* event) const {
        for (const RaceFigures::Event& e : workspace_->raceFigures().events)
            if (e.name == event) return e.finishers;
        return -1;
    }

    std::string savedHome_ = homePath;
};

TEST_F(StatusScreenTest, ThePanesFollowTheRaceOnceASecond) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    const RaceFigures& figures = workspace_->raceFigures();
    EXPECT_EQ(figures.entrants, 300);
    std::vector<std::string> names;
    for (const RaceFigures::Event& e : figures.events) names.push_back(e.name);
    // The events with finishers, most first, then the one without.
    const bool fiveKFirst = findResdefByName("5K")->getN_bibs() >= findResdefByName("10K")->getN_bibs();
    EXPECT_EQ(names, fiveKFirst ? (std::vector<std::string>{"5K", "10K", "Start"})
                                : (std::vector<std::string>{"10K", "5K", "Start"}));
    const int before = finishers("5K");
    EXPECT_EQ(before, findResdefByName("5K")->getN_bibs());
    EXPECT_TRUE(figures.devices.empty());

    // A finisher and a device row come; the figures change only when the next second does.
    mainLoop().tick({9, 0, 1});
    ASSERT_EQ(findResdefByName("5K")->setFin(7), kResultsOk);
    const int port = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_JCHIP, "*", error)) << error;
    mainLoop().tick({9, 0, 1});
    EXPECT_EQ(finishers("5K"), before);
    EXPECT_TRUE(figures.devices.empty());
    mainLoop().tick({9, 0, 2});
    EXPECT_EQ(finishers("5K"), before + 1);
    EXPECT_EQ(figures.devices, (std::vector<std::string>{"1  " + std::string(deviceNameOfCode(DEV_JCHIP)) +
                                                         "  TCP port " + std::to_string(port)}));

    workspace_->CmRaceClose(false, true);
    EXPECT_EQ(figures, RaceFigures{});
}

// In a narrow main window the panes' lines wrap at their words and stay inside their borders,
// the device row's line whole across its lines.
TEST_F(StatusScreenTest, ThePanesLinesStayInsideTheirBorders) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    const int port = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_JCHIP, "*", error)) << error;
    mainLoop().tick({9, 0, 1});
    mainLoop().tick({9, 0, 2});
    ASSERT_EQ(workspace_->raceFigures().devices.size(), 1u);
    const std::string device = workspace_->raceFigures().devices[0];
    frame_->SetSize(560, 700);
    const auto painted = [&] {
        workspace_->Refresh();
        workspace_->Update();
        return workspace_->paintedPanes().size() >= 3;
    };
    ASSERT_TRUE(waitFor(painted)) << "the panes were not painted";
    for (const Workspace::PaintedPane& pane : workspace_->paintedPanes()) {
        SCOPED_TRACE(pane.heading.utf8_string());
        EXPECT_GT(pane.inside.width, 0);
        EXPECT_LE(pane.widest, pane.inside.width) << "a line runs over the border";
    }
    const Workspace::PaintedPane& timers = workspace_->paintedPanes()[2];
    ASSERT_EQ(timers.heading, "Timers");
    // The words of a text, one space between them.
    const auto words = [](const std::string& text) {
        std::string out;
        std::istringstream split(text);
        for (std::string word; split >> word;) out += (out.empty() ? "" : " ") + word;
        return out;
    };
    std::string shown;
    for (const wxString& line : timers.lines) shown += line.utf8_string() + " ";
    EXPECT_EQ(words(shown), words(device)) << "the device row's line is not shown whole";
    EXPECT_GT(timers.lines.size(), 1u) << "the window is not narrow enough to wrap the line";
}

// A runner whose place waits for a time (his bib typed, a chip read past it) counts as a
// finisher who waits, not as a time.
TEST_F(StatusScreenTest, APlaceThatWaitsForATimeCountsAsWaitingNotAsATime) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_EQ(fiveK->getN_bibs(), fiveK->getN_times());
    const int times = fiveK->getN_times();
    int runner = 1;
    while (fiveK->findFin(runner) > 0) ++runner;
    int later = runner + 1;
    while (fiveK->findFin(later) > 0) ++later;
    ASSERT_EQ(fiveK->setFin(runner), kResultsOk);
    ASSERT_EQ(fiveK->storeRead(ResultsStore::ReadKind::Finish, later, 9 * 360000), ResultsStore::ReadStore::Ok);
    mainLoop().tick({9, 0, 1});
    mainLoop().tick({9, 0, 2});
    const auto& events = workspace_->raceFigures().events;
    const auto it =
        std::find_if(events.begin(), events.end(), [](const RaceFigures::Event& e) { return e.name == "5K"; });
    ASSERT_NE(it, events.end());
    EXPECT_EQ(it->finishers, fiveK->getN_bibs());
    EXPECT_EQ(it->times, times + 1) << "the waiting place counted as a time";
    EXPECT_EQ(it->waiting, 1);
}

TEST_F(StatusScreenTest, ASelectEventWithFinishersIsShownAndTheMainFinishComesFirst) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    // The 5K as a select event, holding the most finishers; the Start empty.
    EventResults* fiveK = findResdefByName("5K");
    EventResults* tenK = findResdefByName("10K");
    fiveK->select = true;
    while (fiveK->getN_bibs() <= tenK->getN_bibs()) ASSERT_EQ(fiveK->setFin(0), kResultsOk);
    mainLoop().tick({9, 0, 1});
    mainLoop().tick({9, 0, 2});
    std::vector<std::string> names;
    for (const RaceFigures::Event& e : workspace_->raceFigures().events) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"5K", "10K", "Start"}));
    EXPECT_EQ(finishers("5K"), fiveK->getN_bibs());
    fiveK->select = false;
}

TEST_F(StatusScreenTest, TheClockGoesOnWithoutARace) {
    ASSERT_FALSE(raceState().raceOpen);
    headless().reset();
    workspace_->SetupWindow();
    ASSERT_TRUE(waitFor([&] { return !headless().paneText(StatusPane::Clock).empty(); }))
        << "the clock pane stayed empty without a race";
    const std::string shown = headless().paneText(StatusPane::Clock);
    EXPECT_TRUE(waitFor([&] { return headless().paneText(StatusPane::Clock) != shown; }))
        << "the clock stopped at " << shown;
}

// The picture of the status screen is read as the program reads every PNG: a transparent
// pixel is white, and a damaged file is said and leaves no picture.
TEST_F(StatusScreenTest, TheLogoIsReadByTheProgramsPngReader) {
    struct Case {
        const char* name;
        const char* picture;  // of the PNG fixtures
        bool read;
        const char* box;  // shown by the reader, or none
    };
    static const Case cases[] = {
        {"picture with transparent pixels", "rgba8", true, nullptr},
        {"damaged picture", "truncated_pixels", false, "Error reading file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless().reset();
        qvtest::TempDir home;
        fs::copy_file(qvtest::fixturePath(std::string("png/") + c.picture + ".png"), home / "QVServer.png");
        homePath = home.folder();
        workspace_->loadLogo();
        ASSERT_EQ(workspace_->logo().IsOk(), c.read);
        if (c.box) {
            ASSERT_EQ(headless().boxes().size(), 1u);
            EXPECT_EQ(headless().boxes()[0].text, c.box);
            continue;
        }
        EXPECT_TRUE(headless().boxes().empty());
        const wxImage image = workspace_->logo().ConvertToImage();
        EXPECT_FALSE(image.HasAlpha());
        const std::string ppm = qvtest::readFile(qvtest::fixturePath(std::string("png/") + c.picture + ".ppm"));
        const std::string expected =
            ppm.substr(ppm.size() - static_cast<size_t>(image.GetWidth() * image.GetHeight() * 3));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetData()), expected.size()), expected);
    }
}

}  // namespace
