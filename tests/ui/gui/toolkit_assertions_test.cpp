// A toolkit assertion in the running program (here a menu item with an id the toolkit cannot
// keep): written to the event log and Debug.txt, and the program goes on. No box waits for a
// person, and none can end the program with its Stop button.

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "platform/process_info.h"
#include "support/log_records.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/toolkit_assertions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildTest = "ToolkitAssertionTest.IsLoggedAndTheProgramGoesOn";

class ToolkitAssertionTest : public qvtest::WxTest {};

// The child, in the folder it is given: the log, Debug.txt, and the assertion.
void assertInFolder(const char* folder, int& assertionsSeen) {
    fs::current_path(folder);
    homePath = fs::current_path().string() + "/";
    Settings.debug = 1;
    ASSERT_EQ(Log::CreateInstance(), 0);
    const int before = toolkitAssertionCount();
    {
        wxMenu menu;
        menu.Append(40426, "Incremental run");
    }
    assertionsSeen = toolkitAssertionCount();
    EXPECT_EQ(assertionsSeen, before + 1);
    Log::DestroyInstance();
    Settings.debug = 0;
}

// Run with QV_ASSERT_DIR set (by itself), the test is the child that asserts.
TEST_F(ToolkitAssertionTest, IsLoggedAndTheProgramGoesOn) {
    if (const char* folder = std::getenv("QV_ASSERT_DIR")) {
        assertInFolder(folder, assertionsBefore_);
        return;
    }
    qvtest::TempDir dir;
    const fs::path output = dir / "child.out";
    const pid_t pid = qvtest::spawnProgram({platform::executablePath(), std::string("--gtest_filter=") + kChildTest},
                                           {"QV_ASSERT_DIR=" + dir.path().string(), "ASAN_OPTIONS=detect_leaks=0"}, "",
                                           output.string());
    ASSERT_GT(pid, 0);
    int status = 0;
    // A box would hold the child until the wait gives up and kills it.
    ASSERT_TRUE(qvtest::waitForChild(pid, status, std::chrono::seconds(60)))
        << "the child still ran after 60 s: a box waited\n"
        << qvtest::readFile(output);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << "\n"
                                   << qvtest::readFile(output);
    EXPECT_EQ(WEXITSTATUS(status), 0) << qvtest::readFile(output);

    const fs::path log = dir / "Logs" / (Log::timeStamp("%F") + "_quoravel.log");
    ASSERT_TRUE(fs::exists(log)) << qvtest::readFile(output);
    bool logged = false;
    for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(log))))
        logged = logged ||
                 (line.find("| E |") != std::string::npos && line.find("onToolkitAssertion(") != std::string::npos &&
                  line.find("invalid itemid value") != std::string::npos);
    EXPECT_TRUE(logged) << "no error line of the assertion in the event log";
    EXPECT_NE(qvtest::readFile(dir / "Debug.txt").find("invalid itemid value"), std::string::npos);
}

}  // namespace
