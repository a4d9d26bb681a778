// A race day played against the real QVServer under a window manager that gives every new
// window the focus: a device feeds reads at a mat the events mapping knows and at one it does
// not, while the timer types a runner into data entry and bibs into the results editor with
// real keys, one of them on the 5K's end row before more chip reads arrive. The chooser of the
// unknown mat comes up beside the form and takes no key meant for it. QVServer is killed while
// reads wait behind the chooser, some reads only journalled; opened again, every read is stored
// once, every chip finisher has its own read's time and every typed entry is where the timer
// meant it (the typed 5K place still waiting for its time).

#include "qvserver_program_helpers.h"
#include "racedb/read_journal.h"
#include "support/device_peer_helpers.h"
#include "support/gui/window_manager_helpers.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "timing/journal_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::DevicePeer;
using qvtest::Program;
using qvtest::xdotool;

constexpr int kStartSeconds = 90;
constexpr int kRunners = 400;
constexpr const char* kChooser = "Select event you want mapped to";
constexpr int kTypedInFiveK = 70;  // a runner without a chip


// The timer's keys, into whatever window has the focus.
void press(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key --delay 60 " + keys).c_str()), 0) << "xdotool key " << keys;
}

std::string activeWindow() { return xdotool("getactivewindow"); }
std::string activeName() { return xdotool("getactivewindow getwindowname"); }
// The id of the shown window whose name holds the text; empty when none.
std::string windowNamed(const std::string& text) {
    const std::string ids = xdotool("search --onlyvisible --name '" + text + "'");
    return ids.substr(0, ids.find('\n'));
}

// The open interface's bib read of runner n at a mat, timed 10:00:00 plus n hundredths.
std::string bibRead(int n, const char* mat) {
    const int t = 3600000 + n;
    char line[80];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d,%s\r\n", n, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100, mat);
    return line;
}

// The runners (bib = record) the journal holds reads of: in blocks, or waiting for an answer.
std::set<int> journalledRunners(const fs::path& journal) {
    std::set<int> bibs;
    for (const JournalEntry& entry : readJournalEntries(journal.string())) {
        if (entry.kind != kJournalBlock) continue;
        if (std::optional<JournalWaitingRead> waiting = decodeWaitingRead(entry.payload)) {
            bibs.insert(std::atoi(waiting->read.read.bib.c_str()));
        } else if (std::optional<JournalBlock> block = decodeJournalBlock(entry.payload)) {
            for (size_t at = 0; (at = block->data.find("QVBI,", at)) != std::string::npos; at += 5)
                bibs.insert(std::atoi(block->data.c_str() + at + 5));
        }
    }
    return bibs;
}

