// QVServer on a race, as a timer starts it from the command line: the race opens, a second
// copy is kept off it, auto save runs on its period, and the end of the session closes the
// race and releases it, also while boxes raised for client workstations are on the screen.

#include "core/version.h"
#include "platform/shell_open.h"
#include "qvserver_program_helpers.h"
#include "support/log_records.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::Program;

// How long a program may take to start and open its race.
constexpr int kStartSeconds = 75;

// An independent `flock -n` on the file: true when it could take the lock.
bool flockFree(const fs::path& lock) { return platform::runAndWait({"flock", "-n", lock.string(), "true"}) == 0; }

class QVServerRace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", race_, fs::copy_options::recursive);
        // The start-up listing named on the command line.
        qvtest::writeFile(race_ / "Awards.lst",
                          "HEADER\r\n.ce Sample 5K\r\n.end\r\nNO PAGE NUMBERS\r\n"
                          "EVENT               5K\r\nPLACE\r\nFIELD               Name\r\n"
                          "DESTINATION         " +
                              (race_ / "awards.txt").string() + "\r\n");
        fs::create_directories(config_ / "quoravel");
        fs::create_directories(backup_);
        qvtest::writeFile(config_ / "quoravel" / "settings.reg",
                          "[Software\\Calverd Software\\Quoravel]\n"
                          "\"Debug\"=dword:00000001\n"
                          "\"Auto save counts\"=dword:00000005\n"
                          "\"TCP server port\"=dword:" +
                              hex8(serverPort_) + "\n\"Save entries dir\"=\"" + backup_.string() + "/\"\n");
    }
    bool raceOpened(const Program& p) const {
        return fs::exists(race_ / "IgnoredRawChipReads.txt") &&
               p.debugLog().find("opened by command line") != std::string::npos;
    }

    static std::string hex8(int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
        return text;
    }

    qvtest::TempDir dir_;
    int serverPort_ = qvtest::freeTcpPort();
    fs::path race_ = dir_ / "race";
    fs::path config_ = dir_ / "config";
    fs::path backup_ = dir_ / "backup";
    fs::path form_ = race_ / "sample.frm";
    fs::path lock_ = race_ / "sample.lock";
};

TEST_F(QVServerRace, OpensTheCommandLineRaceKeepsASecondCopyOffAndReleasesItAtTheEnd) {
    Program first(dir_ / "first", config_, {"/startup=Awards.lst", form_.string()});
    // A program under AddressSanitizer on a loaded machine may take most of a minute to start.
    ASSERT_TRUE(first.waitFor([&] { return raceOpened(first); }, kStartSeconds))
        << "no race opened within " << kStartSeconds << " s\n"
        << first.output() << first.debugLog();
    EXPECT_NE(first.debugLog().find("Race " + form_.string() + " opened by command line"), std::string::npos);
    EXPECT_EQ(first.debugLog().find("Message box"), std::string::npos) << first.debugLog();
    EXPECT_FALSE(flockFree(lock_));
    // The start-up listing ran when the race opened and left its output.
    ASSERT_TRUE(first.waitFor([&] { return fs::exists(race_ / "awards.txt"); })) << "no listing output within 30 s\n"
                                                                                 << first.debugLog();
    EXPECT_NE(qvtest::readFile(race_ / "awards.txt").find("Sample 5K"), std::string::npos);

    // Auto save every 5 ticks copies the data file.
    ASSERT_TRUE(first.waitFor([&] { return fs::exists(backup_ / "sample.dta"); })) << "no auto save within 30 s";
    EXPECT_EQ(qvtest::readFile(backup_ / "sample.dta"), qvtest::readFile(race_ / "sample.DTA"));

    Program second(dir_ / "second", config_, {form_.string()});
    ASSERT_TRUE(second.waitFor(
        [&] {
            return second.debugLog().find("Message box: Another copy of Quoravel\nis accessing this database") !=
                   std::string::npos;
        },
        kStartSeconds))
        << "no question within " << kStartSeconds << " s\n"
        << second.output() << second.debugLog();
    // Told to stop while its box is up, it ends without taking anything.
    EXPECT_EQ(second.terminate(), 0) << second.output();
    EXPECT_FALSE(flockFree(lock_));

    EXPECT_EQ(first.terminate(), 0) << first.output();
    EXPECT_TRUE(flockFree(lock_));
    // The race is among the recent races of the File menu.
    EXPECT_NE(qvtest::readFile(config_ / "quoravel" / "QVServer.ini").find(form_.string()), std::string::npos);
    // The events' results are still whole.
    EXPECT_EQ(qvtest::readFile(race_ / "5K.FN2"), qvtest::readFile(fs::path(QV_SOURCE_DIR) / "samples/sample/5K.FN2"));
}

