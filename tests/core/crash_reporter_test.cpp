/*
 * Checks that one crash reporter exists at a time, that it writes the list of attachments, and
 * that a crash leaves a complete report. A crash ends the process, so the last test starts this
 * same program again as a child. Environment variables tell the child how to crash and in which
 * folder. The parent waits for it, checks the signal it died of and then reads the files it left.
 */
#include "core/crash_reporter.h"
#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/registry.h"
#include "platform/process_info.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. runCrashChild copies the child's
// environment from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The crash test runs this program again as the child that crashes.
constexpr const char* kChildTest = "CrashReport.EveryKindOfCrashWritesAReportNamingTheLogFile";

// The log is in the current folder; the list names it by its full path.
std::string todaysLogLine() {
    return (std::filesystem::current_path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
}

// Each test runs with a temporary folder as both its current and its home folder, so logs, lists
// and reports stay apart. cwd is declared after dir because it needs the path, and so it is
// destroyed before it.
class CrashReporterTest : public ::testing::Test {
protected:
    qvtest::TempDir dir;
    qvtest::ScopedCurrentDir cwd{dir.path()};
    void SetUp() override { homePath = dir.folder(); }
    // The reporter and the log are single instances for the whole process. Left alive, they would
    // make CreateInstance fail in a later test or keep pointing into this test's folder.
    void TearDown() override {
        CrashReporter::DestroyInstance();
        Log::DestroyInstance();
        homePath.clear();
    }
};

TEST_F(CrashReporterTest, SecondReporterIsRefusedAndTheFirstStays) {
    writeRegString(kCrashUserNameValue, "Timing Crew");
    ASSERT_EQ(CrashReporter::CreateInstance("QVServer"), 0);
    CrashReporter* first = CrashReporter::getInstance();
    ASSERT_NE(first, nullptr);
    writeRegString(kCrashUserNameValue, "Someone Else");
    EXPECT_EQ(CrashReporter::CreateInstance("QVClient"), -103003);
    EXPECT_EQ(CrashReporter::getInstance(), first);
    // The user name was read when the first reporter was created, so neither the changed setting
    // nor the refused second call alters it.
    EXPECT_EQ(first->userName(), "Timing Crew");
    CrashReporter::DestroyInstance();
    EXPECT_EQ(CrashReporter::getInstance(), nullptr);
}

TEST_F(CrashReporterTest, AttachmentListIsWrittenAfreshWithTheDaysLogFile) {
    // Lines from an earlier run must not survive: the check below expects the day's log file and
    // nothing else.
    qvtest::writeFile(kCrashAttachmentList, "/old/Logs/2020-01-01_quoravel.log\n/old/other.txt\n");
    ASSERT_EQ(Log::CreateInstance(), 0);
    ASSERT_EQ(CrashReporter::CreateInstance("QVServer"), 0);
    EXPECT_EQ(qvtest::readFile(kCrashAttachmentList), todaysLogLine() + "\n");
    EXPECT_EQ(CrashReporter::getInstance()->userName(), kDefaultCrashUserName);
}

// The child: sets up the log and the reporter in the folder it is given and crashes.
void crashAsAsked(const char* how) {
    // The folder has to be current before the log is created, because the log file goes to Logs
    // below the current folder.
    fs::current_path(std::getenv("QV_CRASH_DIR"));
    homePath = fs::current_path().string() + "/";
    if (const char* user = std::getenv("QV_CRASH_USER")) writeRegString(kCrashUserNameValue, user);
    // A failed ASSERT only returns from this function. The child then exits without a signal,
    // which the parent sees as signal 0 and reports.
    ASSERT_EQ(Log::CreateInstance(), 0);
    ASSERT_EQ(CrashReporter::CreateInstance("QVServer"), 0);
    // This process never reaches the test main's clean-up.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) fs::remove_all(config);

    std::string kind = how;
    if (kind == "segv") {
        // The page allows no access at all, so the write below is certain to raise SIGSEGV, unlike
        // a write through a null pointer, which the compiler may treat as undefined.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (kind == "abort in a worker") {
        std::thread([] {
            setThreadCrashHandlers();
            std::abort();
        }).join();
    } else if (kind == "stack overflow in a worker") {
        // A handler cannot run on a stack that is used up; it needs an alternate one, which POSIX
        // keeps separately for each thread. That is why the worker makes its own call before it
        // recurses.
        std::thread([] {
            setThreadCrashHandlers();
            struct Recurse {
                static int down(int depth) {
                    // The volatile flag hides from the compiler that the recursion has no end.
                    // Reading frame after the inner call keeps each frame in use, so the calls
                    // cannot be turned into a loop.
                    static volatile bool deeper = true;
                    volatile char frame[1024];
                    frame[0] = static_cast<char>(depth);
                    return deeper ? down(depth + 1) + frame[0] : frame[0];
                }
            };
            Recurse::down(0);
        }).join();
    } else if (kind == "trap") {
        // What a library's debugging break (the toolkit's after a failed assertion) raises.
        ::raise(SIGTRAP);
    } else if (kind == "terminate") {
        std::terminate();
    } else if (kind == "allocation failure") {
        // Calls the installed handler directly, as operator new does when it finds no memory,
        // without having to use the memory up. It relies on a handler being installed by now.
        std::get_new_handler()();
    }
    // Reached only when the crash did not end the process. The child then exits normally, and the
    // parent's check of the signal fails.
    FAIL() << "still alive after " << kind;
}

struct ChildEnd {
    pid_t pid = -1;
    int signal = 0;  // 0 when it exited
    bool timedOut = false;
};

ChildEnd runCrashChild(const std::string& how, const fs::path& dir, const char* userName) {
    std::vector<std::string> env;
    // AddressSanitizer would otherwise catch these signals itself, and the program's own handlers
    // would write no report.
    std::string asan =
        "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
        "allow_user_segv_handler=1";
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        // The caller's options go in front because the sanitizer lets a later setting win, so the
        // ones above hold. 13 is the length of "ASAN_OPTIONS=". Inherited QV_CRASH_ variables are
        // dropped, or a user name from outside could reach a case that wants none.
        if (var.rfind("ASAN_OPTIONS=", 0) == 0) asan = var.substr(13) + ":" + asan;
        else if (var.rfind("QV_CRASH_", 0) != 0) env.push_back(var);
    }
    env.push_back("ASAN_OPTIONS=" + asan);
    env.push_back("QV_CRASH_CHILD=" + how);
    env.push_back("QV_CRASH_DIR=" + dir.string());
    if (userName) env.push_back(std::string("QV_CRASH_USER=") + userName);

    std::string program = platform::executablePath();
    // The filter must name the test below exactly. With another name the child would run no test,
    // exit normally and never crash.
    std::vector<std::string> args = {program, std::string("--gtest_filter=") + kChildTest};
    // These arrays point into the strings of args and env, so neither vector may change from here
    // until the child is started. Both arrays end with a null pointer, as posix_spawn requires.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    ChildEnd end;
    if (::posix_spawn(&end.pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return end;
    int status = 0;
    if (!qvtest::waitForChild(end.pid, status, std::chrono::seconds(120))) {
        ADD_FAILURE() << "the child crashing by " << how << " still ran after 120 s";
        end.timedOut = true;
    }
    // A child that exited leaves signal at 0, which matches none of the cases.
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Run with QV_CRASH_CHILD set (by itself), the test is the child that crashes.
TEST(CrashReport, EveryKindOfCrashWritesAReportNamingTheLogFile) {
    // In the child the variable is set, and the test must return before the cases; otherwise the
    // child would start children of its own.
    if (const char* how = std::getenv("QV_CRASH_CHILD")) {
        crashAsAsked(how);
        return;
    }
    struct Case {
        const char* how;
        int signal;
        const char* reason;
        const char* userName;  // in the settings; null for none
    };
    // The last two end by SIGABRT, but their reason names what led to it, not the signal. Two
    // cases crash in a worker thread, and one has a user name in the settings while the others
    // expect the default.
    const Case cases[] = {
        {"segv", SIGSEGV, "SIGSEGV (signal 11)", nullptr},
        {"abort in a worker", SIGABRT, "SIGABRT (signal 6)", "Timing Crew"},
        {"stack overflow in a worker", SIGSEGV, "SIGSEGV (signal 11)", nullptr},
        {"trap", SIGTRAP, "SIGTRAP (signal 5)", nullptr},
        {"terminate", SIGABRT, "std::terminate", nullptr},
        {"allocation failure", SIGABRT, "allocation failure", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A new folder for each case, so that the one report found belongs to this crash.
        qvtest::TempDir dir;
        ChildEnd end = runCrashChild(c.how, dir.path(), c.userName);
        ASSERT_GT(end.pid, 0);
        ASSERT_FALSE(end.timedOut);
        EXPECT_EQ(end.signal, c.signal) << "the process still dies of the crash";

        std::vector<fs::path> reports;
        // Iterating over a missing folder would throw; with this check a missing report shows as a
        // count of 0.
        if (fs::is_directory(dir / "CrashReports"))
            for (const auto& f : fs::directory_iterator(dir / "CrashReports")) reports.push_back(f.path());
        ASSERT_EQ(reports.size(), 1u);
        // Date, time and process number make up the name, for example
        // crash_2024-02-29_12-30-05_4711.txt for process 4711.
        EXPECT_TRUE(std::regex_match(
            reports[0].filename().string(),
            std::regex(R"(crash_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_)" + std::to_string(end.pid) + R"(\.txt)")))
            << reports[0];

        std::string report = qvtest::readFile(reports[0]);
        std::string header =
            "Quoravel crash report\nDatabase: QuoravelDB\nApplication: QVServer\nVersion: " QV_VERSION_TEXT "\nUser: " +
            std::string(c.userName ? c.userName : kDefaultCrashUserName) +
            "\nUser description: What were you trying to do? What were the last steps you made "
            "prior to the crash?\n";
        // Only the beginning is compared, because the reason, process and backtrace differ between
        // cases and runs.
        EXPECT_EQ(report.substr(0, header.size()), header);
        EXPECT_NE(report.find("\nReason: " + std::string(c.reason) + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\nProcess: " + std::to_string(end.pid) + "\n"), std::string::npos) << report;
        size_t backtrace = report.find("\nBacktrace:\n"), attachments = report.find("\nAttachments:\n");
        ASSERT_NE(backtrace, std::string::npos);
        ASSERT_NE(attachments, std::string::npos);
        // "\nBacktrace:\n" is 12 characters long, so the next section must begin later than that
        // for any text to stand between the two headings.
        EXPECT_GT(attachments, backtrace + 12) << "at least one frame";
        std::string logLine = (dir.path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
        // Compared up to the end of the report, so the attachments are its last section and the
        // log file is the only one.
        EXPECT_EQ(report.substr(attachments), "\nAttachments:\n" + logLine + "\n");
        EXPECT_EQ(qvtest::readFile(dir / kCrashAttachmentList), logLine + "\n");
    }
}

}  // namespace
