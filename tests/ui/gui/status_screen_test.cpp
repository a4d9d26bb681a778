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
#include "racedb/database_state.h"
#include "racedb/data_entry.h"
#include "racedb/record_engine.h"
#include "ui/base/command_ids.h"
#include "ui/race_figures.h"
#include "ui/racedb/enter_window.h"

#include <gtest/gtest.h>

#include <fstream>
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

    // The next second's figures taken and painted.
    bool paintFigures() {
        static int second = 0;
        ++second;
        mainLoop().tick({10 + second / 3600, second / 60 % 60, second % 60});
        workspace_->Refresh();
        workspace_->Update();
        return workspace_->paintedPanes().size() >= 3;
    }
    // A place in the event that waits for a time: a runner it does not hold, typed in.
    void placeWaitingIn(const char* event) {
        EventResults* e = findResdefByName(event);
        ASSERT_NE(e, nullptr);
        int runner = 1;
        while (e->findFin(runner) > 0) ++runner;
        ASSERT_EQ(e->setFin(runner), kResultsOk);
    }
    // The TCP row of the line listening for Quoravel Open devices on a free port.
    void startRow(int line) {
        std::string error;
        ASSERT_TRUE(init_ext_timer(line, false, qvtest::freeTcpPort(), 9600, true, false, DEV_OPEN_INTERFACE, "*",
                                   error))
            << error;
    }
    // What the Finishers pane says of each event.
    static std::vector<wxString> eventLines() {
        std::vector<wxString> lines;
        for (const char* name : {"5K", "10K", "Start"}) {
            EventResults* e = findResdefByName(name);
            const int waiting = e->getN_bibs() - e->getN_times();
            wxString line = wxString::Format("%s: %d finished, %d times", name, e->getN_bibs(), e->getN_times());
            if (waiting > 0) line += wxString::Format(waiting == 1 ? ", %d waits" : ", %d wait", waiting);
            lines.push_back(line);
        }
        // The events with finishers, most first.
        if (findResdefByName("10K")->getN_bibs() > findResdefByName("5K")->getN_bibs()) std::swap(lines[0], lines[1]);
        return lines;
    }
    const Workspace::PaintedPane& pane(size_t i) const { return workspace_->paintedPanes()[i]; }

    std::string savedHome_ = homePath;
};

// The lines as texts, for what a failure prints.
std::vector<std::string> texts(const std::vector<wxString>& lines) {
    std::vector<std::string> out;
    for (const wxString& line : lines) out.push_back(line.utf8_string());
    return out;
}

// The words of a text, one space between them.
std::string words(const std::string& text) {
    std::string out;
    std::istringstream split(text);
    for (std::string word; split >> word;) out += (out.empty() ? "" : " ") + word;
    return out;
}

// A pane shows whole entries, the first ones, each over the lines it wraps to, then
// "... N more" with N the entries it could not show; no line runs over its border.
void expectWholeEntries(const Workspace::PaintedPane& pane, const std::vector<wxString>& entries) {
    SCOPED_TRACE(pane.heading.utf8_string());
    EXPECT_LE(pane.widest, pane.inside.width) << "a line runs over the border";
    ASSERT_EQ(pane.shown + pane.hidden, static_cast<int>(entries.size()));
    std::string shown, expected;
    for (size_t i = 0; i < pane.lines.size(); ++i) {
        if (pane.hidden > 0 && i + 1 == pane.lines.size()) {
            EXPECT_EQ(pane.lines[i].utf8_string(), "... " + std::to_string(pane.hidden) + " more")
                << "the count of what is hidden";
            break;
        }
        shown += pane.lines[i].utf8_string() + " ";
    }
    for (int i = 0; i < pane.shown; ++i) expected += entries[static_cast<size_t>(i)].utf8_string() + " ";
    EXPECT_EQ(words(shown), words(expected)) << "an entry is cut or out of its place";
}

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