TEST_F(QVServerRace, TheSampleRaceOpensWithoutAWarning) {
    Program program(dir_ / "run", config_, {form_.string()});
    ASSERT_TRUE(program.waitFor([&] { return raceOpened(program); }, kStartSeconds))
        << "no race opened within " << kStartSeconds << " s\n"
        << program.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(program.debugLog().find("Message box"), std::string::npos) << program.debugLog();
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(flockFree(lock_));
}

// Three workstations each have a box raised on the server's screen (a results file that cannot
// be written), nested one in the other; the end of the session answers them, ends their
// requests and closes the race in order, without freeing a window under a box's loop.
TEST_F(QVServerRace, SavesThatCannotWriteAreRefusedAtOnceAndTheSessionEndsInOrder) {
    Program program(dir_ / "run", config_, {form_.string()});
    ASSERT_TRUE(program.waitFor([&] { return raceOpened(program); }, kStartSeconds))
        << "no race opened within " << kStartSeconds << " s\n"
        << program.output();
    // The finish-order file cannot be replaced while a folder has its name.
    const std::string finishOrder = qvtest::readFile(race_ / "5K.FN2");
    fs::remove(race_ / "5K.FN2");
    fs::create_directory(race_ / "5K.FN2");

    struct Workstation {
        int fd = -1;
        ~Workstation() {
            if (fd >= 0) ::close(fd);
        }
        bool send(const std::string& text) {
            return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
        }
        std::string receive() {
            char buffer[512];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
        }
    };
    Workstation stations[3];
    for (Workstation& w : stations) {
        ASSERT_TRUE(program.waitFor([&] { return (w.fd = qvtest::connectLoopback(serverPort_)) >= 0; }))
            << "the server does not listen\n"
            << program.debugLog();
        ASSERT_TRUE(w.send("Hello|" + getVersionString()));
        ASSERT_EQ(w.receive(), "sample") << "served without a log-on from this machine";
        ASSERT_TRUE(w.send("Results|5K|save"));
    }
    // Each save is refused at once, without a box that would hold its connection.
    for (Workstation& w : stations) EXPECT_EQ(w.receive(), "NAK") << program.debugLog();
    EXPECT_EQ(program.debugLog().find("Message box: Can't write file"), std::string::npos) << program.debugLog();
    // Room for the results again, so that the close can save them.
    fs::remove(race_ / "5K.FN2");
    qvtest::writeFile(race_ / "5K.FN2", finishOrder);

    EXPECT_EQ(program.terminate(), 0) << program.output();
    // Each request ended after its box, refused: its save failed.
    EXPECT_TRUE(flockFree(lock_)) << "the race was closed and released";
    EXPECT_EQ(qvtest::readFile(race_ / "5K.FN2"), finishOrder) << "the results were saved at the close";
    bool exitLogged = false;
    for (const fs::directory_entry& file : fs::directory_iterator(dir_ / "run" / "Logs"))
        for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file.path()))))
            exitLogged = exitLogged || line.find("Exiting from the application. Return code 0") != std::string::npos;
    EXPECT_TRUE(exitLogged) << "the program ended in order";
}

}  // namespace
