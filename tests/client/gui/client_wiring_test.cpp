// The workstation's window tests run over the program's own start-up wiring, installed once
// before the first test as the program installs it before its first window. Its start-up check
// finds every part the workstation needs installed, and each one missing before.

#include "apps/part_check.h"
#include "apps/qvclient/client_wiring.h"
#include "support/wx_test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The toolkit as every window test starts it, then the workstation's wiring over it.
struct WindowsStarted : qvtest::WxTest {
    using WxTest::SetUpTestSuite;
};

class ClientWiringEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        WindowsStarted::SetUpTestSuite();
        wireClientProgram();
    }
    void TearDown() override { unwireClientProgram(); }
};

[[maybe_unused]] ::testing::Environment* const clientWiring =
    ::testing::AddGlobalTestEnvironment(new ClientWiringEnvironment);

// The check names each part missing on the standard error; their number.
int reportMissingClientParts() {
    const std::vector<std::string> missing = missingClientParts();
    for (const std::string& name : missing) std::fprintf(stderr, "not installed: %s\n", name.c_str());
    std::fflush(stderr);
    return static_cast<int>(missing.size());
}

TEST(ClientWiringDeathTest, TheStartUpCheckFindsEveryPartInstalled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unwireClientProgram();
            const std::vector<std::string> unwired = missingClientParts();
            if (unwired.size() < 4 || startUpCheck("QVClient", unwired) != kPartsMissingExit) std::_Exit(2);
            wireClientProgram();
            std::_Exit(reportMissingClientParts() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "QVClient: the start-up left out ProgramParts");
}

}  // namespace