// The Entrants figure is the race's entrants at every moment: at the open, once data entry has
// built its index of records, after an entrant is added (F12) and one deleted (F2), and on the
// screen when data entry closes.
TEST_F(StatusScreenTest, TheEntrantsFigureIsTheRacesEntrantsThroughDataEntry) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    EXPECT_EQ(workspace_->raceFigures().entrants, 300) << "at the open";
    command(CM_ENTER_EDIT_NAMES);
    pump();
    EnterWindow* w = EnterWindow::current();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(takeRaceFigures().entrants, 300) << "once data entry built its index";

    // F9, a new entrant typed, F12.
    w->command(DataEntry::CM_NEW_RECORD);
    for (const auto& [label, text] : {std::pair{"Bib", "999"}, std::pair{"Name", "NEW RUNNER"}, std::pair{"Sex", "F"}}) {
        FieldDef& field = *dbState().mainDatabase->findField(label)->next;
        w->focus(field);
        w->setFieldText(field, {text, static_cast<int>(std::string(text).size())});
    }
    w->command(DataEntry::CM_SAVE);
    EXPECT_EQ(takeRaceFigures().entrants, 301) << "after an entrant was added";

    // Record 7 deleted (F2, Yes).
    w->showRecordNumber(7, false);
    ASSERT_EQ(w->model().currentRecord(), 7);
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    w->command(DataEntry::CM_DELETE);
    EXPECT_EQ(takeRaceFigures().entrants, 300) << "after an entrant was deleted";

    w->command(DataEntry::CM_ESCAPE);
    ASSERT_TRUE(waitFor([] { return EnterWindow::current() == nullptr; })) << "Esc did not close the window";
    ASSERT_TRUE(waitFor([&] { return paintFigures(); })) << "the panes were not painted";
    EXPECT_EQ(texts(pane(0).lines), (std::vector<std::string>{"300"}));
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
    std::string shown;
    for (const wxString& line : timers.lines) shown += line.utf8_string() + " ";
    EXPECT_EQ(words(shown), words(device)) << "the device row's line is not shown whole";
    EXPECT_GT(timers.lines.size(), 1u) << "the window is not narrow enough to wrap the line";
}

// On a screen of 1280 x 800 the panes take the room they need: every event's line and every
// device row is read whole at once, each on a line of its own, with the sample race's events,
// two TCP rows of one family and a runner waiting in the 10K, then three rows and two waiting
// places. In a window too small for them the panes show whole entries and "... N more" counts
// the entries left out; in a narrow window high enough, the panes grow to the wrapped lines; on
// a screen too low for any pane, or too narrow for their headings, a line says the figures need
// a larger window.
TEST_F(StatusScreenTest, ThePanesShowEveryEventAndDeviceRowWholeOnA1280By800Screen) {
    frame_->SetSize(0, 0, 1280, 800);
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    struct Step {
        const char* name;
        int row;            // the row started
        const char* waits;  // the event a runner waits in
    };
    static const Step steps[] = {
        {"first row", 0, nullptr},
        {"two rows of one family, a runner waiting in the 10K", 1, "10K"},
        {"three rows, two waiting places", 2, "10K"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        startRow(step.row);
        if (step.waits) placeWaitingIn(step.waits);
        ASSERT_TRUE(waitFor([&] {
            return paintFigures() && workspace_->raceFigures().devices.size() == static_cast<size_t>(step.row + 1);
        })) << "the panes were not painted";
        EXPECT_EQ(texts(pane(0).lines), (std::vector<std::string>{"300"}));
        EXPECT_EQ(texts(pane(1).lines), texts(eventLines())) << "an event's line is cut, wrapped or hidden";
        EXPECT_EQ(texts(pane(2).lines), workspace_->raceFigures().devices) << "a device row is cut, wrapped or hidden";
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pane(i).hidden, 0);
    }

    // Five more rows (all eight), in a window that has room for a few lines.
    for (int row = 3; row < 8; ++row) startRow(row);
    frame_->SetSize(0, 0, 620, 560);
    ASSERT_TRUE(waitFor([&] { return paintFigures() && workspace_->raceFigures().devices.size() == 8u; }));
    std::vector<wxString> devices;
    for (const std::string& d : workspace_->raceFigures().devices) devices.push_back(d);
    expectWholeEntries(pane(1), eventLines());
    expectWholeEntries(pane(2), devices);
    EXPECT_GT(pane(2).hidden, 0) << "the window is not small enough to hide a row";
    EXPECT_GT(pane(2).shown, 0);
    EXPECT_GT(pane(2).lines.size(), static_cast<size_t>(pane(2).shown) + 1) << "the window is not narrow enough to wrap";

    // As narrow, but high enough for every wrapped line: the panes grow to them, nothing hidden.
    frame_->SetSize(0, 0, 620, 1000);
    ASSERT_TRUE(waitFor([&] { return paintFigures(); }));
    expectWholeEntries(pane(2), devices);
    EXPECT_EQ(pane(2).hidden, 0) << "the pane's height counts entries, not the lines they wrap to";
    EXPECT_GT(pane(2).lines.size(), devices.size()) << "the window is not narrow enough to wrap";
    EXPECT_TRUE(workspace_->paintedFiguresNote().empty());

    // Too low for any pane (the lines above them take the rest): a line in their place says so.
    const wxString note = "The race's figures need a larger window";
    frame_->SetSize(0, 0, 1280, 400);
    ASSERT_TRUE(waitFor([&] { return !paintFigures() && !workspace_->paintedFiguresNote().empty(); }))
        << "the panes vanished with no word";
    EXPECT_EQ(workspace_->paintedFiguresNote(), note);

    // A screen too narrow for the panes' headings, however high (the main window is not let
    // become so narrow; a larger font does it): the line again, cut to the screen's width.
    frame_->SetSize(0, 0, 1280, 1000);
    ASSERT_TRUE(waitFor([&] { return paintFigures(); }));
    workspace_->SetSize(wxSize(200, 900));
    ASSERT_TRUE(waitFor([&] { return !paintFigures() && !workspace_->paintedFiguresNote().empty(); }))
        << "the panes were painted on a screen " << workspace_->GetClientSize().x << " wide";
    const wxString shown = workspace_->paintedFiguresNote();
    EXPECT_TRUE(shown.EndsWith("...") && note.StartsWith(shown.Left(shown.length() - 3))) << shown;
}