// Its keys go through the display to whatever window has the focus: it runs alone.
class RaceDayUnderWindowManagerWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_TRUE(wm_.running());
        qvtest::makeProgramRace(race_, kRunners);
        qvtest::writeFile(race_ / "events_mapping.ini", "MAT9=5K\n");
        // A save every 5 s: reads stay in the journal a while before the files hold them.
        qvtest::writeProgramSettings(config_, 25, {{port_, "*"}});
    }

    Program start(const std::string& name) { return Program(dir_ / name, config_, {(race_ / "sample.frm").string()}); }
    // Starts QVServer and answers the mapping file's question, which comes while the race
    // opens, with Enter (Yes); then waits for the race and the timer's main window.
    void open(Program& program) {
        ASSERT_TRUE(program.waitFor(
            [&] {
                return program.debugLog().find("Do you want to use this event's mapping file?") != std::string::npos &&
                       activeName() == "Quoravel";
            },
            kStartSeconds))
            << "no mapping question\n"
            << program.output() << program.debugLog();
        EXPECT_EQ(program.debugLog().find("Done ent()"), std::string::npos) << "asked after the devices started";
        press("Return");
        ASSERT_TRUE(program.waitFor([&] { return activeName().find("sample.frm") != std::string::npos; }, 30))
            << "the main window never had the keys back: " << activeName() << "\n"
            << program.debugLog();
        ASSERT_TRUE(program.waitFor([&] { return program.debugLog().find("Done ent()") != std::string::npos; }, 30));
    }
    // Presses the keys that open a work window and waits for its frame; or (open false) that
    // close it, and waits until it has closed.
    void openWindow(Program& program, const std::string& keys, const std::string& caption, bool open = true) {
        const size_t before = program.debugLog().size();
        const std::string logged = (open ? "Open Child: " : "Close Child: ") + caption;
        press(keys);
        ASSERT_TRUE(program.waitFor([&] { return program.debugLog().find(logged, before) != std::string::npos; }, 30))
            << keys << " did not " << (open ? "open " : "close ") << caption << "\n"
            << program.debugLog().substr(before);
    }
    std::vector<int> saved(const char* event) {
        return qvtest::resultEntries(race_ / (std::string(event) + ".FN2"), 2);
    }
    // Record n of the data file.
    std::string record(int n) {
        const std::string all = qvtest::readFile(race_ / "sample.DTA");
        const size_t length = all.find("\r\n") + 2;
        const size_t at = static_cast<size_t>(n) * length;
        return at < all.size() ? all.substr(at, length - 2) : std::string();
    }

    qvtest::WindowManager wm_;
    qvtest::TempDir dir_;
    fs::path race_ = dir_ / "race";
    fs::path config_ = dir_ / "config";
    fs::path journal_ = race_ / "sample.journal";
    const int port_ = qvtest::freeTcpPort();
};

