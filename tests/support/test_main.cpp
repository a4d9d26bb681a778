// The main of every test program: a private settings store and the headless UI, so no test
// reads or writes the user's settings or opens a window it did not ask for, and the same
// process-wide state at the start of every test, run in an empty current folder of its own
// (process_state.h).

#include "support/install_key_file.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Everything the program writes goes under one folder of its own: its settings store, its
    // current folder and the temporary folder of each test (process_state.h).
    std::string root = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 2;
    fs::create_directories(fs::path(root) / "config");
    fs::create_directories(fs::path(root) / "cwd");
    ::setenv("XDG_CONFIG_HOME", (fs::path(root) / "config").c_str(), 1);
    // Like an installation, a key file with the event log's key (random for each program), so
    // programs started by a test and the test itself read the same log.
    if (!qvtest::writeTestInstallKeyFile(fs::path(root) / "config" / "quoravel")) return 2;
    // Nor the user's secret store: no session bus, unless a test started a private one
    // (the secret settings tests of tests/core).
    if (!std::getenv("QV_TEST_PRIVATE_SESSION_BUS"))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (fs::path(root) / "no-bus").string()).c_str(), 1);
    fs::current_path(fs::path(root) / "cwd");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(qvtest::newProcessStateListener(root));
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
    return rc;
}
