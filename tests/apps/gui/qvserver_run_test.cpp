// QVServer as a timer starts it: the real program under the test's display, stopped the way
// the desktop stops it, leaving its event log behind.

#include "support/log_records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The local date as YYYY-MM-DD, the form the log's file name begins with.
std::string today() {
    std::time_t t = std::time(nullptr);
    char buf[16];
    std::strftime(buf, sizeof buf, "%F", std::localtime(&t));
    return buf;
}

TEST(QVServerRun, StartsAndExitsInOrderLeavingItsLog) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    qvtest::TempDir dir;
    fs::path log = dir / "Logs" / (today() + "_quoravel.log");

    fs::path output = dir / "qvserver.out";
    pid_t pid = qvtest::spawnProgram({std::string(QV_BINARY_DIR) + "/bin/qvserver"}, {"ASAN_OPTIONS=detect_leaks=0"},
                                     dir.path().string(), output.string());
    ASSERT_GE(pid, 0);
    // The program is up once it has logged its start (75 s at most: a loaded machine is slow).
    bool started = false;
    int status = 0;
    bool ended = false;
    // 750 polls of 100 ms make the 75 s; the loop also stops as soon as the program has ended.
    for (int i = 0; i < 750 && !started && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        // The log may not exist during the first polls, as the program itself creates it.
        if (fs::exists(log))
            for (const auto& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(log))))
                if (line.find("Starting the application. Version " QV_VERSION_TEXT) != std::string::npos)
                    started = true;
    }
    // Checked before the signal is sent: a program that ended was reaped in the loop, and its
    // process id is no longer ours.
    ASSERT_FALSE(ended) << "QVServer ended by itself:\n" << qvtest::readFile(output);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, SIGTERM);
    // The stop comes before the check of started, so that a program that never logged its start is
    // not left running when the test fails.
    ASSERT_TRUE(qvtest::waitForChild(pid, status, std::chrono::seconds(60))) << "QVServer still ran 60 s after SIGTERM";
    ASSERT_TRUE(started) << "no start logged within 75 s:\n" << qvtest::readFile(output);
    // The exit code below has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto records = qvtest::splitRecords(qvtest::readFile(log));
    ASSERT_FALSE(records.empty());
    // The log opens with a plain record, readable without decrypting.
    EXPECT_EQ(records[0].kind, qvtest::Record::Plain);
    EXPECT_NE(records[0].payload.find("LOGS INIT"), std::string::npos);
    auto lines = qvtest::decryptLines(records);
    // -1 means not found; with several matches the last one counts.
    ptrdiff_t start = -1, exit = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Both messages must be information lines logged from runServerProgram, not just the same
        // text from elsewhere.
        if (lines[i].find("| I |") != std::string::npos && lines[i].find("runServerProgram(") != std::string::npos) {
            if (lines[i].find("Starting the application. Version ") != std::string::npos) start = i;
            if (lines[i].find("Exiting from the application. Return code 0") != std::string::npos) exit = i;
        }
    }
    EXPECT_GE(start, 0);
    // Also fails when no exit line was found, since exit is then still -1.
    EXPECT_GT(exit, start);
    // Settings were saved at exit.
    EXPECT_TRUE(fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "quoravel" / "settings.reg"));
}

}  // namespace
