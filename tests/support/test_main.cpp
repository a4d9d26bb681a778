// The main of every test program: a private settings store and the headless UI, so no test
// reads or writes the user's settings or opens a window it did not ask for, and the same
// process-wide state at the start of every test (process_state.h).

#include "support/process_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-config-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) ::setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(qvtest::newProcessStateListener());
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return rc;
}
