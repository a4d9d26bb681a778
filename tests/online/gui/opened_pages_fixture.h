#pragma once
// The window fixture of the online commands that hand pages to the desktop's opener: the
// main window with the sample race open, a recording opener, the trace on, and the settings,
// clients and key file put back afterwards; none of the test's secrets may reach the trace
// or the event log.

#include "support/gui/main_window_helpers.h"

#include "core/debug_log.h"
#include "core/race_state.h"
#include "core/settings.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"

#include "online_window_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class OpenedPagesTest : public MainWindowTest {
protected:
    explicit OpenedPagesTest(std::initializer_list<const char*> secrets) : secrets_(secrets) {}

    void SetUp() override {
        MainWindowTest::SetUp();
        saved_ = Settings;
        Settings.debug = 1;
        std::filesystem::remove(kDebugLogFile);
        opener_ = std::make_unique<RecordingOpener>(dir_.path());
        closeRaceOnlineClients();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        headless().reset();
    }
    void TearDown() override {
        opener_.reset();
        closeRaceOnlineClients();
        qvtest::clearServiceKeys();
        raceState().registrationPlatform = 0;
        Settings = saved_;
        MainWindowTest::TearDown();
        for (const std::filesystem::path& file :
             {std::filesystem::path(kDebugLogFile), dir_.path() / "race" / "EventLog.txt"}) {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            for (const char* secret : secrets_)
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file;
        }
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& box : headless().boxes()) out.push_back(box.text);
        return out;
    }
    // The addresses handed to the opener once `count` have come (or the deadline passed).
    std::vector<std::string> openedPages(size_t count) {
        std::vector<std::string> lines;
        waitFor(
            [&] {
                lines = opener_->lines();
                return lines.size() >= count;
            },
            count ? 5000 : 300);
        return lines;
    }

    ProgramSettings saved_;
    std::unique_ptr<RecordingOpener> opener_;

private:
    std::vector<const char*> secrets_;
};

}  // namespace qvtest