TEST_F(RaceDayUnderWindowManagerWithRealKeys, EveryReadIsStoredOnceAndEveryTypedEntryWhereTheTimerMeantIt) {
    // MAT9 (the 5K by the mapping): runners 1-60; MAT7 (no event yet): runners 201-206.
    std::vector<int> mat9, mat7;
    std::string chooserId;
    {
        Program program = start("first");
        ASSERT_NO_FATAL_FAILURE(open(program));
        DevicePeer device;
        ASSERT_TRUE(device.connectTo(port_, 30s));
        auto send = [&](int first, int last, const char* mat, std::vector<int>& sent) {
            std::string reads;
            for (int n = first; n <= last; ++n) {
                reads += bibRead(n, mat);
                sent.push_back(n);
            }
            ASSERT_TRUE(device.send(reads));
        };

        // Data entry is open and the timer starts a runner; reads come, one at MAT7.
        ASSERT_NO_FATAL_FAILURE(openWindow(program, "alt+d e", "Enter/Edit Names"));
        press("9 9 1");
        send(1, 20, "MAT9", mat9);
        send(201, 203, "MAT7", mat7);
        ASSERT_TRUE(program.waitFor([&] { return !(chooserId = windowNamed(kChooser)).empty(); }, 30))
            << "no chooser for MAT7\n"
            << program.debugLog();
        // The chooser waits beside the form; the rest of the runner goes into the form.
        press("Tab n e w space r u n n e r Return f F12");
        send(21, 40, "MAT9", mat9);
        ASSERT_TRUE(program.waitFor([&] { return record(kRunners + 1).find("new runner") != std::string::npos; }, 30))
            << "the typed runner was not stored; keys go to " << activeName() << "\n"
            << program.debugLog();
        EXPECT_EQ(record(kRunners + 1).substr(0, 30), "  991new runner              F");
        EXPECT_NE(activeWindow(), chooserId) << "the chooser took the keys";
        EXPECT_EQ(windowNamed(kChooser), chooserId) << "a key meant for the form answered the chooser";
        EXPECT_EQ(qvtest::readFile(race_ / "events_mapping.ini"), "MAT9=5K\n");

        // The timer closes data entry and types bib 50, a runner without a chip, at the end of
        // the 10K's results; more reads wait behind the chooser meanwhile.
        press("Escape");
        ASSERT_NO_FATAL_FAILURE(openWindow(program, "alt+r Down Down Return", "Results for event: 10K"));
        send(204, 206, "MAT7", mat7);
        press("F3 ctrl+End 5 0 Return");
        ASSERT_TRUE(program.waitFor([&] { return saved("10K") == std::vector<int>{50}; }, 30))
            << "10K: " << ::testing::PrintToString(saved("10K")) << "\n"
            << program.debugLog();
        EXPECT_EQ(windowNamed(kChooser), chooserId);

        // Bib 70, a runner without a chip, typed on the 5K's end row before more chip reads come.
        ASSERT_NO_FATAL_FAILURE(openWindow(program, "Escape", "Results for event: 10K", false));
        ASSERT_NO_FATAL_FAILURE(openWindow(program, "alt+r Down Return", "Results for event: 5K"));
        press("F3 ctrl+End 7 0 Return");
        ASSERT_TRUE(program.waitFor([&] { return !saved("5K").empty() && saved("5K").back() == kTypedInFiveK; }, 30))
            << "5K: " << ::testing::PrintToString(saved("5K")) << "\n"
            << program.debugLog();

        // Killed while the MAT7 reads wait and the last MAT9 reads are only in the journal.
        send(41, 60, "MAT9", mat9);
        const bool ready = program.waitFor(
            [&] {
                const std::set<int> journalled = journalledRunners(journal_);
                const std::vector<int> fiveK = saved("5K");
                const std::set<int> kept(fiveK.begin(), fiveK.end());
                for (int n : mat7)
                    if (!journalled.count(n)) return false;
                for (int n : mat9)
                    if (!journalled.count(n) && !kept.count(n)) return false;
                return !kept.count(60);
            },
            30);
        program.kill();
        ASSERT_TRUE(ready) << "not every read taken, or all saved already\n" << program.debugLog();
        ASSERT_TRUE(fs::exists(journal_));
    }

    // Opened again: the journal's reads go back, the MAT7 ones wait for the chooser again.
    Program again = start("again");
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(again.waitFor([&] { return !(chooserId = windowNamed(kChooser)).empty(); }, 30))
        << "the reads that waited did not ask again\n"
        << again.debugLog();
    EXPECT_NE(activeWindow(), chooserId);
    // The timer turns to it: Start, its first line, takes the MAT7 reads.
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + chooserId).c_str()), 0);
    press("Return");
    ASSERT_TRUE(
        again.waitFor([&] { return saved("Start").size() == mat7.size() && saved("5K").size() >= mat9.size(); }, 30))
        << "Start " << ::testing::PrintToString(saved("Start")) << ", 5K " << ::testing::PrintToString(saved("5K"))
        << "\n"
        << again.debugLog();
    EXPECT_EQ(again.terminate(), 0) << again.output();

    // Every chip finisher beside its own read's time; the typed runner's place waits for one.
    const std::vector<int> fiveKTimes = qvtest::resultEntries(race_ / "5K.TM4", 4);
    std::vector<int> fiveK = saved("5K"), start = saved("Start");
    ASSERT_EQ(fiveKTimes.size(), fiveK.size());
    for (size_t p = 0; p < fiveK.size(); ++p)
        EXPECT_EQ(fiveKTimes[p], fiveK[p] == kTypedInFiveK ? 0 : 3600000 + fiveK[p]) << "place " << p + 1;
    std::sort(fiveK.begin(), fiveK.end());
    std::sort(start.begin(), start.end());
    mat9.push_back(kTypedInFiveK);
    std::sort(mat9.begin(), mat9.end());
    EXPECT_EQ(fiveK, mat9);  // each once, and the typed runner
    EXPECT_EQ(start, mat7);
    EXPECT_EQ(saved("10K"), std::vector<int>{50});
    EXPECT_EQ(record(kRunners + 1).substr(0, 30), "  991new runner              F");
    EXPECT_EQ(record(kRunners + 2).substr(0, 5), "") << "the typed runner was stored twice";
    EXPECT_EQ(qvtest::readFile(race_ / "events_mapping.ini"), "MAT9=5K\nMAT7=Start\n");
    EXPECT_FALSE(fs::exists(journal_)) << "a clean close leaves no journal";
}

}  // namespace
