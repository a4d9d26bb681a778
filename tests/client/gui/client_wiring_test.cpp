// The workstation's window tests run over the program's own start-up wiring, installed once
// before the first test as the program installs it before its first window. Its start-up check
// finds every part the workstation needs installed, and each one missing before, which would
// stop the program at start. The main window's set-up loads the transponder-code converter
// from the program's folder.

#include "apps/part_check.h"
#include "apps/qvclient/client_wiring.h"
#include "core/app_globals.h"
#include "support/gui/real_keys_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "timing/chip_converter.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

class ClientSetUpTest : public qvtest::WxTest {};

TEST_F(ClientSetUpTest, TheMainWindowsSetUpLoadsTheTransponderConverterFromTheProgramsFolder) {
    // The program's folder with the converter, with a library without Int2CC in its place,
    // and without one.
    struct Case {
        const char* name;
        const char* library;  // copied in as libTiris2CC.so; null for none
        bool loaded;
        bool told;  // "Problem finding Int2CC()"
    };
    const Case cases[] = {
        {"the converter", "libTiris2CC.so", true, false},
        {"a library without Int2CC", "libqvtest_plugin.so", false, true},
        {"no library", nullptr, false, false},
    };
    const std::string keptHome = homePath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unloadChipConverter();
        ui::HeadlessUi::instance().reset();
        qvtest::TempDir home;
        if (c.library)
            std::filesystem::copy_file(std::filesystem::path(QV_STAND_INS_DIR) / c.library, home.path() / "libTiris2CC.so");
        homePath = home.path().string() + "/";
        // The first connect step asks for the server: cancelled.
        qvtest::ModalAnswers cancel({qvtest::ModalAnswers::keys("Escape")});
        wxWeakRef<MainFrame> frame = makeWorkstationWindow(ConnectStart{});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        EXPECT_EQ(chipConverterLoaded(), c.loaded);
        const auto& boxes = ui::HeadlessUi::instance().boxes();
        const bool told = std::any_of(boxes.begin(), boxes.end(),
                                      [](const auto& b) { return b.text == "Problem finding Int2CC()"; });
        EXPECT_EQ(told, c.told);
        waitUntil([&] { return cancel.answered() == 1; }, std::chrono::seconds(10));
        frame->Destroy();
        pump();
    }
    unloadChipConverter();
    homePath = keptHome;
}

}  // namespace