// A row whose port another row holds says in the notice which row and device do not listen,
// and the status screen lists it as not listening.
TEST_F(StatusScreenTest, ARowWhosePortIsTakenIsNamedAndListedAsNotListening) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    const int port = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "*", error)) << error;
    ASSERT_TRUE(waitFor([&] {
        const int s = qvtest::connectLoopback(port);
        if (s >= 0) ::close(s);
        return s >= 0;
    })) << "the first row does not listen";
    ASSERT_TRUE(init_ext_timer(2, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "*", error)) << error;
    const std::string device = deviceNameOfCode(DEV_OPEN_INTERFACE);
    ASSERT_TRUE(waitFor([&] { return !headless().notices().empty(); })) << "no notice";
    EXPECT_EQ(headless().notices().back().text,
              "Row 3 (" + device + ") does not listen: TCP port " + std::to_string(port) + " is already in use.");
    const std::string tcp = "  TCP port " + std::to_string(port);
    const std::vector<std::string> rows{"1  " + device + tcp, "3  " + device + tcp + "  not listening: port in use"};
    EXPECT_TRUE(waitFor([&] { return paintFigures() && texts(pane(2).lines) == rows; }));
    EXPECT_EQ(texts(pane(2).lines), rows);
}

// A race whose result files hold a time of 0 at runners' places (an older program's files,
// no .PLC beside them): the timer is told once as it opens, in a notice that names the places
// as a list and says what to do, and the status screen counts them as waiting. A race without
// one tells nothing, nor does a place this program saved itself as waiting for its time.
TEST_F(StatusScreenTest, TimesOfZeroInTheResultFilesAreToldOnceAtTheOpen) {
    // Without a time of 0: nothing.
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    EXPECT_TRUE(headless().notices().empty()) << headless().notices().front().text;
    workspace_->CmRaceClose(false, true);

    // Places 50 and 104 of the 10K hold 0 (the times: 32-bit little-endian hundredths, place 1
    // first).
    const std::string tenK = qvtest::readFile(raceDir() / "10K.TM4");
    {
        std::fstream times(raceDir() / "10K.TM4", std::ios::in | std::ios::out | std::ios::binary);
        const char zero[4] = {};
        for (int place : {50, 104}) {
            times.seekp((place - 1) * 4);
            times.write(zero, 4);
        }
        ASSERT_TRUE(times.good());
    }
    headless().reset();
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    ASSERT_EQ(headless().notices().size(), 1u);
    EXPECT_EQ(headless().notices()[0].text,
              "10K places 50 and 104 hold a time of 0 in the result files, \"no time\" as older programs wrote it. "
              "Such a place is left as it is and waits for a time (the status screen counts it as waiting): type its "
              "time at its place in the results editor, or its runner's next read fills it.");
    ASSERT_TRUE(waitFor([&] { return paintFigures(); }));
    EXPECT_EQ(texts(pane(1).lines), (std::vector<std::string>{"5K: 156 finished, 156 times",
                                                              "10K: 110 finished, 108 times, 2 wait",
                                                              "Start: 0 finished, 0 times"}));
    // Told once: the seconds that follow say nothing more.
    for (int i = 0; i < 3; ++i) paintFigures();
    EXPECT_EQ(headless().notices().size(), 1u);
    workspace_->CmRaceClose(false, true);

    // The 10K's files as they were; a place of the 5K that this program made wait for its time
    // (a bib typed, a read past it) is saved with the race's .PLC and waits as the race opens
    // again: nothing is told, and the status screen counts it.
    qvtest::writeFile(raceDir() / "10K.TM4", tenK);
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    placeWaitingIn("5K");
    EventResults* fiveK = findResdefByName("5K");
    int later = 1;
    while (fiveK->findFin(later) > 0) ++later;
    ASSERT_EQ(fiveK->storeRead(ResultsStore::ReadKind::Finish, later, 9 * 360000), ResultsStore::ReadStore::Ok);
    workspace_->CmRaceClose(false, true);
    ASSERT_TRUE(std::filesystem::exists(raceDir() / "5K.PLC"));
    headless().reset();
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    EXPECT_TRUE(headless().notices().empty()) << headless().notices().front().text;
    ASSERT_TRUE(waitFor([&] { return paintFigures(); }));
    EXPECT_EQ(texts(pane(1).lines)[0], "5K: 158 finished, 157 times, 1 waits");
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
